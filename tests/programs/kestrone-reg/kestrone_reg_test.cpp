// kestrone-reg as a user runs it: a separate process on a store file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "support/test_machine.h"

namespace kestrone {
namespace {

// Code is -1 when the shell could not be started or the process did not exit normally, so no
// expected code (0, 1 or 2) can match it by accident.
struct ToolRun {
    int code;
    std::string out;
};

// Runs the tool once through the shell. Each call is a new process, so state passes from one call
// to the next only through the store file. Callers put their own single quotes around arguments
// with backslashes or spaces, and the shell then passes them on unchanged. Because 2>&1 merges
// stderr into the output, tests can search it for error messages, and an exact comparison also
// shows that no message was printed.
ToolRun Reg(const std::string& store, const std::string& args) {
    std::string cmd =
        "'" + test::ProgramPath("kestrone-reg") + "' --store '" + store + "' " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The pipe has been read to its end by now, so the child cannot block on a full pipe. pclose
    // returns a wait status, from which the exit code must still be extracted.
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(KestroneReg, ImportExportQuerySetDelete) {
    test::TempDir dir;
    const std::string store = dir.file("r.db");
    const std::string settings = test::TestDataPath("reg/settings.reg");
    ASSERT_EQ(Reg(store, "import '" + settings + "'").code, 0);

    // With a value name, query prints just type and data: 0x5a is 5 * 16 + 10 = 90.
    ToolRun q = Reg(store, "query 'HKLM\\Software\\Dravo\\Ostrevan\\C0DE\\save\\Temp1' HiLimit");
    EXPECT_EQ(q.code, 0);
    EXPECT_EQ(q.out, "REG_DWORD\t0x5a (90)\n");

    EXPECT_EQ(Reg(store, "set 'HKCU\\Software\\New' Level REG_DWORD 0x10").code, 0);
    EXPECT_EQ(Reg(store, "set 'HKCU\\Software\\New' Raw REG_BINARY 'de ad'").code, 0);
    // Without a value name the key's values are listed, and the long root name reaches the key
    // that was written through HKCU.
    q = Reg(store, "query 'HKEY_CURRENT_USER\\Software\\New'");
    EXPECT_NE(q.out.find("Level                REG_DWORD    0x10 (16)"), std::string::npos)
        << q.out;
    // The bytes went in as 'de ad', and the listing shows them in upper case without the space.
    EXPECT_NE(q.out.find("DEAD"), std::string::npos) << q.out;

    // Export, wipe, import: the same text comes back.
    const std::string out = dir.file("all.reg");
    ASSERT_EQ(Reg(store, "export '" + out + "'").code, 0);
    const std::string before = test::ReadFileText(out);
    EXPECT_EQ(Reg(store, "delete 'HKCU\\Software\\New' Level").code, 0);
    EXPECT_EQ(Reg(store, "delete 'HKCU\\Software\\New'").code, 0);
    EXPECT_EQ(Reg(store, "delete 'HKLM\\Software'").code, 0);
    // Shows that the tree is really gone, so the final comparison cannot pass on leftover data.
    EXPECT_EQ(Reg(store, "query 'HKLM\\Software'").code, 1);
    ASSERT_EQ(Reg(store, "import '" + out + "'").code, 0);
    // A dash sends the export to standard output, where it must equal the text of the earlier
    // file.
    EXPECT_EQ(Reg(store, "export -").out, before);
}

TEST(KestroneReg, FaultsAreClearAndChangeNothing) {
    test::TempDir dir;
    const std::string store = dir.file("r.db");
    ASSERT_EQ(Reg(store, "import '" + test::TestDataPath("reg/settings.reg") + "'").code, 0);
    const std::string before = Reg(store, "export").out;

    test::WriteFileText(dir.file("bad.reg"),
                        "REGEDIT4\n[HKEY_CURRENT_USER\\Added]\n\"a\"=dword:1\n\"b\"=dword:nope\n");
    ToolRun r = Reg(store, "import '" + dir.file("bad.reg") + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("bad.reg:4:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing imported"), std::string::npos) << r.out;
    EXPECT_EQ(Reg(store, "export").out, before);

    // A missing or unknown command and the type REG_QWORD give 2; a bad key, a missing key or
    // unreadable data gives 1. The first number is refused because a REG_DWORD ends at 4294967295.
    const std::pair<const char*, int> misuse[] = {
        {"", 2},
        {"frobnicate", 2},
        {"query 'HKEY_NOWHERE\\x'", 1},
        {"query 'HKLM\\Missing'", 1},
        {"set 'HKCU\\A' v REG_DWORD 99999999999", 1},
        {"set 'HKCU\\A' v REG_QWORD 1", 2},
        {"set 'HKCU\\A' v REG_DWORD 0x", 1},
        {"set 'HKCU\\A' v REG_DWORD -1", 1},
        {"set 'HKCU\\A' v REG_BINARY -1", 1},
        {"set 'HKCU\\A' v REG_BINARY +f", 1},
        {"delete 'HKCU\\Missing'", 1},
    };
    for (auto [args, code] : misuse) EXPECT_EQ(Reg(store, args).code, code) << args;

    // Numbers are decimal unless written with 0x: a leading zero is not octal.
    EXPECT_EQ(Reg(store, "set 'HKCU\\A' v REG_DWORD 010").code, 0);
    // Read as octal, 010 would give 8 instead of 10, and 08 below would not be a number at all.
    EXPECT_EQ(Reg(store, "query 'HKCU\\A' v").out, "REG_DWORD\t0xa (10)\n");
    EXPECT_EQ(Reg(store, "set 'HKCU\\A' v REG_DWORD 08").code, 0);

    r = Reg(dir.file("absent.db"), "export");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("absent.db"), std::string::npos) << r.out;

    // Each refusal names its real cause.
    std::string deep = "HKCU";
    // 600 keys below the root, well past the limit of 512 named in the message.
    for (int i = 0; i < 600; ++i) deep += "\\k";
    // In the second row the four backslashes reach the tool as two, which leaves an empty name
    // between A and B. The line breaks stand inside single quotes, so the shell hands them over as
    // part of the argument.
    const std::pair<std::string, const char*> causes[] = {
        {"query '" + deep + "'", "more than 512 keys deep"},
        {"query 'HKCU\\A\\\\B'", "empty name"},
        {"query 'HKEY_NOWHERE\\x'", "must start with"},
        {"set 'HKCU\\A' 'two\nlines' REG_SZ x", "line break"},
        {"set 'HKCU\\A\nB' v REG_SZ x", "line break"},
    };
    for (const auto& [args, cause] : causes) {
        r = Reg(store, args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_NE(r.out.find(cause), std::string::npos) << args << ": " << r.out;
    }
}

TEST(KestroneReg, ImportsRefuseWhatTheyCannotHold) {
    test::TempDir dir;
    const std::string store = dir.file("r.db");
    // A file over the limit is refused by its size, before anything is read.
    const std::string huge = dir.file("huge.reg");
    test::WriteFileText(huge, "REGEDIT4\n");
    // 300u << 20 is 314572800 bytes. The valid header stays at the front, so size is the reason
    // left for refusing the file.
    std::filesystem::resize_file(huge, 300u << 20);  // sparse: costs no disk
    ToolRun r = Reg(store, "import '" + huge + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("larger than"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(store));

    // An existing empty file is never taken for a new store.
    test::WriteFileText(store, "");
    r = Reg(store, "import '" + test::TestDataPath("reg/settings.reg") + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("empty"), std::string::npos) << r.out;
    // The refused import must also leave the file as it was, still with no bytes.
    EXPECT_EQ(std::filesystem::file_size(store), 0u);
}

TEST(KestroneReg, ReadingNeedsNoWritePermission) {
    test::TempDir dir;
    const std::string folder = dir.file("ro");
    std::filesystem::create_directory(folder);
    const std::string store = folder + "/r.db";
    // The store has to be created, and its export taken, before the permissions are withdrawn.
    ASSERT_EQ(Reg(store, "import '" + test::TestDataPath("reg/settings.reg") + "'").code, 0);
    const std::string before = Reg(store, "export").out;
    namespace fs = std::filesystem;
    fs::permissions(store, fs::perms::owner_read);
    // Read and execute let the folder be listed and its files opened, but no entry can be created,
    // renamed or removed in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_EQ(Reg(store, "export").out, before);
    EXPECT_EQ(Reg(store, "query 'HKLM\\Software'").code, 0);
    ToolRun r = Reg(store, "set 'HKCU\\A' v REG_SZ x");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("cannot be written"), std::string::npos) << r.out;
    // The single entry is r.db itself, so neither the reads nor the refused set left another file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);  // nothing left beside it
    // Deleting the store needs write permission on its folder, so it is given back before the test
    // ends.
    fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace kestrone
