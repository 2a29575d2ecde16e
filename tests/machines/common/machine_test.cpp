/*
 * Checks three things about the machines: a simulated one opened from a folder, the text written
 * to standard error, and the host's language and system identity. The simulated tests write or
 * omit machine.ini first, call OpenMachine, then read the result through its ports or the error
 * string. The host tests need no machine and call the host functions and HostOSIdentity directly.
 */
#include "machine.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/dl_library_loader.h"
#include "common/this_computer.h"
#include "config/os_version.h"
#include "config/registry_key.h"
#include "host/host_machine.h"
#include "sim/sim_power.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

TEST(SimMachine, ReportsWhatItsDescriptionSays) {
    test::TempProgramFolder program;
    // The description must be in place before OpenMachine, which takes the machine's identity from
    // it.
    test::WriteFileText(program.sim() + "/machine.ini",
                        "[OS]\nPlatformId=1\nMajor=4\nMinor=10\nBuild=2222\nLangId=0x0407\n"
                        "ComputerName=OLDBOX\n");
    std::string error;
    auto m = OpenMachine("sim", program.path(), &error);
    ASSERT_TRUE(m) << error;
    const Ports ports = m->GetPorts();
    const COSVersion v(ports.os);
    EXPECT_TRUE(v.isWin98());
    EXPECT_EQ(GetLanguageCode(ports.os), "DEU");
    EXPECT_EQ(m->os->GetComputerName(), "OLDBOX");
    // Packed as Windows 9x does it: Major 4 in the low byte, Minor 10 (0x0A) in the next, and the
    // top bit set because the platform is not NT. Build 2222 does not show in this value.
    EXPECT_EQ(m->os->GetVersion(), 0x80000A04u);
    EXPECT_EQ(m->os->GetWindowsDirectory(), program.sim() + "/windows");
    // Its store holds the factory keys.
    CRegistryKey key(ports.store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(key.KeyExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
}

TEST(SimMachine, MissingPiecesAreNamed) {
    test::TempDir empty;
    std::string error;
    EXPECT_FALSE(OpenMachine("sim", empty.path(), &error));
    EXPECT_NE(error.find("machine.ini"), std::string::npos) << error;
    // The same error string is reused, so the second search also proves that the new failure
    // replaced or extended the old text.
    EXPECT_FALSE(OpenMachine("mars", empty.path(), &error));
    EXPECT_NE(error.find("mars"), std::string::npos) << error;
}

// Whatever the machines write to standard error begins with the running program's name, on
// each line, once: debug output (which has no line end of its own), a box without a window,
// the simulated power-off.
TEST(StandardError, EveryLineNamesTheProgramOnce) {
    const std::string name = program_invocation_short_name;
    const struct {
        const char* what;
        std::function<void()> say;
        // Compared exactly. The box's title is left out, and the blank line between its paragraphs
        // yields no line, so two prefixed lines remain.
        std::string said;
    } cases[] = {
        {"debug output",
         [] { StderrDebugOutput().OutputDebugString("metrics: cannot write /x.prom"); },
         name + ": metrics: cannot write /x.prom\n"},
        {"a box",
         [] { StderrMessages().MessageBox("Warring", "Device Detect Error!\n\nNo card."); },
         name + ": Device Detect Error!\n" + name + ": No card.\n"},
        {"a box titled with the program",
         [] { StderrMessages().MessageBox("Kestrone", "Cannot open x: no opener."); },
         name + ": Cannot open x: no opener.\n"},
        {"the simulated power-off", [] { SimPower().ExitWindowsEx(0x0C, 0); },
         name + ": Simulated machine: Windows would shut down now (ExitWindowsEx flags 0x0C)\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        c.say();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.what;
    }
}

TEST(HostMachine, LanguageFromTheLocale) {
    // Encoding and modifier are ignored. The region counts where it is known: en_AU gives 0x0C09,
    // while de_LU falls back to 0x0407. C and POSIX mean US English, and an unknown language gives
    // 0.
    const std::pair<const char*, uint16_t> cases[] = {
        {"en_US.UTF-8", 0x0409}, {"en_AU.UTF-8", 0x0C09}, {"de_DE.UTF-8", 0x0407},
        {"de_LU", 0x0407},       {"fr_CA.UTF-8@euro", 0x0C0C}, {"C", 0x0409},
        {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},   {"xx_YY", 0},
    };
    for (auto [locale, id] : cases) EXPECT_EQ(LangIdFromLocale(locale), id) << locale;
}

TEST(HostMachine, IdentityDefaultsToXpAndReadsItsFile) {
    test::TempDir dir;
    // This file is never created, so the values below are the built-in defaults, NT 5.1.
    HostOSIdentity plain(dir.file("none.ini"), "/w");
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(plain.GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    info.dwOSVersionInfoSize = 100;  // the call insists on the record's size
    EXPECT_FALSE(plain.GetVersionEx(&info));

    // PlatformId and ComputerName are left out on purpose of the checks below: Windows 2000 must
    // still be recognised and the computer name must not be empty.
    test::WriteFileText(dir.file("identity.ini"), "[OS]\nMajor=5\nMinor=0\nServicePack=Service Pack 4\n");
    HostOSIdentity w2k(dir.file("identity.ini"), "/w");
    COSVersion v(w2k);
    EXPECT_TRUE(v.isWin2000());
    EXPECT_EQ(v.ServicePack(), "Service Pack 4");
    EXPECT_FALSE(w2k.GetComputerName().empty());
    w2k.SetLastError(10000);
    EXPECT_EQ(w2k.GetLastError(), 10000u);
}

}  // namespace
}  // namespace kestrone
