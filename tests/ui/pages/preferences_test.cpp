// The preferences page driven through its controls on the simulated machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "config/profile_file.h"
#include "config/registry_key.h"
#include "controls/control_id.h"
#include "document/periodic_update.h"
#include "host/host_autostart.h"
#include "page_question.h"
#include "pages/preferences_page.h"
#include "sim/sim_autostart.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "window/kestrone_view.h"
#include "support_qt/window_fixture.h"

namespace kestrone {
namespace {

// Opens the preferences page in a real window on the simulated machine, changes its controls,
// presses its buttons and checks what reached the document, the registry, the messages, the shell
// and the autostart folder. A test first prepares the machine (registry values, question answers,
// autostart), then calls Start, because the document keeps the ports it started with. Buttons go
// by number: 1 is OK, 2 cancels, 3 to 5 open, clean and save the error log, and 1060 restores the
// sensor defaults. After a button closes the page, Open must run again before the next edit.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The window with the preferences page open, its mail going to a recording transport.
struct PreferencesWindow {
    PreferencesWindow() {
        // The machine takes ownership through smtp; the plain pointer is kept so that tests can
        // set failures and read what was sent. Reinstall follows the swap and comes before Start,
        // so the document starts with the recording transport.
        mail = new test::RecordingMail;
        w.machine.smtp.reset(mail);
        w.machine.Reinstall();
    }
    // Kept apart from the constructor so that a test can import registry values or swap ports in
    // between. The ASSERT macros also need a function that returns void, which a constructor is
    // not.
    void Start() {
        ASSERT_TRUE(w.StartWindow());
        Open();
    }
    // Also used to show the page again after it closed. FinishSlide brings the sliding doors to
    // their end at once, so the checks that follow see the settled state and not one halfway
    // through the movement.
    void Open() {
        View()->OnSkinCommand(skin_cmd::kNormalSetting);
        View()->FinishSlide();
        page = dynamic_cast<CPreferencesPage*>(View()->Page(page::kPreferences));
        ASSERT_NE(page, nullptr);
        ASSERT_FALSE(page->isHidden());
    }
    CKestroneView* View() const { return w.frame->View(); }
    void Click(int id) {
        auto* b = FindControl<QAbstractButton>(page, id);
        ASSERT_NE(b, nullptr) << id;
        b->click();
        View()->FinishSlide();
    }
    // Fills in the controls and nothing more: the values are stored only once OK is pressed, and
    // Cancel drops them.
    void Set(bool startup, bool mailOn, const QString& address) {
        FindControl<QCheckBox>(page, 1001)->setChecked(startup);
        FindControl<QCheckBox>(page, 1016)->setChecked(mailOn);
        FindControl<QLineEdit>(page, 1010)->setText(address);
    }
    bool Ticked(int id) const { return FindControl<QCheckBox>(page, id)->isChecked(); }
    QString Address() const { return FindControl<QLineEdit>(page, 1010)->text(); }

    // Builds a new key on the machine's store for each read, rooted at HKEY_LOCAL_MACHINE, so the
    // helpers below look up both the settings and the "Run" value under that root.
    CRegistryKey Key() const {
        CRegistryKey key(w.machine.machine->store.get());
        key.SetRoot(HKEY_LOCAL_MACHINE);
        return key;
    }
    // A missing value gives nullopt, which keeps "never stored" apart from a stored 0.
    std::optional<uint32_t> Dword(const char* name) const {
        uint32_t v = 0;
        if (!Key().ReadDword(w.machine.SettingsKey(), name, v)) return std::nullopt;
        return v;
    }
    // As with Dword, nullopt means that no value was read. An empty string is a stored value of
    // its own, which the OK test relies on when it saves an empty address.
    std::optional<std::string> Text(const std::string& path, const char* name) const {
        char buffer[1024];
        if (!Key().ReadString(path, name, buffer, sizeof buffer)) return std::nullopt;
        return std::string(buffer);
    }
    // Joins caption and text with a bar, so one comparison covers both, as in "kestrone|Initial
    // Email false!". An empty list means that no message came up.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (const auto& m : w.machine.messages.shown) out.push_back(m.caption + "|" + m.text);
        return out;
    }

    test::WindowMachine w;
    test::RecordingMail* mail = nullptr;  // owned by the machine
    CPreferencesPage* page = nullptr;
};

// The real machine's session start, for the program the fake identity names.
void UseHostAutostart(PreferencesWindow& p) {
    // HostAutostart wraps the simulated autostart instead of replacing it, so ticking the box
    // writes both the desktop entry and the simulated "Run" value. Call this before Start, for the
    // same reason as any other swap of a port.
    Machine& m = *p.w.machine.machine;
    m.autostart = std::make_unique<HostAutostart>(std::make_unique<SimAutostart>(m.store.get()),
                                                  &p.w.machine.os, m.files.get());
    p.w.machine.Reinstall();
}

// XDG_CONFIG_HOME pointing at a temporary folder while it lives.
struct TempConfigHome {
    std::string Entry() const { return dir.path() + "/autostart/kestrone.desktop"; }
    // Must stay declared before env: members are built in order, and env's initialiser reads this
    // folder's path. Destruction runs the other way, so the variable is put back before the folder
    // goes.
    test::TempDir dir;
    test::ScopedEnv env{"XDG_CONFIG_HOME", dir.path().c_str()};
};

// Each case is checked twice: on the first opening, and again after edits were cancelled. Any
// non-zero "EMailEnable" counts as on, as the stored 7 shows.
TEST(PreferencesPage, OpeningShowsTheStoredOptionsAndDropsAbandonedEdits) {
    struct Case {
        const char* values;
        bool startup, mail;
        const char* address;
    };
    const Case cases[] = {
        {"", false, false, ""},
        {"\"Startup\"=dword:1\n", true, false, ""},  // no "EMailEnable": unticked
        {"\"Startup\"=dword:0\n\"EMailEnable\"=dword:7\n\"EMail\"=\"a@x.com;b@y.com\"\n", false,
         true, "a@x.com;b@y.com"},
    };
    for (const Case& c : cases) {
        PreferencesWindow p;
        // A line ending in "=-" deletes that value. All three are removed first, so a case holds
        // only what its own lines add and the empty case really starts with nothing stored.
        p.w.machine.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + p.w.machine.SettingsKey() +
                           "]\n\"Startup\"=-\n\"EMailEnable\"=-\n\"EMail\"=-\n" + c.values);
        p.Start();
        EXPECT_EQ(p.Ticked(1001), c.startup) << c.values;
        EXPECT_EQ(p.Ticked(1016), c.mail) << c.values;
        EXPECT_EQ(p.Address().toStdString(), c.address) << c.values;

        // Both boxes are set to the opposite of what is stored and the address is replaced, so any
        // edit that survived Cancel would show on the next opening.
        p.Set(!c.startup, !c.mail, QStringLiteral("edited@x.com"));
        p.Click(2);
        EXPECT_TRUE(p.page->isHidden());
        EXPECT_FALSE(p.View()->DoorsOpen());
        p.Open();
        EXPECT_EQ(p.Ticked(1001), c.startup) << c.values;
        EXPECT_EQ(p.Ticked(1016), c.mail) << c.values;
        EXPECT_EQ(p.Address().toStdString(), c.address) << c.values;
    }
}

// The three steps share one window, so their order matters: the second must remove the "Run" value
// the first wrote, and the third must write it again.
TEST(PreferencesPage, OkStoresTheOptionsAndKeepsTheRunValueInStep) {
    PreferencesWindow p;
    p.Start();
    p.w.frame->show();  // the dialog presses only a visible default button
    // The command line expected under "Run": the program folder, then kestrone.exe with -M.
    const std::string runLine = p.w.machine.program.path() + "/kestrone.exe -M";
    struct Step {
        bool startup;
        const char* address;
        bool enter;  // Enter in the address edit instead of a click on OK
    };
    // Ticked, unticked, ticked again; the address is stored even with mail off, even empty.
    for (const Step& s :
         {Step{true, "x@y.com", false}, Step{false, "", false}, Step{true, "z@y.com", true}}) {
        p.Open();
        p.Set(s.startup, false, QString::fromLatin1(s.address));
        if (s.enter) {
            QTest::keyClick(FindControl<QLineEdit>(p.page, 1010), Qt::Key_Return);
            p.View()->FinishSlide();
        } else {
            p.Click(1);
        }
        EXPECT_TRUE(p.page->isHidden());
        EXPECT_FALSE(p.View()->DoorsOpen());
        EXPECT_EQ(p.Dword("Startup"), s.startup ? 1u : 0u);
        EXPECT_EQ(p.Dword("EMailEnable"), 0u);
        EXPECT_EQ(p.Text(p.w.machine.SettingsKey(), "EMail"), s.address);
        EXPECT_EQ(p.w.doc->m_strEMail, s.address);
        EXPECT_EQ(p.w.doc->m_bEMailEnable, 0u);
        // Unticked, the value has to be gone altogether, not left empty, hence nullopt.
        EXPECT_EQ(p.Text(kRunKey, "Kestrone"),
                  s.startup ? std::optional<std::string>(runLine) : std::nullopt);
    }
    // With mail off, OK must not even try to load the mail transport, whatever the address.
    EXPECT_TRUE(p.mail->loads.empty());
    EXPECT_TRUE(p.Shown().empty());
}

// Mail is already on with an old address when the page opens, and each case then presses OK with
// both boxes ticked. If the logon fails or the address is empty, nothing from the page is stored,
// not even the startup box, yet the page still closes after its one message.
TEST(PreferencesPage, MailLogonResults) {
    struct Case {
        const char* name;
        const char* address;
        bool unavailable;
        int logon;
        const char* message;  // empty: stored
        bool senderAfter;
    };
    const Case cases[] = {
        {"empty address", "", false, 0, "Warring!|E-Mail address can not empty!", true},
        {"no transport", "a@x.com", true, 0, "kestrone|Can not load MAPI32.DLL", false},
        {"logon refused", "a@x.com", false, 1, "kestrone|Initial Email false!", true},
        {"logon works", "a@x.com", false, 0, "", true},
    };
    for (const Case& c : cases) {
        PreferencesWindow p;
        p.w.machine.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + p.w.machine.SettingsKey() +
                           "]\n\"EMailEnable\"=dword:1\n\"EMail\"=\"old@x.com\"\n");
        p.Start();
        ASSERT_NE(p.w.doc->m_pMail, nullptr);
        const CMapiMail* before = p.w.doc->m_pMail.get();
        // The failures are set only after Start, so the document first gets a working sender from
        // the stored settings. That gives the test an existing sender to compare with what OK
        // leaves behind.
        p.mail->unavailable = c.unavailable;
        p.mail->logonResult = c.logon;
        p.Set(true, true, QString::fromLatin1(c.address));
        p.Click(1);

        // An empty expected message marks the case that succeeds. The checks below then expect the
        // new values, and in every other case the old address and a "Startup" of 0.
        const bool stored = *c.message == 0;
        EXPECT_TRUE(p.page->isHidden()) << c.name;
        EXPECT_FALSE(p.View()->DoorsOpen()) << c.name;
        EXPECT_EQ(p.Shown(),
                  stored ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.name;
        EXPECT_EQ(p.Dword("Startup"), stored ? 1u : 0u) << c.name;
        EXPECT_EQ(p.Text(p.w.machine.SettingsKey(), "EMail"), stored ? c.address : "old@x.com")
            << c.name;
        EXPECT_EQ(p.w.doc->m_strEMail, stored ? c.address : "old@x.com") << c.name;
        // Holds in every case, because mail was on before and a failed OK leaves the old setting
        // in place.
        EXPECT_EQ(p.w.doc->m_bEMailEnable, 1u) << c.name;
        EXPECT_EQ(p.w.doc->m_pMail != nullptr, c.senderAfter) << c.name;
        // A logon attempt always replaces the sender; an empty address never gets that far.
        if (*c.address) {
            EXPECT_NE(p.w.doc->m_pMail.get(), before) << c.name;
        } else {
            EXPECT_EQ(p.w.doc->m_pMail.get(), before) << c.name;
        }
    }
}

TEST(PreferencesPage, TheNextAlertGoesToTheNewAddress) {
    PreferencesWindow p;
    p.w.machine.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + p.w.machine.SettingsKey() +
                       "]\n\"EMailEnable\"=dword:0\n\"EMail\"=\"old@x.com\"\n");
    p.Start();
    p.Set(false, true, QStringLiteral("new@x.com;second@x.com"));
    p.Click(1);
    ASSERT_TRUE(p.Shown().empty());

    CHardwareMonitor& mon = p.w.doc->m_Monitor;
    // A high limit of 10 and a low limit of 5 put the simulated temperature out of range, so the
    // first Tick raises an alert.
    mon.SetTempLimits(&mon.Temp[0], 10, 5, true, false, false);
    CPeriodicUpdate update(*p.w.doc);
    ASSERT_TRUE(update.Tick().alertLine.has_value());
    std::vector<std::string> to;
    for (const MailMessage& m : p.mail->sent) to.push_back(m.address);
    // The address field is split at the semicolon into one message per recipient, each with
    // "SMTP:" in front. The old address must not appear, which shows that OK changed the running
    // document and not just the registry.
    EXPECT_EQ(to, (std::vector<std::string>{"SMTP:new@x.com", "SMTP:second@x.com"}));
}

TEST(PreferencesPage, LogFileActionsKeepThePageOpen) {
    PreferencesWindow p;
    // Cleaning the log asks first, so without a Yes the click on button 4 below would leave the
    // log as it is.
    test::AnswerQuestions(p.w, "Yes");
    p.Start();
    CErrorLog& log = p.w.doc->m_ErrorLog;
    log.Append("one");
    log.Append("two");

    p.Click(3);
    ASSERT_EQ(p.w.machine.shell.opens.size(), 1u);
    EXPECT_EQ(p.w.machine.shell.opens[0].verb, "open");
    EXPECT_EQ(p.w.machine.shell.opens[0].file, "notepad.exe");
    EXPECT_EQ(p.w.machine.shell.opens[0].parameters, log.GetPath());

    p.Click(4);
    CProfileFile file(log.GetPath(), p.w.machine.ports().files);
    EXPECT_EQ(file.ReadString("Log", "LogItem", ""), "0");
    // The third argument is what ReadString returns when the entry is missing, so getting "gone"
    // back proves that the record was deleted.
    EXPECT_EQ(file.ReadString("ErrorRecord", "Status1", "gone"), "gone");

    // Save As: the dialog's answer, and where the copy goes.
    const std::pair<const char*, const char*> answers[] = {
        {"", nullptr},
        {"/tmp/saved/copy", "/tmp/saved/copy.log"},  // never over a file nobody was asked about
        {"/tmp/saved/copy.Log", "/tmp/saved/copy.Log"},
        {"/tmp/saved.d/notes.txt", "/tmp/saved.d/notes.txt"},
    };
    // An empty answer means the dialog was cancelled, and nothing is copied. "/tmp/saved/copy"
    // gets ".log" added, while a name that already has an extension is used as given.
    for (const auto& [answer, target] : answers) {
        QString filter;
        // The init capture "answer = answer" is needed because a structured binding cannot be
        // captured by name before C++20.
        p.page->SetSaveFileDialog([&, answer = answer](QWidget* parent, const QString& f) {
            EXPECT_EQ(parent, p.page);
            filter = f;
            return QString::fromLatin1(answer);
        });
        // Emptied in each round so that the count of one below refers to this click alone.
        p.w.machine.shell.copies.clear();
        p.Click(5);
        EXPECT_EQ(filter, QStringLiteral("Log File (*.Log)"));
        if (!target) {
            EXPECT_TRUE(p.w.machine.shell.copies.empty());
            continue;
        }
        ASSERT_EQ(p.w.machine.shell.copies.size(), 1u) << answer;
        EXPECT_EQ(p.w.machine.shell.copies[0].verb, log.GetPath());  // from
        EXPECT_EQ(p.w.machine.shell.copies[0].file, target);
        // The recorder reuses its fields for a copy: verb is the source, file the target and
        // parameters the mode. "copy" plus ".log" equals its target, so the mode must be "fail";
        // "copy.Log" plus ".log" does not, so the name the user confirmed may be overwritten.
        EXPECT_EQ(p.w.machine.shell.copies[0].parameters,
                  std::string(answer) + ".log" == target ? "fail" : "overwrite");
    }
    // A copy that fails is said, not passed over.
    p.page->SetSaveFileDialog(
        [](QWidget*, const QString&) { return QStringLiteral("/nowhere/x.log"); });
    // Stays false through the next case too, where the message must say that the file already
    // exists and not just that saving failed.
    p.w.machine.shell.copyResult = false;
    p.w.machine.messages.shown.clear();
    p.Click(5);
    ASSERT_EQ(p.w.machine.messages.shown.size(), 1u);
    EXPECT_EQ(p.w.machine.messages.shown[0].text,
              "The error log could not be saved as /nowhere/x.log.");
    // A name given without its extension never replaces the longer name's file unasked.
    test::TempDir dir;
    test::WriteFileText(dir.file("kept.log"), "mine\n");
    p.page->SetSaveFileDialog(
        [&](QWidget*, const QString&) { return QString::fromStdString(dir.file("kept")); });
    p.w.machine.messages.shown.clear();
    p.Click(5);
    ASSERT_EQ(p.w.machine.messages.shown.size(), 1u);
    EXPECT_NE(p.w.machine.messages.shown[0].text.find("already exists"), std::string::npos);
    p.w.machine.shell.copyResult = true;
    EXPECT_FALSE(p.page->isHidden());
    EXPECT_TRUE(p.View()->DoorsOpen());
}

TEST(PreferencesPage, SetDefaultRestoresTheSensorSettingsOnly) {
    // In the second round the leading minus in the import deletes the whole "Default" key. With
    // nothing to restore, the tuned limit of 61 must stay, though the page closes all the same.
    for (bool withDefaults : {true, false}) {
        PreferencesWindow p;
        test::AnswerQuestions(p.w, "Yes");
        if (!withDefaults)
            p.w.machine.Import("REGEDIT4\n[-HKEY_LOCAL_MACHINE\\Software\\Dravo\\Ostrevan\\" +
                               std::string(KESTRONE_SUBSYSTEM_ID) + "\\Default]\n");
        p.Start();
        CHardwareMonitor& mon = p.w.doc->m_Monitor;
        uint32_t defaultHi = 0;
        p.Key().ReadDword(
            "Software\\Dravo\\Ostrevan\\" + std::string(KESTRONE_SUBSYSTEM_ID) + "\\Default\\Temp1",
            "HiLimit", defaultHi);
        mon.SetTempLimits(&mon.Temp[0], 61, mon.Temp[0].LoLimit, true, false, false);
        // Guards the test itself: if the default were also 61, the later check could not tell a
        // restored limit from an untouched one.
        ASSERT_NE(mon.Temp[0].HiLimit, static_cast<double>(defaultHi));
        // These edits are bait. Set Default must not store them, so further down "Startup" is
        // still 0, there is no "Run" value and no mail transport was loaded.
        p.Set(true, true, QStringLiteral("ignored@x.com"));

        p.Click(1060);
        EXPECT_TRUE(p.page->isHidden());
        EXPECT_FALSE(p.View()->DoorsOpen());
        EXPECT_EQ(mon.Temp[0].HiLimit, withDefaults ? static_cast<double>(defaultHi) : 61.0);
        uint32_t savedHi = 0;
        // The restored limit must also be written back to the settings, not just held by the
        // running monitor.
        p.Key().ReadDword(p.w.machine.SettingsKey() + "\\Temp1", "HiLimit", savedHi);
        if (withDefaults) {
            EXPECT_EQ(savedHi, defaultHi);
        }
        EXPECT_EQ(p.Dword("Startup"), 0u);
        EXPECT_EQ(p.Text(kRunKey, "Kestrone"), std::nullopt);
        EXPECT_TRUE(p.mail->loads.empty());
    }
}

// "Clean Log File" and "Set Default" cannot be undone: each asks first, and only Yes acts. A
// question that cannot be shown is a no.
TEST(PreferencesPage, TheKeysThatCannotBeUndoneAskFirst) {
    struct Case {
        int button;
        const char* answer;
        const char* title;
        bool acts;
    };
    const Case cases[] = {
        {4, "Yes", "Clean Log File", true},   {4, "No", "Clean Log File", false},
        {4, "Fail", "Clean Log File", false}, {1060, "Yes", "Set Default", true},
        {1060, "No", "Set Default", false},   {1060, "Timeout", "Set Default", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " " + c.answer);
        PreferencesWindow p;
        test::AskedQuestions* asked = test::AnswerQuestions(p.w, c.answer);
        p.Start();
        CErrorLog& log = p.w.doc->m_ErrorLog;
        log.Append("one");
        CHardwareMonitor& mon = p.w.doc->m_Monitor;
        // 61 serves as a marker: a limit that is no longer 61 after the click means that the
        // defaults were restored.
        mon.SetTempLimits(&mon.Temp[0], 61, mon.Temp[0].LoLimit, true, false, false);

        p.Click(c.button);
        EXPECT_EQ(asked->titles, std::vector<std::string>{c.title});
        const bool logEmptied = CProfileFile(log.GetPath(), p.w.machine.ports().files)
                                    .ReadString("Log", "LogItem", "") == "0";
        // Both effects are checked in every case, so a button that did the other one's work would
        // be caught as well as one that ignored a no.
        EXPECT_EQ(logEmptied, c.button == 4 && c.acts);
        EXPECT_EQ(mon.Temp[0].HiLimit != 61.0, c.button == 1060 && c.acts);
        // "Set Default" closes the page once done; a no leaves it as it was.
        EXPECT_EQ(p.page->isHidden(), c.button == 1060 && c.acts);
    }
}

TEST(PreferencesPage, HostAutostartEntryFollowsTheBox) {
    // Declared before the window, so it is destroyed after it and the redirected folder is there
    // for as long as the window lives.
    TempConfigHome home;
    PreferencesWindow p;
    UseHostAutostart(p);
    p.Start();
    const std::string module = p.w.machine.os.moduleFileName;

    // A stale entry goes with the first OK that leaves the box unticked.
    std::filesystem::create_directories(home.dir.path() + "/autostart");
    test::WriteFileText(home.Entry(), "[Desktop Entry]\nExec=/old/kestrone -M\n");
    p.Set(false, false, {});
    p.Click(1);
    EXPECT_FALSE(std::filesystem::exists(home.Entry()));

    p.Open();
    p.Set(true, false, {});
    p.Click(1);
    ASSERT_TRUE(std::filesystem::exists(home.Entry()));
    const std::string entry = test::ReadFileText(home.Entry());
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    // The expected value goes through DesktopExecValue, so this check holds whatever quoting the
    // module path needs. The session must start the program with --machine=host as well as -M.
    EXPECT_NE(entry.find("\nExec=" + DesktopExecValue({module, "--machine=host", "-M"}) + "\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find(module + " --machine=host -M\n"), std::string::npos) << entry;
    // The simulated Windows keeps its own "Run" value beside the entry.
    EXPECT_TRUE(p.Text(kRunKey, "Kestrone").has_value());

    p.Open();
    p.Set(false, false, {});
    p.Click(1);
    EXPECT_FALSE(std::filesystem::exists(home.Entry()));
    EXPECT_FALSE(p.Text(kRunKey, "Kestrone").has_value());
    EXPECT_TRUE(p.Shown().empty());
}

// Installed, the program sees itself in its program folder; the session starts it from bin/.
TEST(PreferencesPage, InstalledAutostartEntryNamesTheInstalledProgram) {
    TempConfigHome home;
    PreferencesWindow p;
    // Set before Start and different from moduleFileName, so the test can tell which of the two
    // paths each autostart record uses.
    p.w.machine.os.executablePath = "/usr/bin/kestrone";
    UseHostAutostart(p);
    p.Start();
    p.Set(true, false, {});
    p.Click(1);
    const std::string entry = test::ReadFileText(home.Entry());
    EXPECT_NE(entry.find("\nExec=/usr/bin/kestrone --machine=host -M\n"), std::string::npos)
        << entry;
    // The simulated Windows' own value keeps the program folder.
    const std::string module = p.w.machine.os.moduleFileName;
    // Cuts the module path at its last slash and adds the program name, so a module "/a/b/prog"
    // would give "/a/b/kestrone.exe -M".
    EXPECT_EQ(p.Text(kRunKey, "Kestrone"),
              module.substr(0, module.rfind('/')) + "/kestrone.exe -M");
}

// The counterpart of the host tests: without UseHostAutostart, ticking the box writes the "Run"
// value alone. The redirected config folder is where a stray entry would turn up.
TEST(PreferencesPage, NoAutostartEntryOnTheSimulatedMachine) {
    TempConfigHome home;
    PreferencesWindow p;
    p.Start();
    p.Set(true, false, {});
    p.Click(1);
    EXPECT_TRUE(p.Text(kRunKey, "Kestrone").has_value());
    EXPECT_FALSE(std::filesystem::exists(home.Entry()));
}

}  // namespace
}  // namespace kestrone
