#include "common/program_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/dl_library_loader.h"
#include "common/store/sqlite_store.h"
#include "config/registry_key.h"
#include "machine.h"
#include "monitor/error_log.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

namespace fs = std::filesystem;

// An installation under a temporary prefix: bin/kestrone and lib/kestrone/Root.ini.
struct Prefix {
    Prefix() {
        fs::create_directories(dir.file("bin"));
        fs::create_directories(dir.file("lib/kestrone"));
        test::WriteFileText(dir.file("lib/kestrone/Root.ini"), "[IniInfo]\n");
    }
    test::TempDir dir;
};

EnvironmentLookup Env(std::map<std::string, std::string> vars) {
    return [vars](const char* name) {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
    };
}

TEST(ProgramLayout, WhereEachFileGoes) {
    Prefix prefix;
    const std::string bin = prefix.dir.file("bin/kestrone");
    const std::string lib = prefix.dir.file("lib/kestrone");
    // A program folder of its own (the build's image): Root.ini beside the executable.
    test::TempDir own;
    test::WriteFileText(own.file("Root.ini"), "");
    struct Case {
        const char* what;
        std::string executable;
        std::map<std::string, std::string> env;
        bool installed;
        std::string program, log, host, sim;
    };
    const Case cases[] = {
        {"own folder",
         own.file("kestrone"),
         {{"HOME", "/h"}},
         false,
         own.path(),
         "",
         "/h/.local/share/kestrone",
         own.file("sim")},
        {"installed, home only",
         bin,
         {{"HOME", "/h"}},
         true,
         lib,
         "/h/.local/state/kestrone",
         "/h/.local/share/kestrone",
         "/h/.local/share/kestrone/sim"},
        {"installed, XDG folders",
         bin,
         {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}},
         true,
         lib,
         "/s/kestrone",
         "/d/kestrone",
         "/d/kestrone/sim"},
        {"relative XDG folders are ignored",
         bin,
         {{"HOME", "/h"}, {"XDG_DATA_HOME", "d"}, {"XDG_STATE_HOME", "s"}},
         true,
         lib,
         "/h/.local/state/kestrone",
         "/h/.local/share/kestrone",
         "/h/.local/share/kestrone/sim"},
        {"system service",
         bin,
         {{"STATE_DIRECTORY", "/var/lib/kestrone:/other"}},
         true,
         lib,
         "/var/lib/kestrone",
         "/var/lib/kestrone",
         "/var/lib/kestrone/sim"},
        {"no home at all", bin, {}, true, lib, "", "", ""},
    };
    for (const Case& c : cases) {
        const ProgramLayout l = FindProgramLayout(c.executable, "../lib/kestrone", Env(c.env));
        EXPECT_EQ(l.installed, c.installed) << c.what;
        EXPECT_EQ(l.programFolder, c.program) << c.what;
        EXPECT_EQ(l.logFolder, c.log) << c.what;
        EXPECT_EQ(l.hostFolder, c.host) << c.what;
        EXPECT_EQ(l.SimMachineFolder("sim"), c.sim) << c.what;
    }
    // The administrator's file: another only for a program run from its own folder, so a
    // user's environment cannot move an installed program's.
    const std::map<std::string, std::string> other{{"KESTRONE_SYSTEM_CONFIG", "/t/k.conf"}};
    EXPECT_EQ(FindProgramLayout(bin, "../lib/kestrone", Env(other)).systemConfigFile,
              "/etc/kestrone/kestrone.conf");
    EXPECT_EQ(
        FindProgramLayout(own.file("kestrone"), "../lib/kestrone", Env(other)).systemConfigFile,
        "/t/k.conf");
    EXPECT_EQ(FindProgramLayout(own.file("kestrone"), "../lib/kestrone", Env({})).systemConfigFile,
              "/etc/kestrone/kestrone.conf");
    // The program sees itself in its program folder, wherever the executable is.
    EXPECT_EQ(FindProgramLayout(bin, "../lib/kestrone", Env({})).ModuleFileName(),
              lib + "/kestrone");
    EXPECT_EQ(FindProgramLayout(own.file("kestrone"), "../lib/kestrone", Env({})).ModuleFileName(),
              own.file("kestrone"));
}

TEST(ProgramLayout, FirstStartCopiesTheTemplateOnceAndKeepsTheUsersChanges) {
    test::TempProgramFolder program;  // its sim/ is the template
    test::TempDir home;
    const std::string work = home.file("data/kestrone/sim");
    std::string error;
    ASSERT_TRUE(EnsureWorkingCopy(program.sim(), work, &error)) << error;
    ASSERT_TRUE(fs::is_regular_file(work + "/machine.ini"));
    ASSERT_TRUE(fs::is_regular_file(work + "/registry.db"));
    test::WriteFileText(work + "/machine.ini", "[OS]\nComputerName=MINE\n");
    ASSERT_TRUE(EnsureWorkingCopy(program.sim(), work, &error)) << error;
    EXPECT_EQ(test::ReadFileText(work + "/machine.ini"), "[OS]\nComputerName=MINE\n");
    // Nothing of the staging copy is left beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(home.file("data/kestrone")), fs::directory_iterator()),
        1);

    EXPECT_FALSE(EnsureWorkingCopy(home.file("nothing"), home.file("other"), &error));
    EXPECT_NE(error.find("machine.ini"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(home.file("other")));
}

// Installed, the simulated machine runs on the user's copy and the error log goes to the
// state folder; the program folder is only read.
TEST(ProgramLayout, InstalledSimMachineWritesOnlyIntoTheUsersFolders) {
    test::TempProgramFolder program;
    test::TempDir home;
    ProgramLayout layout;
    layout.executable = "/usr/bin/kestrone";
    layout.programFolder = program.path();
    layout.installed = true;
    layout.logFolder = home.file("state");
    layout.simFolder = home.file("data");
    {
        std::string error;
        auto machine = OpenMachine("sim", layout, &error);
        ASSERT_TRUE(machine) << error;
        EXPECT_EQ(machine->folder, home.file("data/sim"));
        EXPECT_EQ(machine->os->GetModuleFileName(), program.path() + "/kestrone");
        const Ports ports = machine->GetPorts();
        EXPECT_EQ(CErrorLog(ports).GetPath(), home.file("state/Error.log"));
        EXPECT_TRUE(fs::is_directory(home.file("state")));
        // What the program makes is the user's alone: folders 0700, the store 0600.
        const std::pair<std::string, fs::perms> own[] = {
            {home.file("state"), fs::perms::owner_all},
            {home.file("data"), fs::perms::owner_all},
            {home.file("data/sim"), fs::perms::owner_all},
            {home.file("data/sim/registry.db"), fs::perms::owner_read | fs::perms::owner_write},
        };
        for (const auto& [path, perms] : own)
            EXPECT_EQ(fs::status(path).permissions(), perms) << path;
        CRegistryKey key(ports.store);
        key.SetRoot(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(key.WriteDword("Software\\Test", "Level", 3));
    }
    // The template's store is as it was.
    std::string error;
    auto store =
        SqliteStore::Open(program.sim() + "/registry.db", SqliteStore::Mode::OpenExisting, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_FALSE(store->GetValue(HKEY_LOCAL_MACHINE, "Software\\Test", "Level").has_value());
}

// The installed real machine cannot have the i2c-dev library copied over the shared program
// folder's; its loader takes it from host/ when the program asks for the folder's.
TEST(ProgramLayout, ALoaderMayPutItsOwnBusLibraryInPlaceOfTheFoldersOne) {
    test::TempDir dir;
    DlLibraryLoader loader(dir.file("libnvgpio.so"), test::ProgramPath("libnvgpio.so"));
    void* library = loader.LoadLibrary(dir.file("libnvgpio.so"));  // no such file there
    ASSERT_TRUE(library) << loader.LastError();
    EXPECT_TRUE(loader.GetProcAddress(library, "nvuI2CInit"));
    loader.FreeLibrary(library);
    EXPECT_FALSE(loader.LoadLibrary(dir.file("other.so")));
}

}  // namespace
}  // namespace kestrone
