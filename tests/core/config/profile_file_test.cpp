/*
 * Checks reading and editing of INI files: which value a lookup gives, what an edit does to the
 * lines around it, and how the file on disk is replaced. The read tests share one sample text. The
 * write tests start from a given text or from no file, make an edit and compare the whole file
 * byte for byte. A write reads the old file first, and one that cannot be read is left as it is.
 */
#include "config/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/system_variables.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

IFiles* const kFiles = &PlainFiles();

using test::ReadFileText;
using test::WriteFileText;

// Sample with a line for each reading rule: a key before the first section, quotes that match and
// quotes left open, an empty value, numbers with extra text, an overlong value, and a section that
// comes twice in different case.
const std::string kIni =
    "; installation\n"
    "orphan=before any section\n"
    "[IniInfo]\n"
    "SupportModelSID = C0DE, C0DF \n"
    "Skin=\"<Path>/skin/Skin.ini\"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\n"
    "Number= -42abc\n"
    "Plus=+17\n"
    "NotANumber=abc\n"
    "Hex=0x10\n"
    "Long=" +
    std::string(300, 'L') +
    "\n"
    "\n"
    "[Other]\n"
    "Key=other\n"
    "[iniinfo]\n"
    "Late=second section of the same name\n";

// One lookup and its result. The expected text is a std::string because one case builds it at run
// time.
struct ReadCase {
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
};

TEST(ProfileRead, ValuesAsTheProfileCallsGiveThem) {
    test::TempDir dir;
    CProfileFile ini(dir.file("Root.ini"), kFiles);
    WriteFileText(ini.Path(), kIni);
    // Quotes go only as a matching pair. An empty value is returned as empty, and the default is
    // used when the key or section is missing, with its trailing blanks cut. Values end at 255
    // characters, so 55 of the 300 are lost. A section that appears again is searched too, which
    // is how "Late" is found.
    const ReadCase cases[] = {
        {"IniInfo", "SupportModelSID", "", "C0DE, C0DF"},
        {"INIINFO", "supportmodelsid", "", "C0DE, C0DF"},
        {"IniInfo", "Skin", "", "<Path>/skin/Skin.ini"},
        {"IniInfo", "Single", "", "x"},
        {"IniInfo", "Half", "", "\"open"},
        {"IniInfo", "Empty", "def", ""},
        {"IniInfo", "Missing", "def  ", "def"},
        {"Nowhere", "Key", "d", "d"},
        {"IniInfo", "Long", "", std::string(255, 'L')},
        {"IniInfo", "Late", "", "second section of the same name"},
        {"IniInfo", "orphan", "none", "none"},
        {"Other", "Key", "", "other"},
        {" IniInfo ", " Single ", "", "x"},  // names are trimmed on reads as on writes
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
    // A missing file acts like a missing key and gives the default.
    EXPECT_EQ(CProfileFile(dir.file("missing.ini"), kFiles).ReadString("A", "B", "dflt"), "dflt");
}

TEST(ProfileRead, Integers) {
    test::TempDir dir;
    CProfileFile ini(dir.file("Root.ini"), kFiles);
    WriteFileText(ini.Path(), kIni);
    // Digits are read up to the first other character: "-42abc" gives -42 and "0x10" gives 0. Text
    // without a number gives 0, while an empty value gives the default, as a missing key does.
    const std::tuple<const char*, int, int> cases[] = {
        {"Number", 5, -42}, {"Plus", 5, 17}, {"NotANumber", 5, 0},
        {"Hex", 5, 0},      {"Empty", 5, 5}, {"Missing", 5, 5},
    };
    for (auto [key, def, expected] : cases)
        EXPECT_EQ(ini.ReadInt("IniInfo", key, def), expected) << key;
}

TEST(ProfileRead, ExpandsVariables) {
    test::TestMachine m;
    m.os.moduleFileName = "/opt/k/kestrone";
    CProfileFile ini(m.dir.file("Root.ini"), &m.files);
    WriteFileText(ini.Path(), kIni);
    // The variable stands for the folder of the program file, /opt/k here, and the quotes are gone
    // as in a plain read.
    EXPECT_EQ(ini.ReadExpanded(CSystemVariables(&m.os), "IniInfo", "Skin"), "/opt/k/skin/Skin.ini");
}

// One edit with the file before and after it. A null "before" means there is no file, a null value
// deletes the key, and a null key along with it deletes the section.
struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST(ProfileWrite, EditsKeepEveryOtherLine) {
    // A replaced line is written anew as name=value, so blanks round the sign go, but the name
    // keeps its stored spelling. A new key goes above the blank line that ends its section.
    // Deleting a section takes out each one of that name, [A] and [a] alike. New and empty files
    // get CRLF; in others the existing breaks stay.
    const WriteCase cases[] = {
        {"replace in place keeps the stored name", "; c\n[Log]\nCount = 1\nOther=2\n", "log",
         "COUNT", "7", "; c\n[Log]\nCount=7\nOther=2\n"},
        {"new key after the last line of its section", "[A]\nx=1\n\n[B]\ny=2\n", "a", "z", "3",
         "[A]\nx=1\nz=3\n\n[B]\ny=2\n"},
        {"new section at the end, no blank line", "[A]\nx=1\n", "B", "k", "v",
         "[A]\nx=1\n[B]\nk=v\n"},
        {"into a missing file, in CRLF", nullptr, "Log", "Count", "0", "[Log]\r\nCount=0\r\n"},
        {"into an empty file, in CRLF", "", "Log", "Count", "0", "[Log]\r\nCount=0\r\n"},
        {"delete the last key keeps the section", "[A]\r\nx=1\r\n", "A", "x", nullptr, "[A]\r\n"},
        {"delete a key", "[A]\nx=1\n;keep\ny=2\n", "A", "x", nullptr, "[A]\n;keep\ny=2\n"},
        {"delete a section", "; top\n[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n", "A", nullptr, nullptr,
         "; top\n[B]\ny=2\n"},
        {"delete of a missing key changes nothing", "[A]\nx=1\n", "A", "q", nullptr, "[A]\nx=1\n"},
        {"line endings of the file are kept", "[A]\r\nx=1\r\n", "A", "y", "2",
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"file without a final line break", "[A]\nx=1", "A", "x", "2", "[A]\nx=2\n"},
        {"each line keeps its own break", "[A]\r\nx=1\n;c\r\n", "A", "y", "2",
         "[A]\r\nx=1\n;c\r\ny=2\r\n"},
    };
    // Each case has a folder of its own, so no file is left over from the case before.
    for (const auto& c : cases) {
        test::TempDir dir;
        CProfileFile ini(dir.file("t.ini"), kFiles);
        if (c.before) WriteFileText(ini.Path(), c.before);
        EXPECT_EQ(ini.WriteString(c.section, c.key, c.value), 1) << c.name;
        EXPECT_EQ(ReadFileText(ini.Path()), c.after) << c.name;
    }
}

TEST(ProfileWrite, AFileThatCannotBeReadIsNeverRewritten) {
    test::TempDir dir;
    // A folder stands where the file is: it exists, but reading it fails.
    std::filesystem::create_directory(dir.file("t.ini"));
    CProfileFile ini(dir.file("t.ini"), kFiles);
    // The call returns 1 here too, so the result does not tell whether the value was stored.
    EXPECT_EQ(ini.WriteString("Log", "LogItem", "1"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("t.ini")));
    // The one entry is the folder itself: no temporary file was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ProfileWrite, DeletingFromAMissingFileLeavesAnEmptyFile) {
    // Null deletes the whole section and "k" a single key. The cast gives both list items the same
    // type, which the loop needs.
    for (const char* key : {static_cast<const char*>(nullptr), "k"}) {
        test::TempDir dir;
        CProfileFile ini(dir.file("none.ini"), kFiles);
        EXPECT_EQ(ini.WriteString("A", key, nullptr), 1);
        ASSERT_TRUE(std::filesystem::exists(ini.Path()));
        EXPECT_EQ(ReadFileText(ini.Path()), "");
    }
}

TEST(ProfileWrite, WriteReadRoundTrip) {
    test::TempDir dir;
    CProfileFile ini(dir.file("Error.log"), kFiles);
    ini.WriteString("Log", "Count", "1");
    ini.WriteString("ErrorRecord", "1", "2026/12/15 10:00:00 Temp 95 C");
    // The second write of Count has to replace the first across the section added in between, not
    // add another line.
    ini.WriteString("Log", "Count", "2");
    EXPECT_EQ(ini.ReadInt("Log", "Count", 0), 2);
    EXPECT_EQ(ini.ReadString("ErrorRecord", "1"), "2026/12/15 10:00:00 Temp 95 C");
}

TEST(ProfileWrite, ReplacesTheFileWholeNeverInPlace) {
    test::TestMachine m;  // with the machine's file port, which also flushes to the disk
    // Kept apart from the machine's own folder so that the count of entries at the end sees just
    // this file.
    test::TempDir dir;
    CProfileFile ini(dir.file("t.ini"), &m.files);
    const std::string old = "[A]\nx=1\n; a comment that must survive\n";
    WriteFileText(ini.Path(), old);
    // A reader that opened the file before the write still sees the whole old file: the
    // new one was written beside it and renamed over, so no one sees a torn file.
    std::ifstream before(ini.Path(), std::ios::binary);
    ini.WriteString("A", "x", "2");
    std::stringstream seen;
    // Nothing was taken from the stream before the write, so its text is fetched here, after the
    // replacement.
    seen << before.rdbuf();
    EXPECT_EQ(seen.str(), old);
    EXPECT_EQ(ReadFileText(ini.Path()), "[A]\nx=2\n; a comment that must survive\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
              1);  // no leftovers
}

}  // namespace
}  // namespace kestrone

namespace kestrone {
namespace {

// Renaming a new file over the path would by itself turn the link into a plain file and give the
// target a new mode. The link therefore has to be followed first and the old mode carried over.
TEST(ProfileWrite, ReplacementKeepsTheModeAndFollowsLinks) {
    test::TestMachine m;
    namespace fs = std::filesystem;
    const std::string real = m.dir.file("real.ini"), link = m.dir.file("link.ini");
    test::WriteFileText(real, "[A]\nx=1\n");
    // Mode 0640, which differs from the usual 0644 and 0600, so that a mode not carried over would
    // show.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);
    CProfileFile(link, &m.files).WriteString("A", "x", "2");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFileText(real), "[A]\nx=2\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace kestrone
