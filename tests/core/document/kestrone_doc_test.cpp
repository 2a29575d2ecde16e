// The document's start-up checks and the periodic update on the whole simulated machine.
#include "document/kestrone_doc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "common/host_files.h"
#include "common/smtp_mail.h"
#include "config/profile_file.h"
#include "document/periodic_update.h"
#include "support/program_machine.h"

namespace kestrone {
namespace {

using test::ProgramMachine;

TEST(StartupChecks, EachFailureShowsItsMessageAndEnds) {
    struct Case {
        const char* name;
        std::function<void(ProgramMachine&)> breakIt;
        const char* message;  // nullptr: ends without a message
    };
    const Case cases[] = {
        {"no Root.ini",
         [](ProgramMachine& m) { std::filesystem::remove(m.program.path() + "/Root.ini"); },
         "Open Root.ini error!"},
        // A folder of that name opens, but it is no Root.ini.
        {"Root.ini is a folder",
         [](ProgramMachine& m) {
             std::filesystem::remove(m.program.path() + "/Root.ini");
             std::filesystem::create_directory(m.program.path() + "/Root.ini");
         },
         "Open Root.ini error!"},
        {"no card",
         [](ProgramMachine& m) {
             m.machine->devices.reset();
             m.Reinstall();
         },
         "Please update driver first!"},
        {"model not supported",
         [](ProgramMachine& m) {
             test::WriteFileText(m.program.path() + "/Root.ini",
                                 "[IniInfo]\nSupportModelSID=C0DA,C0DB\n");
         },
         "This program only supports Dravo Talvex Display Adapters with Vorn Function!"},
        {"no settings key",
         [](ProgramMachine& m) {
             m.machine->store->DeleteKey(HKEY_LOCAL_MACHINE, m.SettingsKey());
         },
         nullptr},
        {"no help package",
         [](ProgramMachine& m) { std::filesystem::remove(m.program.path() + "/KSTHLP.rcc"); },
         "Help file not found!"},
    };
    for (const auto& c : cases) {
        ProgramMachine m;
        c.breakIt(m);
        CKestroneDoc doc(m.ports());
        EXPECT_FALSE(doc.IsStarted()) << c.name;
        // Never success: a service manager must see the start failed.
        EXPECT_EQ(m.process.exits, std::vector<int>{kStartupCheckStatus}) << c.name;
        if (c.message) {
            ASSERT_FALSE(m.messages.shown.empty()) << c.name;
            EXPECT_EQ(m.messages.shown.back().caption, "Warring") << c.name;
            EXPECT_EQ(m.messages.shown.back().text, c.message) << c.name;
        } else {
            EXPECT_TRUE(m.messages.shown.empty()) << c.name;
        }
    }
}

TEST(StartupChecks, TheAdapterSpeaksFirstAndTheFirstFailureEnds) {
    ProgramMachine m;
    m.machine->devices.reset();
    m.Reinstall();
    std::filesystem::remove(m.program.path() + "/Root.ini");
    CKestroneDoc doc(m.ports());
    ASSERT_EQ(m.messages.shown.size(), 2u);
    EXPECT_EQ(m.messages.shown[0].caption, "Device Detect Error!");
    EXPECT_EQ(m.messages.shown[1].text, "Open Root.ini error!");
    EXPECT_EQ(m.process.exits, std::vector<int>{kStartupCheckStatus});
}

TEST(StartupChecks, ModelListAndHelpPackageNames) {
    const std::pair<const char*, bool> lists[] = {
        {"c0de", true},      // the list is compared in upper case
        {"10C0DE20", true},  // a plain substring search
        {"C0D", false},
        {"", false},
    };
    for (auto [list, ok] : lists) {
        ProgramMachine m;
        test::WriteFileText(m.program.path() + "/Root.ini",
                            std::string("[IniInfo]\nSupportModelSID=") + list + "\n");
        CKestroneDoc doc(m.ports());
        EXPECT_EQ(doc.IsStarted(), ok) << list;
    }
    {
        ProgramMachine m;
        test::WriteFileText(m.program.path() + "/KSTHLPENU.rcc", "");
        CKestroneDoc doc(m.ports());
        EXPECT_EQ(doc.m_strHelpDll, m.program.path() + "/KSTHLPENU.rcc");
        EXPECT_EQ(doc.m_strRootIni, m.program.path() + "/Root.ini");
        EXPECT_EQ(doc.m_strRegPath, m.SettingsKey());
        EXPECT_EQ(doc.GetIniInfo("Kestrone"), m.program.path() + "/skin/Skin.ini");
    }
    {
        ProgramMachine m;
        m.os.langId = 0x0C09;  // no language code: the plain name at once
        CKestroneDoc doc(m.ports());
        EXPECT_EQ(doc.m_strHelpDll, m.program.path() + "/KSTHLP.rcc");
    }
}

TEST(StartupChecks, MailThatCannotStartIsSwitchedOffForTheRun) {
    const std::tuple<bool, int, const char*> cases[] = {
        {true, 0, "Can not load MAPI32.DLL"},
        {false, 1, "Initial Email false!"},
        {false, 0, nullptr},
    };
    for (auto [unavailable, logon, message] : cases) {
        ProgramMachine m;
        test::RecordingMail mail;
        mail.unavailable = unavailable;
        mail.logonResult = logon;
        m.machine->mail.reset();
        Ports p = m.ports();
        p.mail = &mail;
        m.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + m.SettingsKey() +
                 "]\n\"EMailEnable\"=dword:1\n\"EMail\"=\"a@x.com\"\n");
        CKestroneDoc doc(p);
        ASSERT_TRUE(doc.IsStarted());
        EXPECT_EQ(doc.m_strEMail, "a@x.com");
        if (message) {
            ASSERT_EQ(m.messages.shown.size(), 1u);
            EXPECT_EQ(m.messages.shown[0].text, message);
            EXPECT_EQ(m.messages.shown[0].caption, "kestrone");  // the program's name
            EXPECT_EQ(doc.m_bEMailEnable, 0u);
            EXPECT_FALSE(doc.m_pMail);
            EXPECT_EQ(mail.logoffs, logon == 1 ? 1 : 0);
        } else {
            EXPECT_TRUE(m.messages.shown.empty());
            EXPECT_EQ(doc.m_bEMailEnable, 1u);
            EXPECT_TRUE(doc.m_pMail);
        }
    }
}

std::vector<std::string> LogRecords(const std::string& path) {
    CProfileFile log(path, &PlainFiles());
    std::vector<std::string> out;
    int n = log.ReadInt("Log", "LogItem", 0);
    for (int i = 1; i <= n; ++i)
        out.push_back(log.ReadString("ErrorRecord", "Status" + std::to_string(i)));
    return out;
}

// The card overheats and stays hot, the chip stops answering, then all is well again.
TEST(PeriodicUpdate, AnOverheatingCardEndToEnd) {
    test::SmtpSink sink;
    ProgramMachine m;
    m.UseSmtp(sink.port(), "ops@example.com");
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted()) << (m.messages.shown.empty() ? "" : m.messages.shown[0].text);
    ASSERT_TRUE(doc.m_pMail);
    CPeriodicUpdate update(doc);
    auto& chip = m.chip->chip();
    const std::string logPath = m.program.path() + "/Error.log";

    auto tick = [&] {
        m.clock.Advance(1000);
        return update.Tick();
    };
    UpdateResult r = tick();
    EXPECT_EQ(r.status, "Video Card Normal");
    EXPECT_FALSE(r.alertLine);
    EXPECT_EQ(r.coreClock, "250\nMHz");

    // Hot: the status changes at once, one line is logged and mailed.
    const int64_t hot = chip.NowMs();
    chip.InjectFault({hot, hot + 3600000, simchip::FaultKind::Spike, simchip::Sensor::Temp1, 70});
    r = tick();
    EXPECT_EQ(r.status, "Temperature abnormal!");
    EXPECT_TRUE(r.temperatureLamp);
    ASSERT_TRUE(r.alertLine);
    EXPECT_NE(r.alertLine->find(", Temperature abnormal!, Temp:"), std::string::npos)
        << *r.alertLine;
    EXPECT_EQ(LogRecords(logPath), std::vector<std::string>{*r.alertLine});
    ASSERT_TRUE(sink.WaitForMessages(1));
    auto mail = sink.messages();
    EXPECT_EQ(mail[0].to, std::vector<std::string>{"<ops@example.com>"});
    EXPECT_NE(mail[0].data.find("Subject: VGA Hardware Alert: TALVEX-PC\r\n"), std::string::npos);
    EXPECT_NE(mail[0].data.find(*r.alertLine), std::string::npos);

    // It stays hot: no further lines; the 31st hot poll asks for the power-off, once.
    for (int i = 2; i <= 30; ++i) {
        r = tick();
        EXPECT_FALSE(r.alertLine) << i;
    }
    auto exits = [&] {
        size_t n = 0;
        for (const auto& e : m.power.events) n += e.rfind("exit", 0) == 0;
        return n;
    };
    EXPECT_EQ(exits(), 0u);
    tick();
    EXPECT_EQ(exits(), 1u);
    EXPECT_EQ(LogRecords(logPath).size(), 1u);

    // The chip stops answering and the card cools: the text follows the readings, the
    // report waits for the chip.
    chip.ClearFaults();
    const int64_t quiet = chip.NowMs();
    chip.InjectFault(
        {quiet, quiet + 5000, simchip::FaultKind::NoResponse, simchip::Sensor::All, 0});
    chip.SetTemperature(45);
    r = tick();
    EXPECT_FALSE(doc.m_Monitor.IsChipResponding());
    EXPECT_FALSE(r.alertLine);
    for (int i = 0; i < 10 && !r.alertLine; ++i) r = tick();
    ASSERT_TRUE(r.alertLine);
    EXPECT_TRUE(doc.m_Monitor.IsChipResponding());
    EXPECT_EQ(r.status, "Video Card Normal");
    const std::string& line = *r.alertLine;
    EXPECT_EQ(line.substr(line.size() - 17), "Video Card Normal");
    EXPECT_EQ(LogRecords(logPath).size(), 2u);
    EXPECT_TRUE(sink.WaitForMessages(2));
}

// A reading the user switched off raises nothing, however it got its out-of-range mark: the
// smart fan (on by factory setting) still reads Temp1 for the fan, and a refused limit marks
// it too.
TEST(PeriodicUpdate, ASwitchedOffReadingNeverAlarms) {
    const struct {
        const char* what;
        bool smartFan;
        bool refusedLimit;
    } cases[] = {
        {"smart fan reads the hot card", true, false},
        {"a refused limit", false, true},
    };
    for (const auto& c : cases) {
        ProgramMachine m;
        m.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + m.SettingsKey() +
                 "\\Temp1]\n\"Enable\"=hex:00\n");
        test::RecordingMail recorder;
        Ports p = m.ports();
        p.mail = &recorder;
        CKestroneDoc doc(p);
        ASSERT_TRUE(doc.IsStarted());
        doc.m_bErrorLog = 1;
        doc.m_bEMailEnable = 1;
        doc.m_strEMail = "a@x.com";
        doc.m_pMail = std::make_unique<CMapiMail>(MailSettings{}, &recorder);
        CHardwareMonitor& mon = doc.m_Monitor;
        ASSERT_FALSE(mon.Temp[0].Enable);
        ASSERT_EQ(mon.FAN[0].SmartFAN, true) << "the factory setting";
        if (!c.smartFan) mon.SetSmartFan(&mon.FAN[0], mon.FAN[0].HiTemp, mon.FAN[0].LoTemp, false);
        if (c.refusedLimit) mon.SetTempLimits(&mon.Temp[0], 200, 0, true, true, true);
        auto& chip = m.chip->chip();
        chip.InjectFault({chip.NowMs(), chip.NowMs() + 600000, simchip::FaultKind::Spike,
                          simchip::Sensor::Temp1, 70});
        CPeriodicUpdate update(doc);
        for (int i = 0; i < 35; ++i) {
            m.clock.Advance(1000);
            const UpdateResult& r = update.Tick();
            ASSERT_EQ(r.status, "Video Card Normal") << c.what << ", tick " << i;
            EXPECT_EQ(r.abnormal, AlertFlags{}) << c.what;
            EXPECT_FALSE(r.temperatureLamp) << c.what;
            EXPECT_FALSE(r.alertLine) << c.what;
            EXPECT_EQ(r.temperature.substr(0, 2), "--") << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(m.program.path() + "/Error.log")) << c.what;
        EXPECT_TRUE(recorder.sent.empty()) << c.what;
        EXPECT_TRUE(m.power.beeps.empty()) << c.what;
        EXPECT_TRUE(m.power.events.empty()) << c.what;
        EXPECT_TRUE(m.notifier.notices.empty()) << c.what;
    }
}

// A chip that does not answer reads 0xFF everywhere; that is no reading: the readouts show
// "--", no lamp is lit, and the status line says the chip is silent, until it answers.
TEST(PeriodicUpdate, ASilentChipShowsNoReadingsAndSaysSo) {
    ProgramMachine m;
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    auto& chip = m.chip->chip();
    auto tick = [&] {
        m.clock.Advance(1000);
        return update.Tick();
    };
    doc.m_Monitor.FAN[1].Enable = true;  // a measured fan: its speed beside the level
    const UpdateResult before = tick();
    EXPECT_NE(before.fanSpeeds.find("Fan 2: "), std::string::npos) << before.fanSpeeds;
    EXPECT_NE(before.fanSpeeds.find(" RPM"), std::string::npos) << before.fanSpeeds;
    chip.InjectFault({chip.NowMs(), chip.NowMs() + 3000, simchip::FaultKind::NoResponse,
                      simchip::Sensor::All, 0});
    const UpdateResult r = tick();
    ASSERT_FALSE(doc.m_Monitor.IsChipResponding());
    EXPECT_EQ(r.fanSpeeds, "") << "no speed from a silent chip";
    EXPECT_EQ(r.volt1, "--V");
    EXPECT_EQ(r.volt2, "--V");
    EXPECT_EQ(r.temperature,
              "--\xC2\xB0"
              "C\n--\xC2\xB0"
              "F");
    EXPECT_FALSE(r.temperatureLamp || r.volt1Lamp || r.volt2Lamp);
    EXPECT_EQ(r.abnormal, AlertFlags{});
    EXPECT_EQ(r.status, "Monitor chip does not answer");
    EXPECT_EQ(r.shownStatus, "Monitor chip does not answer");
    EXPECT_EQ(r.coreClock, before.coreClock) << "the clocks come from the driver, not the chip";
    UpdateResult again = tick();
    for (int i = 0; i < 5 && !doc.m_Monitor.IsChipResponding(); ++i) again = tick();
    ASSERT_TRUE(doc.m_Monitor.IsChipResponding());
    EXPECT_EQ(again.status, "Video Card Normal");
    EXPECT_NE(again.volt1, "--V");
    EXPECT_FALSE(again.alertLine) << "nothing changed while the chip was silent";
}

// Beside the log and the mail, each reported change is one desktop notice: critical with
// the reading and its limits while out of range, normal when all is well again.
TEST(PeriodicUpdate, EachReportedChangeIsOneDesktopNotice) {
    ProgramMachine m;
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    auto& chip = m.chip->chip();
    auto tick = [&] {
        m.clock.Advance(1000);
        return update.Tick();
    };
    tick();
    EXPECT_TRUE(m.notifier.notices.empty());
    chip.InjectFault(
        {chip.NowMs(), chip.NowMs() + 5000, simchip::FaultKind::Spike, simchip::Sensor::Temp1, 70});
    int lines = 0;
    for (int i = 0; i < 12; ++i) lines += tick().alertLine.has_value();
    ASSERT_EQ(lines, 2);
    ASSERT_EQ(m.notifier.notices.size(), 2u);
    // The temperature's shutdown box is ticked: its notice is the power-off countdown's.
    const Notice& hot = m.notifier.notices[0];
    EXPECT_EQ(hot.summary, "Power-off in 30 s: Temperature abnormal!");
    EXPECT_EQ(hot.urgency, Notice::Urgency::kCritical);
    EXPECT_THAT(hot.body, testing::MatchesRegex("Temperature [0-9]+ \xC2\xB0"
                                                "C \\(limits 0 to 90 \xC2\xB0"
                                                "C\\)\n"
                                                "To keep the computer on, untick \"System "
                                                "Shutdown\" on the reading's warning page\\."));
    const Notice& normal = m.notifier.notices[1];
    EXPECT_EQ(normal.summary, "Video Card Normal");
    EXPECT_EQ(normal.urgency, Notice::Urgency::kNormal);
}

// A lasting alarm counts down in the status line to the power-off, with one critical notice
// when the count begins; where the machine may not power off, nothing counts down.
TEST(PeriodicUpdate, APowerOffCountdownIsShownAndAnnouncedOnce) {
    for (const bool allowed : {true, false}) {
        ProgramMachine m;
        if (!allowed)
            m.power.availability = {PowerOffAvailability::State::kForbidden, "Forbidden here."};
        CKestroneDoc doc(m.ports());
        ASSERT_TRUE(doc.IsStarted());
        CPeriodicUpdate update(doc);
        auto& chip = m.chip->chip();
        auto tick = [&] {
            m.clock.Advance(1000);
            return update.Tick();
        };
        EXPECT_EQ(tick().powerOffIn, -1);
        chip.InjectFault({chip.NowMs(), chip.NowMs() + 3600000, simchip::FaultKind::Spike,
                          simchip::Sensor::Temp1, 70});
        UpdateResult r = tick();
        EXPECT_EQ(r.powerOffIn, allowed ? 30 : -1);
        EXPECT_EQ(r.shownStatus,
                  allowed ? "Power-off in 30 s: Temperature abnormal!" : "Temperature abnormal!");
        EXPECT_EQ(r.status, "Temperature abnormal!") << "the log and mail are as before";
        for (int i = 2; i <= 30; ++i) r = tick();
        EXPECT_EQ(r.shownStatus,
                  allowed ? "Power-off in 1 s: Temperature abnormal!" : "Temperature abnormal!");
        ASSERT_EQ(m.notifier.notices.size(), 1u) << allowed;
        EXPECT_EQ(m.notifier.notices[0].summary.rfind("Power-off in 30 s", 0) == 0, allowed);
        EXPECT_EQ(m.power.availabilityAsked, 1) << "asked when the count began, not every tick";
        r = tick();  // the request
        EXPECT_EQ(r.powerOffIn, -1);
        EXPECT_EQ(r.shownStatus, "Temperature abnormal!");
        EXPECT_EQ(m.notifier.notices.size(), 1u);
    }
}

// Every tick adds its readings to the history, with the limits that held.
TEST(PeriodicUpdate, EachTickAddsItsReadingsToTheHistory) {
    ProgramMachine m;
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    for (int i = 0; i < 5; ++i) {
        m.clock.Advance(1000);
        update.Tick();
    }
    const CReadingHistory& h = update.History();
    ASSERT_EQ(h.Size(), 5u);
    EXPECT_EQ(h.Millis(4) - h.Millis(0), 4000);
    EXPECT_EQ(h.Value(4, HistorySeries::kTemperature), doc.m_Monitor.Temp[0].Value);
    EXPECT_FLOAT_EQ(h.Value(4, HistorySeries::kNvvdd), doc.m_Monitor.Volt[1].Value);
    EXPECT_EQ(h.Value(4, HistorySeries::kCoreClock), 250.0f);
    EXPECT_EQ(h.Limits(HistorySeries::kTemperature).high, 90.0f);
    EXPECT_TRUE(std::isnan(h.Value(4, HistorySeries::kFan3)));  // FAN3 is not read
}

// A night's suspend: the points before it are stamped a night old, so the hour's graph
// shows the gap and the CSV gives them their true time, not minutes ago.
TEST(PeriodicUpdate, HistoryStampsCountASuspend) {
    ProgramMachine m;
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    for (int i = 0; i < 3; ++i) {
        m.clock.Advance(1000);
        update.Tick();
    }
    const int64_t night = 8 * 3600 * 1000LL;
    m.clock.Suspend(night);
    m.clock.Advance(1000);
    update.Tick();
    const CReadingHistory& h = update.History();
    ASSERT_EQ(h.Size(), 4u);
    EXPECT_EQ(h.Millis(3) - h.Millis(2), night + 1000);
    std::ostringstream csv;
    h.WriteCsv(csv, CPeriodicUpdate::NowMillis(m.ports().clock), m.clock.GetLocalTime());
    // The last point before the suspend and the first after it lie a night apart.
    EXPECT_NE(csv.str().find(" 10:30:06,"), std::string::npos) << csv.str();
    EXPECT_NE(csv.str().find(" 18:30:07,"), std::string::npos) << csv.str();
}

TEST(PeriodicUpdate, RefusingOrHangingMailNeverStopsThePolls) {
    for (auto mode : {test::SmtpSink::Mode::Refuse, test::SmtpSink::Mode::Hang}) {
        test::SmtpSink sink(mode);
        ProgramMachine m;
        m.UseSmtp(sink.port(), "ops@example.com;night@example.com");
        CKestroneDoc doc(m.ports());
        // A refused logon switches mail off; a hanging one is cut off by its limit.
        ASSERT_TRUE(doc.IsStarted());
        ASSERT_EQ(m.messages.shown.size(), 1u);
        EXPECT_EQ(m.messages.shown[0].text, "Initial Email false!");
        // Mail on again, as if the server had worked at start-up.
        doc.m_bEMailEnable = 1;
        doc.m_pMail = std::make_unique<CMapiMail>(
            ReadMailSettings(m.ports().store, doc.m_strRegPath), m.ports().mail);
        CPeriodicUpdate update(doc);
        auto& chip = m.chip->chip();
        int alerts = 0;
        for (int i = 0; i < 20; ++i) {
            if (i == 2)
                chip.InjectFault({chip.NowMs(), chip.NowMs() + 4000, simchip::FaultKind::Spike,
                                  simchip::Sensor::Temp1, 70});
            m.clock.Advance(1000);
            alerts += update.Tick().alertLine.has_value();
        }
        EXPECT_GE(alerts, 2);  // hot, then normal again: every tick ran
        doc.m_pMail.reset();   // ends the sender without waiting out the server
        EXPECT_TRUE(sink.messages().empty());
    }
}

TEST(PeriodicUpdate, LogAndMailSwitches) {
    for (int mode = 0; mode < 4; ++mode) {
        const bool log = mode & 1, mail = mode & 2;
        ProgramMachine m;
        test::RecordingMail recorder;
        Ports p = m.ports();
        p.mail = &recorder;
        CKestroneDoc doc(p);
        ASSERT_TRUE(doc.IsStarted());
        doc.m_bErrorLog = log;
        doc.m_bEMailEnable = mail;
        doc.m_strEMail = "a@x.com";
        doc.m_pMail = std::make_unique<CMapiMail>(MailSettings{}, &recorder);
        CPeriodicUpdate update(doc);
        auto& chip = m.chip->chip();
        chip.InjectFault({chip.NowMs(), chip.NowMs() + 600000, simchip::FaultKind::Spike,
                          simchip::Sensor::Temp1, 70});
        m.clock.Advance(1000);
        ASSERT_TRUE(update.Tick().alertLine);
        EXPECT_EQ(doc.m_AlertState, (AlertFlags{false, false, true}));
        EXPECT_EQ(std::filesystem::exists(m.program.path() + "/Error.log"), log) << mode;
        EXPECT_EQ(recorder.sent.size(), mail ? 1u : 0u) << mode;
    }
}

}  // namespace
}  // namespace kestrone
