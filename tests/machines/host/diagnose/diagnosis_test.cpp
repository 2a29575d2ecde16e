// The diagnosis on stand-in computers: what it says of each, whether the program can run, and
// that it writes nothing and asks the chip nothing but its id.
#include "host/diagnosis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "common/host_files.h"
#include "common/store/reg_text.h"
#include "common/store/sqlite_store.h"
#include "host/card_settings.h"
#include "stand_ins.h"

namespace kestrone::test {
namespace {

namespace fs = std::filesystem;
using Level = DiagnosisLine::Level;

// Every file below `folder` with its content: what a diagnosis must leave as it found it.
std::map<std::string, std::string> Files(const std::string& folder) {
    // Keyed by path, so comparing two maps shows a file added, removed or changed. Folders and
    // links are not recorded.
    std::map<std::string, std::string> files;
    // is_regular_file follows links, hence the second test. The iterator does not descend into
    // linked folders, so the card's driver link is not walked.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[entry.path().string()] = ReadFileText(entry.path().string());
    return files;
}

// A stand-in computer as the diagnosis looks at it, with its services answering as a working
// X11 desktop does.
struct Computer {
    // Reads `stand` while initialising `cardPlaces`, which works because `stand` is declared
    // first. The cases then change only what differs from this working desktop.
    Computer() : cardPlaces(stand.Places()) {
        fs::create_directories(stand.dir.path() + "/data");
        server.x11 = ":0";
        server.x11Opens = true;
        server.randrMajor = 1;
        server.randrMinor = 6;
    }

    // Lays out what sysfs shows for a bound driver: a `driver` link in the card's folder leading
    // to the driver's own folder and, for a driver with a version, the module's version file. Call
    // it once per computer, since creating the link a second time throws.
    void Bind(const std::string& driver, const std::string& version) {
        const std::string drivers = stand.dir.path() + "/sys/bus/pci/drivers/" + driver;
        fs::create_directories(drivers);
        fs::create_directory_symlink(drivers, stand.cardFolder + "/driver");
        // Bind("nouveau", "") ends here and leaves no version file, so the diagnosis has only the
        // driver's name to show.
        if (version.empty()) return;
        fs::create_directories(stand.dir.path() + "/sys/module/" + driver);
        WriteFileText(stand.dir.path() + "/sys/module/" + driver + "/version", version + "\n");
    }
    // The store with the card's factory settings in it, as a first start leaves it.
    void StoreWithTree() {
        std::string error;
        // The store is released when this method returns, before the test takes its snapshot of
        // the files.
        auto store = SqliteStore::Open(StoreFile(), SqliteStore::Mode::CreateIfMissing, &error);
        ASSERT_TRUE(store) << error;
        RegTextError regError;
        ASSERT_TRUE(ImportRegText(*store, FactorySettingsFor(KESTRONE_SUBSYSTEM_ID), &regError))
            << regError.message;
    }
    // Writes the user's bus file as a remembered adapter would stand in it: NameAdapter(3) gives
    // port 0x40 the device path of adapter 3. The folder is made first because a fresh computer
    // may not have it.
    void NameAdapter(int number) {
        fs::create_directories(fs::path(stand.userConfig).parent_path());
        WriteFileText(stand.userConfig, "[Ports]\n0x40=" + stand.Device(number) + "\n");
    }
    std::string StoreFile() const { return stand.dir.path() + "/data/registry.db"; }

    // Runs the diagnosis with its places below the temporary folder and its services replaced by
    // fixed answers, so the result does not depend on the computer the tests run on.
    Diagnosis Run() {
        DiagnosisPlaces places;
        places.card = cardPlaces;
        places.card.procRoot = stand.dir.path() + "/proc";
        places.card.systemFolder = stand.dir.path() + "/data/windows/system32";
        places.storeFile = StoreFile();
        places.identityFile = stand.dir.path() + "/data/identity.ini";
        places.powerConfig = stand.dir.path() + "/etc/kestrone/kestrone.conf";
        DiagnosisServices services;
        // Read through `this` at the time of the call, so a case that changed `server` beforehand
        // is seen. The same holds for `clocks` below.
        services.display = [this] { return server; };
        services.notifications = [] { return ServiceAnswer{true, ""}; };
        services.sound = [] { return ServiceAnswer{true, ""}; };
        services.powerOff = [] { return ServiceAnswer{true, "yes"}; };
        services.clockControl = [this] { return clocks; };
        return Diagnose(places, services);
    }

    StandInComputer stand;
    // Built from `stand`, so it must stay declared after it.
    HostCardPlaces cardPlaces;
    DisplayServer server;
    ServiceAnswer clocks{true, "clock control enabled"};
};

// What one line of a diagnosis must say: its topic, level and a part of its text.
struct Expect {
    // An empty topic stands for a continuation line, one that carries further detail below a line
    // with a topic.
    const char* topic;
    Level level;
    std::string part;
};

// `make` turns a fresh Computer into the one described. `lines` need not be complete: lines of the
// diagnosis that it does not list are not checked.
struct Case {
    const char* name;
    std::function<void(Computer&)> make;
    bool canRun;
    std::vector<Expect> lines;
};

// Each case prepares a computer, snapshots its files, runs the diagnosis and compares verdict,
// lines and files. The verdict follows what watching the card needs: a missing card, driver,
// adapter or chip makes it false, while missing clock control or a display mode that cannot be
// changed is only a note.
TEST(Diagnosis, OnEachStandInComputer) {
    const std::string tree =
        std::string("HKEY_LOCAL_MACHINE\\Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID;
    const Case cases[] = {
        {"card with its tree",
         [](Computer& c) {
             // The driver file's version ends in the digits of the driver's own: 173.14 gives
             // 17314, seen at the end of 6.14.11.7314. With nouveau, bound below without a
             // version, it is 0.0.0.0.
             c.Bind("nvidia", "173.14.39");
             c.stand.AddAdapter(3, {});
             c.NameAdapter(3);
             c.StoreWithTree();
         },
         true,
         {{"card", Level::kGood, "0000:01:00.0: 10de:0322"},
          {"card", Level::kGood, "subsystem d7a0:"},
          {"driver", Level::kGood, "nvidia 173.14.39 ("},
          {"driver file", Level::kNote, "would write "},
          {"driver file", Level::kNote, "(NVIDIA 173.14.39, as 6.14.11.7314)"},
          {"settings tree", Level::kGood, tree},
          {"i2c-dev", Level::kGood, "loaded"},
          {"access", Level::kGood, "this user can open the card's adapters"},
          {"monitor bus", Level::kGood, "i2c-3, named in nvgpio.ini"},
          {"chip", Level::kGood, "(NVIDIA i2c adapter 3): a Winbond W83782D at address 0x2E"},
          {"clock control", Level::kGood, "NV-CONTROL, clock control enabled"},
          {"display", Level::kGood, "X11 :0 with XRandR 1.6: the display mode can be changed"},
          {"notices", Level::kGood, "org.freedesktop.Notifications answers"},
          {"sound", Level::kGood, "answers"},
          {"power-off", Level::kGood, "allowed by each reading's \"System Shutdown\" box"}}},
        {"card without a tree: the first start would provide it",
         [](Computer& c) {
             // Neither store nor remembered adapter exists, so the lines speak of what a first
             // start would do. Adapter 2 stays silent, which makes the search go on to adapter 3
             // and list the other as tried.
             c.Bind("nvidia", "96.43.23");
             c.stand.AddAdapter(2, {.transferError = ENXIO});
             c.stand.AddAdapter(3, {});
         },
         true,
         {{"store", Level::kNote, "would be made at first start"},
          {"settings tree", Level::kNote, tree + ": the factory settings would be written"},
          {"monitor bus", Level::kNote, "i2c-3 (NVIDIA i2c adapter 3), found among the card's"},
          {"monitor bus", Level::kNote, "would be remembered by name in "},
          {"monitor bus", Level::kNote, "tried "},
          {"chip", Level::kGood, "a Winbond W83782D at address 0x2E, on "}}},
        {"no card",
         [](Computer& c) {
             // The bus holds a host bridge and nothing else, so the list of NVIDIA display cards
             // in the message is "none" as well.
             WriteFileText(c.stand.dir.file("pci.dump"),
                           "00:00.0 Host bridge\n"
                           "00: 86 80 70 25 06 01 90 20 02 00 00 06 00 00 00 00\n");
         },
         false,
         {{"card", Level::kMissing,
           "no NVIDIA display card of maker d7a0 (Dravo); NVIDIA "
           "display cards: none"}}},
        {"the card unbound",
         [](Computer& c) { c.stand.AddAdapter(3, {}); },
         false,
         {{"driver", Level::kMissing, "none bound to the card"},
          {"driver file", Level::kMissing, "no display driver is bound"}}},
        {"adapters failing",
         [](Computer& c) {
             // Three adapters fail in three ways: one cannot be opened, one gets no answer, and
             // one reaches a chip of another kind. Each gets its own line with its cause below the
             // summary. Only the first is a matter of permission, which the access line takes up
             // as a note.
             c.Bind("nvidia", "173.14.39");
             c.stand.AddAdapter(1, {.openError = EACCES});
             c.stand.AddAdapter(2, {.transferError = ENXIO});
             c.stand.AddAdapter(3, {.chip = "EEPROM"});
         },
         false,
         {{"monitor bus", Level::kMissing, "no adapter named in nvgpio.ini; no I2C adapter of"},
          {"", Level::kMissing, "i2c-1 (NVIDIA i2c adapter 1): no permission"},
          {"", Level::kMissing, "i2c-2 (NVIDIA i2c adapter 2): nothing answered at address 0x2E"},
          {"", Level::kMissing,
           "i2c-3 (NVIDIA i2c adapter 3): a chip at address 0x2E that is "
           "not a monitor chip Kestrone knows"},
          {"access", Level::kNote, "this user cannot open "}}},
        {"i2c-dev not loaded",
         [](Computer& c) {
             c.Bind("nouveau", "");
             // ENOENT is what opening gives when the device file does not exist, as is the case
             // without the module.
             c.stand.AddAdapter(3, {.openError = ENOENT});
             std::filesystem::remove(c.stand.dir.path() + "/sys/module/i2c_dev");
         },
         false,
         {{"i2c-dev", Level::kMissing, "not loaded: sudo modprobe i2c-dev"}}},
        {"a kernel driver owns the chip",
         [](Computer& c) {
             c.Bind("nouveau", "");
             c.stand.AddAdapter(3, {});
             // In sysfs the chip is named by bus number and four-digit hex address, so bus 3 and
             // address 0x2E become the 3-002e of the expected command.
             c.stand.BindDriver(3, 0x2E, "w83781d");
             c.NameAdapter(3);
             c.StoreWithTree();
         },
         false,
         {{"chip", Level::kMissing, "the kernel driver w83781d drives the chip at address 0x2E"},
          {"", Level::kMissing, "echo 3-002e | sudo tee /sys/bus/i2c/drivers/w83781d/unbind"}}},
        {"the named adapter does not answer",
         [](Computer& c) {
             // The user's file names the adapter, so its silence is reported under "chip". Without
             // a name, as in the failing adapters above, the failed search is reported under
             // "monitor bus".
             c.Bind("nvidia", "173.14.39");
             c.stand.AddAdapter(3, {.transferError = ENXIO});
             c.NameAdapter(3);
             c.StoreWithTree();
         },
         false,
         {{"chip", Level::kMissing, "nothing answered at address 0x2E"}}},
        {"no NV-CONTROL",
         [](Computer& c) {
             c.Bind("nvidia", "173.14.39");
             c.stand.AddAdapter(3, {});
             // The service's answer begins with "clocks:", but the expected part leaves that out,
             // since the line has a topic of its own.
             c.clocks = {false, "clocks: the X server of display :0 has no NV-CONTROL extension"};
         },
         true,
         {{"clock control", Level::kNote,
           "the X server of display :0 has no NV-CONTROL extension"}}},
        {"nouveau",
         [](Computer& c) {
             // `clocks` still holds its good answer here, yet the line must say that nouveau has
             // none: the bound driver decides, not the service.
             c.Bind("nouveau", "");
             c.stand.AddAdapter(3, {});
         },
         true,
         {{"driver", Level::kGood, "nouveau"},
          {"driver file", Level::kNote, "(nouveau, as 0.0.0.0)"},
          {"clock control", Level::kNote, "nouveau has none: the clocks show \"--\""}}},
        {"Wayland",
         [](Computer& c) {
             c.Bind("nvidia", "173.14.39");
             c.stand.AddAdapter(3, {});
             // `x11` keeps its ":0", so both are set, and the X display is then described as
             // Xwayland.
             c.server.wayland = "wayland-0";
         },
         true,
         {{"display", Level::kNote,
           "Wayland (wayland-0), Xwayland :0: the display mode cannot be changed from the "
           "program; the monitor setting page says so"}}},
    };
    for (const Case& c : cases) {
        // A new computer for each case, so no file, adapter or answer is carried over to the next.
        Computer computer;
        c.make(computer);
        // Taken after `make`, so the files the case itself writes are part of the starting state.
        const auto before = Files(computer.stand.dir.path());
        const Diagnosis d = computer.Run();
        const std::string text = d.Text();
        SCOPED_TRACE(std::string(c.name) + ":\n" + text);
        // The verdict is checked twice, as a value and as the sentence the user reads, so the two
        // cannot drift apart.
        EXPECT_EQ(d.CanRun(), c.canRun);
        EXPECT_NE(text.find(c.canRun ? "The program can watch the card."
                                     : "The program cannot watch the card: see "),
                  std::string::npos);
        // Several lines can share a topic, so the topic and the part of the text select the line
        // together. The level is checked on each line that matches, and `found` catches the case
        // where none does.
        for (const Expect& e : c.lines) {
            bool found = false;
            for (const DiagnosisLine& line : d.lines)
                if (line.topic == e.topic && line.text.find(e.part) != std::string::npos) {
                    found = true;
                    EXPECT_EQ(line.level, e.level) << e.topic << ": " << line.text;
                }
            EXPECT_TRUE(found) << "no \"" << e.topic << "\" line with: " << e.part;
        }
        // Nothing written, not even to a chip: only register pointers and reads.
        EXPECT_EQ(Files(computer.stand.dir.path()), before);
        EXPECT_EQ(computer.stand.io.ChipWrites(), 0);
        // The pattern admits one byte written, the register pointer, followed by one byte read at
        // address 0x2E. Reading register 40, for example, is recorded as "W2E:40/1 R2E:1" after
        // the device. Setting a register would need a second byte written.
        for (const std::string& t : computer.stand.io.transactions)
            EXPECT_NE(t.find("/1 R2E:1"), std::string::npos) << t;
    }
}

// Calls DiagnoseDisplay directly, without a computer around it. The rows go from a server that can
// change the mode to those that cannot: XRandR 1.5 is enough, 1.1 is below the 1.3 needed, and -1
// stands for no XRandR and gives the same text as 1.1. None of them is kMissing, since the card
// can be watched without a display.
TEST(Diagnosis, TheDisplayServer) {
    const struct {
        // Filled by position: Wayland name, X display, whether that display opens, then XRandR
        // major and minor.
        DisplayServer server;
        Level level;
        const char* text;
    } kCases[] = {
        {{"", ":0", true, 1, 5, ""},
         Level::kGood,
         "X11 :0 with XRandR 1.5: the display mode can be changed"},
        {{"", ":0", true, 1, 1, ""},
         Level::kNote,
         "X11 :0 without XRandR 1.3: the display mode cannot be changed"},
        {{"", ":0", true, -1, 0, ""},
         Level::kNote,
         "X11 :0 without XRandR 1.3: the display mode cannot be changed"},
        {{"", ":3", false, -1, 0, ""},
         Level::kNote,
         "the X display :3 does not open: the window cannot open"},
        {{"", "", false, -1, 0, ""},
         Level::kNote,
         "none (DISPLAY is not set): the window cannot open; kestrone-monitor runs"},
        {{"wayland", "", false, -1, 0, ""},
         Level::kNote,
         "Wayland (wayland): the display mode cannot be changed from the program; the monitor "
         "setting page says so"},
    };
    for (const auto& c : kCases) {
        const auto lines = DiagnoseDisplay(c.server);
        // A fatal check, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.text);
        EXPECT_EQ(lines[0].level, c.level) << c.text;
        // The monitor setting page says why exactly when the diagnosis does not call it good.
        EXPECT_EQ(WhyModeCannotChange(c.server).empty(), c.level == Level::kGood) << c.text;
    }
}

// The line says which of the three applies: the boxes decide, the administrator forbids, or
// logind cannot.
TEST(Diagnosis, PowerOff) {
    TempDir dir;
    const std::string conf = dir.file("kestrone.conf");
    const struct {
        const char* file;  // the administrator's file; none when null
        // The first member says whether logind answered at all, the second holds its answer or the
        // reason there is none. "challenge" is therefore an answer, but not one that allows an
        // unattended power-off.
        ServiceAnswer logind;
        Level level;
        // A std::string, since the expected text contains the path of the temporary file.
        std::string text;
    } kCases[] = {
        {nullptr,
         {true, "yes"},
         Level::kGood,
         "allowed by each reading's \"System Shutdown\" box (logind's CanPowerOff: yes; " + conf +
             " does not forbid it)"},
        {"[Power]\nPowerOff=forbid\n",
         {true, "yes"},
         Level::kNote,
         "forbidden: Power-off is forbidden by " + conf + " ([Power] PowerOff=forbid)."},
        {"[Power]\nPowerOff=allow\n",
         {true, "challenge"},
         Level::kNote,
         "not possible: The computer cannot be powered off unattended: logind would ask for a "
         "password (CanPowerOff: challenge)."},
        {nullptr,
         {false, "no system bus: No such file or directory"},
         Level::kNote,
         "not possible: The computer cannot be powered off: logind does not answer (no system "
         "bus: No such file or directory)."},
    };
    for (const auto& c : kCases) {
        // The cases share one folder, so the file of the previous case has to go first: the last
        // case would otherwise still find PowerOff=allow. Removing a file that is not there is no
        // error.
        fs::remove(conf);
        if (c.file) WriteFileText(conf, c.file);
        // The file and logind both have a say: forbid wins over logind's yes, and allow does not
        // help against "challenge". Without a file nothing is forbidden.
        const DiagnosisLine line = DiagnosePowerOff(PlainFiles(), conf, c.logind);
        EXPECT_EQ(line.topic, "power-off");
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.level, c.level) << c.text;
    }
}

}  // namespace
}  // namespace kestrone::test
