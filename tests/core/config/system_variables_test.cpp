/*
 * Checks token expansion, Windows version detection and language codes on a simulated OS port.
 * Each case sets fields of m.os, such as the module file name, version or language id, then builds
 * a new object from that port and compares its answer. Expand returns its text directly but
 * reports a syntax error through the port's lastError, so both are checked. The version cases feed
 * the same data to COSVersion and CPlatformInfo, which classify some systems differently.
 */
#include "config/system_variables.h"

#include <gtest/gtest.h>

#include "config/os_version.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

// One template and its expected result; out is compared even when syntaxError is set, because the
// text produced before the error is still returned.
struct ExpandCase {
    const char* in;
    const char* out;
    bool syntaxError;
};

TEST(Expand, FollowsTheTokenRules) {
    test::TestMachine m;
    m.os.moduleFileName = "/opt/kestrone/kestrone";
    m.os.windowsFolder = "/win";
    // An unknown or empty name expands to nothing without an error. In "<Path><Lang>" the second
    // "<" is copied as text, "Lang" follows it, and the last ">" then closes nothing, which is the
    // error. In the last row the "-" takes that literal place, so <DetectOS> opens normally.
    const ExpandCase cases[] = {
        {"<Path>/Root.ini", "/opt/kestrone/Root.ini", false},
        {"<Path>\\Root.ini", "/opt/kestrone\\Root.ini", false},
        // The character after ">" is literal, so the second token does not open.
        {"<Path><Lang>", "/opt/kestrone<Lang", true},
        {"plain text", "plain text", false},
        {"a<>b", "ab", false},
        {"a>", "a", true},
        {"a<bc", "a", true},
        {"<OS>x", "x", false},
        {"<WinDir>", "/win", false},
        {"<WinDir>", "/win", false},
        // "<" right after "<" joins the token name; a later "<" in an open token is an error.
        {"<<Path>x", "x", false},
        {"<a<b>", "", true},
        {"", "", false},
        {"<", "", true},
        {"x<Lang>-<DetectOS>", "xENU-WinXP", false},
    };
    for (const auto& c : cases) {
        // Cleared for each row, or the code left by a failing row would make the next good one
        // fail.
        m.os.lastError = 0;
        EXPECT_EQ(CSystemVariables(&m.os).Expand(c.in), c.out) << c.in;
        EXPECT_EQ(m.os.lastError, c.syntaxError ? kExpandSyntaxError : 0u) << c.in;
    }
}

TEST(Variables, PathIsTheProgramFolder) {
    // The last slash or backslash is dropped along with the file name, but a drive colon is kept:
    // "C:Kestrone.exe" gives "C:". A bare file name has no folder and gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/kestrone/kestrone", "/opt/kestrone"},
        {"C:\\Program Files\\Kestrone\\Kestrone.exe", "C:\\Program Files\\Kestrone"},
        {"C:Kestrone.exe", "C:"},
        {"kestrone", ""},
    };
    test::TestMachine m;
    for (auto [module, folder] : cases) {
        m.os.moduleFileName = module;
        EXPECT_EQ(CSystemVariables(&m.os).GetVariable("Path"), folder) << module;
    }
    EXPECT_EQ(CSystemVariables(&m.os).GetVariable("path"), "");  // names compare exactly
}

// Platform is the Windows platform id: 0 for Win32s, 1 for the 9x line, 2 for NT.
struct OsCase {
    uint32_t platform, major, minor;
    const char* detectOS;
};

TEST(Variables, DetectOSAndLang) {
    test::TestMachine m;
    // The platform decides before the version does: 4.0 is Win95 on platform 1 but WinNT4 on
    // platform 2. NT versions after 5.1 and platform 0 have no name and give an empty text.
    const OsCase cases[] = {
        {1, 4, 0, "Win95"}, {1, 4, 10, "Win98"}, {1, 4, 90, "WinME"}, {2, 5, 0, "Win2000"},
        {2, 4, 0, "WinNT4"}, {2, 5, 1, "WinXP"}, {2, 5, 2, ""}, {2, 6, 0, ""}, {0, 3, 10, ""},
    };
    for (const auto& c : cases) {
        m.os.SetVersion(c.platform, c.major, c.minor, 0, "");
        EXPECT_EQ(CSystemVariables(&m.os).GetVariable("DetectOS"), c.detectOS)
            << c.platform << " " << c.major << "." << c.minor;
    }
    m.os.langId = 0x0C09;  // English (Australia) has no code
    // The brackets show that only the token vanished and that the text around it was kept.
    EXPECT_EQ(CSystemVariables(&m.os).Expand("[<Lang>]"), "[]");
    m.os.langId = 0x0407;
    EXPECT_EQ(CSystemVariables(&m.os).Expand("<Lang>"), "DEU");
}

// Each flag text holds one '1' or '0' per query, in the column order given above it.
struct VersionCase {
    const char* name;
    uint32_t platform, major, minor;
    const char* csd;
    // COSVersion: 9x 95 98 ME NT 2000 XP NT4
    const char* osFlags;
    // CPlatformInfo: 32s 95 98 ME otherNT 2000 XP newerNT winFam ntFam
    const char* platformFlags;
};

TEST(Versions, FlagsOfBothRecords) {
    // The records part ways at the edges. Version 3.95 on platform 1 sets no COSVersion flag but
    // counts as Windows 95 in CPlatformInfo, and 6.0 is "other NT" there while only 5.2 is "newer
    // NT". Windows XP reads 00001010, NT and XP, in the first and 0000001001, XP and NT family, in
    // the second.
    const VersionCase cases[] = {
        {"Windows 95", 1, 4, 0, "", "11000000", "0100000010"},
        {"Windows 98 SE", 1, 4, 10, " A ", "10100000", "0010000010"},
        {"Windows ME", 1, 4, 90, "", "10010000", "0001000010"},
        {"Windows 3.1 platform 1", 1, 3, 95, "", "00000000", "0100000010"},
        {"NT 4.0", 2, 4, 0, "Service Pack 6", "00001001", "0000100001"},
        {"Windows 2000", 2, 5, 0, "", "00001100", "0000010001"},
        {"Windows XP", 2, 5, 1, "Service Pack 2", "00001010", "0000001001"},
        {"Server 2003", 2, 5, 2, "", "00001000", "0000000101"},
        {"Vista", 2, 6, 0, "", "00001000", "0000100001"},
        {"Win32s", 0, 3, 10, "", "00000000", "1000000000"},
    };
    test::TestMachine m;
    for (const auto& c : cases) {
        m.os.SetVersion(c.platform, c.major, c.minor, 1000, c.csd);
        const COSVersion v(m.os);
        std::string os;
        // The order of the calls must match the columns of osFlags; the loop over p below depends
        // on platformFlags in the same way.
        for (bool f : {v.is9x(), v.isWin95(), v.isWin98(), v.isWinME(), v.isNT(), v.isWin2000(),
                       v.isWinXP(), v.isNT4()})
            os += f ? '1' : '0';
        EXPECT_EQ(os, c.osFlags) << c.name;
        const CPlatformInfo p(m.os);
        std::string pf;
        for (bool f : {p.isWin32s(), p.isWin95(), p.isWin98(), p.isWinME(), p.isOtherNT(),
                       p.isWin2000(), p.isWinXP(), p.isNewerNT(), p.isWindowsFamily(), p.isNTFamily()})
            pf += f ? '1' : '0';
        EXPECT_EQ(pf, c.platformFlags) << c.name;
        EXPECT_EQ(p.isWindowsFamily2(), p.isWindowsFamily()) << c.name;
        // The service pack text is kept on the NT platform only.
        std::string csd = c.platform == 2 ? c.csd : "";
        EXPECT_EQ(v.ServicePack(), csd) << c.name;
        EXPECT_EQ(p.ServicePack(), csd) << c.name;
        // The ANSI structure's size: five 4-byte fields and a 128-byte service pack text, 20 + 128
        // = 148.
        EXPECT_EQ(v.Info().dwOSVersionInfoSize, 148u);
    }
}

TEST(Versions, LanguageCodes) {
    // The whole id is looked up, not just its primary language: 0x0409, 0x0809 and 0x0C09 are all
    // English, yet only the first has a code. French has separate codes for 0x040C and 0x0C0C.
    const std::pair<uint16_t, const char*> cases[] = {
        {0x0409, "ENU"}, {0x0C09, ""},    {0x0407, "DEU"}, {0x0C0C, "FRC"}, {0x040C, "FRA"},
        {0x042D, "BAQ"}, {0x041F, "TUR"}, {0x0816, "PTG"}, {0x0809, ""},    {0x0000, ""},
    };
    for (auto [id, code] : cases) EXPECT_EQ(GetLanguageCode(id), code) << std::hex << id;
    test::TestMachine m;
    m.os.langId = 0x0411;
    // This overload takes the id from the port's langId instead of an argument.
    EXPECT_EQ(GetLanguageCode(&m.os), "JPN");
}

}  // namespace
}  // namespace kestrone
