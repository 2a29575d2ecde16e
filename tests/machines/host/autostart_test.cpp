// The two machines' session start: the simulated Windows' "Run" value, and the real
// machine's desktop autostart entry beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/registry_key.h"
#include "host/host_autostart.h"
#include "machine.h"
#include "sim/sim_autostart.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

// The full key path under the root that RunValue and the tests set, so writer and reader must
// agree on this exact spelling.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Reads the value straight from the store instead of through the IAutostart under test, so a Set
// that only remembers its answer would not pass. A failed read becomes "(none)". The returned
// string copies the characters before the local buffer goes away.
std::string RunValue(test::TestMachine& m) {
    CRegistryKey key(m.store.get());
    key.SetRoot(HKEY_LOCAL_MACHINE);
    char buffer[1024];
    return key.ReadString(kRunKey, "Kestrone", buffer, sizeof buffer) ? buffer : "(none)";
}

TEST(Autostart, EachMachineKeepsWhatTheSessionStarts) {
    for (const bool host : {false, true}) {
        test::TestMachine m;
        test::TempDir config;
        // Has to stand before the first Read or Set: the entry's path follows this variable, and
        // without it the test would work in the user's own autostart folder.
        test::ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
        const std::string entry = config.path() + "/autostart/kestrone.desktop";
        m.os.executablePath = "/usr/bin/kestrone";
        std::unique_ptr<IAutostart> autostart = std::make_unique<SimAutostart>(m.store.get());
        // The real machine's autostart takes ownership of the simulated one and wraps it, which is
        // why the "Run" value is expected in both rounds.
        if (host)
            autostart = std::make_unique<HostAutostart>(std::move(autostart), &m.os, &m.files);

        std::string error;
        EXPECT_FALSE(autostart->Read()) << host;
        ASSERT_TRUE(autostart->Set("C:/Kestrone/kestrone.exe -M", &error)) << error;
        EXPECT_TRUE(autostart->Read()) << host;
        EXPECT_EQ(RunValue(m), "C:/Kestrone/kestrone.exe -M") << host;
        // Checks both ways: the file must appear for the real machine and must be absent for the
        // simulated one.
        EXPECT_EQ(std::filesystem::exists(entry), host);
        if (host) {
            // The Exec line carries the path set in m.os.executablePath, not the C:/ path given to
            // Set, and puts --machine=host before -M.
            EXPECT_EQ(test::ReadFileText(entry),
                      "[Desktop Entry]\nType=Application\nName=Kestrone\n"
                      "Comment=Watches the graphics card's hardware monitor\n"
                      "Exec=/usr/bin/kestrone --machine=host -M\nTerminal=false\n"
                      "X-GNOME-Autostart-enabled=true\n");
        }

        ASSERT_TRUE(autostart->Clear(&error)) << error;
        EXPECT_FALSE(autostart->Read()) << host;
        EXPECT_EQ(RunValue(m), "(none)") << host;
        EXPECT_FALSE(std::filesystem::exists(entry)) << host;
        // Nothing to clear is no failure.
        EXPECT_TRUE(autostart->Clear(&error)) << host;
    }
}

// Each machine as it opens: the simulated one keeps the "Run" value alone, the real one the
// entry for its own program beside it.
TEST(Autostart, EachMachineOpensWithItsOwn) {
    for (const bool host : {false, true}) {
        test::TempProgramFolder program;
        test::TempDir data, config;
        test::ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
        const std::string entry = config.path() + "/autostart/kestrone.desktop";
        ProgramLayout layout;
        layout.executable = program.path() + "/kestrone";
        layout.programFolder = program.path();
        layout.hostFolder = data.path();
        std::string error;
        auto m =
            host ? OpenHostMachine(layout, &error) : OpenMachine("sim", program.path(), &error);
        ASSERT_TRUE(m) << error;
        // A plain pointer taken from the machine's ports, so it is used only while m lives.
        IAutostart* autostart = m->GetPorts().autostart;
        ASSERT_NE(autostart, nullptr) << host;
        ASSERT_TRUE(autostart->Set("C:/K/kestrone.exe -M", &error)) << error;
        CRegistryKey key(m->store.get());
        key.SetRoot(HKEY_LOCAL_MACHINE);
        EXPECT_EQ(key.ReadString(kRunKey, "Kestrone"), "C:/K/kestrone.exe -M") << host;
        // An assertion rather than an expectation, because the host branch goes on to read the
        // file.
        ASSERT_EQ(std::filesystem::exists(entry), host);
        if (host) {
            // The line breaks on both sides pin the whole Exec line, so extra arguments or a key
            // that merely ends in "Exec" do not match.
            EXPECT_NE(
                test::ReadFileText(entry).find(
                    "\nExec=" +
                    DesktopExecValue({m->os->GetExecutablePath(), "--machine=host", "-M"}) + "\n"),
                std::string::npos);
        }
    }
}

// The entry's folder holds another folder because an empty one could still be removed by a plain
// remove call.
TEST(Autostart, AnEntryThatCannotBeKeptIsNamed) {
    test::TestMachine m;
    test::TempDir config;
    test::ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
    const std::string entry = config.path() + "/autostart/kestrone.desktop";
    // With no inner autostart, the outcome of Set and Clear rests on the desktop entry alone.
    HostAutostart autostart(nullptr, &m.os, &m.files);
    // A folder where the entry goes: it can be neither replaced nor removed.
    std::filesystem::create_directories(entry + "/inside");
    std::string error;
    EXPECT_FALSE(autostart.Set("unused", &error));
    EXPECT_EQ(error, "Cannot write the autostart entry " + entry);
    // The same string still holds Set's message here, so the next check also proves that Clear
    // writes its own.
    EXPECT_FALSE(autostart.Clear(&error));
    EXPECT_EQ(error, "Cannot remove the autostart entry " + entry);
}

TEST(AutostartEntry, PathFollowsTheConfigFolder) {
    struct Case {
        const char *xdg, *home, *path;
    };
    // A relative or empty XDG_CONFIG_HOME counts as unset and falls back to .config under HOME;
    // with no usable HOME either, the path is empty.
    const Case cases[] = {
        {"/cfg", "/home/a", "/cfg/autostart/kestrone.desktop"},
        {"relative", "/home/a", "/home/a/.config/autostart/kestrone.desktop"},
        {"", "/home/a", "/home/a/.config/autostart/kestrone.desktop"},
        {nullptr, "/home/a", "/home/a/.config/autostart/kestrone.desktop"},
        {nullptr, "", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Both variables are set in each round, so the environment the test runs in cannot decide
        // a case.
        test::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        test::ScopedEnv home("HOME", c.home);
        EXPECT_EQ(AutostartEntryPath(), c.path) << (c.xdg ? c.xdg : "-") << (c.home ? c.home : "-");
    }
}

// For example, /x/$HOME\k is first quoted as "/x/\$HOME\\k", and doubling each backslash then
// gives "/x/\\$HOME\\\\k". A percent sign is doubled because Exec uses it to start a field code,
// but it does not call for quotes; an apostrophe calls for quotes but no escape.
TEST(AutostartEntry, ExecQuotingAndEscapes) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/opt/k/kestrone", "--machine=host", "-M"}, "/opt/k/kestrone --machine=host -M"},
        {{"/home/a b/kestrone", "-M"}, "\"/home/a b/kestrone\" -M"},
        {{"/x/100%/kestrone"}, "/x/100%%/kestrone"},
        // Quoting escapes first ($ and \), then the string escape doubles every backslash.
        {{"/x/$HOME\\k"}, "\"/x/\\\\$HOME\\\\\\\\k\""},
        {{"/x/it's"}, "\"/x/it's\""},
        {{"/x/a\"b"}, "\"/x/a\\\\\"b\""},
    };
    for (const auto& [argv, exec] : cases) EXPECT_EQ(DesktopExecValue(argv), exec) << argv[0];
}

}  // namespace
}  // namespace kestrone
