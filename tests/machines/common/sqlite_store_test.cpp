/*
 * Exercises the SQLite-backed registry store through real files in temporary folders. The first
 * tests cover naming, order, key paths and transactions on one connection. The later ones bring in
 * what a file on disk meets: a second connection, another process, damage, locks, missing
 * permissions and a full disk. They look at the returned result and often at the error text too,
 * which has to tell the user which file is concerned and why. Refused files are compared with
 * their earlier bytes where a failed open might have changed them.
 */
#include "common/store/sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/full_disk.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

using test::TempDir;

// Also opens a store that is already there, so later tests use it for a second connection to the
// same file. The connection lives as long as the returned pointer: a call whose result is not kept
// creates the file and closes it at once.
std::unique_ptr<SqliteStore> OpenNew(const std::string& file) {
    std::string error;
    auto s = SqliteStore::Open(file, SqliteStore::Mode::CreateIfMissing, &error);
    EXPECT_TRUE(s) << error;
    return s;
}

// Stores exactly the bytes of the string, without adding a terminator, even for REG_SZ. Data with
// zero bytes inside must come as a std::string built with its length.
bool Set(IRegistryStore& s, std::string_view path, std::string_view name, const std::string& data,
         uint32_t type = REG_SZ) {
    return s.SetValue(HKEY_LOCAL_MACHINE, path, name, type,
                      reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::string Get(IRegistryStore& s, std::string_view path, std::string_view name) {
    auto v = s.GetValue(HKEY_LOCAL_MACHINE, path, name);
    return v ? std::string(v->data.begin(), v->data.end()) : "<none>";
}

TEST(SqliteStore, NamesCompareWithoutCaseAndKeepTheirSpelling) {
    TempDir dir;
    auto s = OpenNew(dir.file("r.db"));
    ASSERT_TRUE(Set(*s, "Software\\Dravo", "EMail", "a"));
    ASSERT_TRUE(Set(*s, "SOFTWARE\\dravo", "EMAIL", "b"));  // same value
    EXPECT_EQ(Get(*s, "software\\DRAVO", "email"), "b");
    auto first = s->EnumValue(HKEY_LOCAL_MACHINE, "Software\\Dravo", 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first, "EMail");  // first spelling kept
    // Nothing at index 1 shows that the second spelling replaced the data of the first value and
    // did not add another.
    EXPECT_FALSE(s->EnumValue(HKEY_LOCAL_MACHINE, "Software\\Dravo", 1));
    EXPECT_EQ(s->EnumSubKey(HKEY_LOCAL_MACHINE, "", 0), "Software");
    // Only ASCII letters fold; other bytes compare as they are.
    ASSERT_TRUE(Set(*s, "K\xC4", "v", "1"));
    // C4 and E4 are the upper and lower case of one letter in Latin-1. They stay different here,
    // while the 'k' before them still matches 'K'.
    EXPECT_FALSE(s->KeyExists(HKEY_LOCAL_MACHINE, "k\xE4"));
    EXPECT_TRUE(s->KeyExists(HKEY_LOCAL_MACHINE, "k\xC4"));
}

TEST(SqliteStore, DefaultValueRawBytesAndValueOrder) {
    TempDir dir;
    auto s = OpenNew(dir.file("r.db"));
    ASSERT_TRUE(Set(*s, "K", "", "unnamed"));
    ASSERT_TRUE(Set(*s, "K", "z", std::string("no terminator")));
    ASSERT_TRUE(Set(*s, "K", "a", std::string("\0\x01\xFF", 3), REG_BINARY));
    ASSERT_TRUE(Set(*s, "K", "empty", "", REG_BINARY));
    // Names the value "z" from above, so it changes that value's data. In the list below it still
    // comes second and is still spelled "z".
    ASSERT_TRUE(Set(*s, "K", "Z", "rewritten"));  // keeps its place
    EXPECT_EQ(Get(*s, "K", ""), "unnamed");
    EXPECT_EQ(Get(*s, "K", "a"), std::string("\0\x01\xFF", 3));
    auto empty = s->GetValue(HKEY_LOCAL_MACHINE, "K", "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->data.empty());
    std::vector<std::string> order;
    // EnumValue returns nothing past the last index, which ends the loop. The indexes therefore
    // have to run from 0 without gaps.
    for (uint32_t i = 0; auto v = s->EnumValue(HKEY_LOCAL_MACHINE, "K", i); ++i)
        order.push_back(v->first);
    // The order is that of first writing, not of the alphabet, where "a" would come before "z".
    EXPECT_EQ(order, (std::vector<std::string>{"", "z", "a", "empty"}));
}

TEST(SqliteStore, KeyPathsAndDeletion) {
    TempDir dir;
    auto s = OpenNew(dir.file("r.db"));
    ASSERT_TRUE(Set(*s, "A\\B\\C", "v", "1"));
    ASSERT_TRUE(Set(*s, "A\\BB", "v", "2"));
    // The character '[' is 0x5B, directly before the backslash at 0x5C. This name therefore sorts
    // right beside those below A\B, where a deletion by range with a bound one too low would catch
    // it.
    ASSERT_TRUE(Set(*s, "A\\B[", "v", "3"));
    EXPECT_TRUE(s->KeyExists(HKEY_LOCAL_MACHINE, "a\\b\\"));  // a trailing separator is fine
    // A leading separator and a doubled one both make an empty part, and 256 characters are one
    // more than a key name may have.
    for (const std::string& bad :
         {std::string("\\A"), std::string("A\\\\B"), std::string(256, 'k')})
        EXPECT_FALSE(Set(*s, bad, "v", "x")) << bad;
    EXPECT_TRUE(s->KeyExists(HKEY_LOCAL_MACHINE, ""));  // the root itself
    // One K and 511 more make 512 levels, the deepest path accepted. The next level is refused.
    std::string deep = "K";
    for (int i = 1; i < 512; ++i) deep += "\\K";
    EXPECT_TRUE(Set(*s, deep, "v", "512 levels"));
    EXPECT_FALSE(Set(*s, deep + "\\K", "v", "one too many"));

    ASSERT_TRUE(s->DeleteKey(HKEY_LOCAL_MACHINE, "a\\b"));
    EXPECT_FALSE(s->KeyExists(HKEY_LOCAL_MACHINE, "A\\B\\C"));
    EXPECT_FALSE(s->KeyExists(HKEY_LOCAL_MACHINE, "A\\B"));
    EXPECT_EQ(Get(*s, "A\\BB", "v"), "2");  // siblings that share a prefix stay
    EXPECT_EQ(Get(*s, "A\\B[", "v"), "3");
    // The key went with the first deletion, so a second one reports failure. The root itself
    // cannot be deleted.
    EXPECT_FALSE(s->DeleteKey(HKEY_LOCAL_MACHINE, "A\\B"));
    EXPECT_FALSE(s->DeleteKey(HKEY_LOCAL_MACHINE, ""));
    // A still exists under HKEY_LOCAL_MACHINE because its other subkeys remain, but the roots do
    // not share their keys.
    EXPECT_FALSE(s->KeyExists(HKEY_CURRENT_USER, "A"));
}

TEST(SqliteStore, TransactionIsAllOrNothing) {
    TempDir dir;
    auto s = OpenNew(dir.file("r.db"));
    Set(*s, "K", "keep", "1");
    // Returning false undoes both changes: the added value is gone again and the deleted one is
    // back.
    EXPECT_FALSE(s->Transaction([](IRegistryStore& t) {
        Set(t, "K", "new", "2");
        t.DeleteValue(HKEY_LOCAL_MACHINE, "K", "keep");
        return false;
    }));
    EXPECT_EQ(Get(*s, "K", "keep"), "1");
    EXPECT_EQ(Get(*s, "K", "new"), "<none>");
    // A failing operation inside spoils the whole transaction.
    EXPECT_FALSE(s->Transaction([](IRegistryStore& t) {
        // The callback ignores the result of the bad call and returns true, yet the transaction
        // must fail. The store has to remember the failure itself, or a careless caller would
        // commit half its work.
        Set(t, "K", "new", "2");
        Set(t, "\\bad", "v", "x");
        return true;
    }));
    EXPECT_EQ(Get(*s, "K", "new"), "<none>");
    EXPECT_TRUE(s->Transaction([](IRegistryStore& t) { return Set(t, "K", "new", "2"); }));
    EXPECT_EQ(Get(*s, "K", "new"), "2");
}

TEST(SqliteStore, SurvivesReopening) {
    TempDir dir;
    {
        // The inner block closes the first connection. OpenExisting then cannot make a fresh
        // store, so the value can only come from the file.
        auto s = OpenNew(dir.file("r.db"));
        Set(*s, "Software\\X", "V", "kept");
    }
    std::string error;
    auto s = SqliteStore::Open(dir.file("r.db"), SqliteStore::Mode::OpenExisting, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(Get(*s, "SOFTWARE\\x", "v"), "kept");
}

TEST(SqliteStore, AnotherProcessWritesBetweenTwoCalls) {
    TempDir dir;
    const std::string file = dir.file("r.db");
    auto s = OpenNew(file);
    Set(*s, "Software\\X", "V", "mine");
    ASSERT_EQ(Get(*s, "Software\\X", "V"), "mine");
    const std::string reg = test::ProgramPath("kestrone-reg");
    // The single quotes keep the shell from treating the backslashes as escapes. With && the exit
    // status is 0 only if both writes succeeded.
    std::string cmd = "'" + reg + "' --store '" + file +
                      "' set 'HKLM\\Software\\X' V REG_SZ theirs && '" + reg + "' --store '" +
                      file + "' set 'HKLM\\Software\\X\\Child' W REG_DWORD 5";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The open connection must see the other process's change at once, so it may not answer from
    // an older read. The tool stores the terminator, which makes 7 bytes for "theirs".
    EXPECT_EQ(Get(*s, "Software\\X", "V"), std::string("theirs\0", 7));
    EXPECT_EQ(s->EnumSubKey(HKEY_LOCAL_MACHINE, "Software\\X", 0), "Child");
    ASSERT_TRUE(Set(*s, "Software\\X\\Child", "Mine", "1"));
    // The same in the other direction: the tool's exit status tells whether it found the value
    // this connection has just written.
    cmd = "'" + reg + "' --store '" + file + "' query 'HKLM\\Software\\X\\Child' Mine >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(SqliteStore, BadFilesAreReportedByNameAndLeftAlone) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;  // empty: do not create
        SqliteStore::Mode mode;
        const char* fault;
    };
    // The length 16 takes in the zero byte that ends the SQLite signature. The file passes for a
    // database by its first bytes, but what follows is no valid header.
    std::string sqliteHeaderThenJunk =
        std::string("SQLite format 3\0", 16) + std::string(4000, '\x5a');
    // The empty fault of junk.db is found in any text, so for that case only the file name in the
    // message is checked.
    const Case cases[] = {
        {"missing.db", "", SqliteStore::Mode::OpenExisting, "no such file"},
        {"text.db", "this is not a database at all, just some text that is long enough\n",
         SqliteStore::Mode::CreateIfMissing, "not a database"},
        {"junk.db", sqliteHeaderThenJunk, SqliteStore::Mode::OpenExisting, ""},
    };
    for (const auto& c : cases) {
        std::string file = dir.file(c.name);
        if (!c.content.empty()) test::WriteFileText(file, c.content);
        std::string error;
        auto s = SqliteStore::Open(file, c.mode, &error);
        EXPECT_FALSE(s) << c.name;
        EXPECT_NE(error.find(file), std::string::npos) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        if (!c.content.empty()) {
            EXPECT_EQ(test::ReadFileText(file), c.content) << c.name;
        }
    }

    // Another SQLite database is not a store either.
    std::string other = dir.file("other.db");
    sqlite3* db = nullptr;
    sqlite3_open(other.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Taken after the close, so that the bytes include whatever SQLite wrote while closing.
    const std::string otherBytes = test::ReadFileText(other);
    std::string error;
    EXPECT_FALSE(SqliteStore::Open(other, SqliteStore::Mode::CreateIfMissing, &error));
    EXPECT_NE(error.find("not a Kestrone system store"), std::string::npos) << error;
    EXPECT_EQ(test::ReadFileText(other), otherBytes);  // not even switched to another journal

    // A folder where the file should be.
    std::filesystem::create_directory(dir.file("folder.db"));
    EXPECT_FALSE(
        SqliteStore::Open(dir.file("folder.db"), SqliteStore::Mode::CreateIfMissing, &error));
    EXPECT_NE(error.find("folder.db"), std::string::npos) << error;
}

TEST(SqliteStore, DamageInsideTheFileIsFoundAtOpenAndCalledSo) {
    // Pages of the format record and of the keys: either is damage, not a foreign file.
    for (size_t from : {4096u, 8192u}) {
        TempDir dir;
        const std::string file = dir.file("r.db");
        {
            auto s = OpenNew(file);
            // 300 values of 100 bytes are about 30,000 bytes of data, which takes the file well
            // past the overwritten range. The store is closed before the file is read and changed.
            for (int i = 0; i < 300; ++i)
                Set(*s, "Software\\K" + std::to_string(i), "V", std::string(100, 'x'));
        }
        std::string bytes = test::ReadFileText(file);
        ASSERT_GT(bytes.size(), 16384u);
        for (size_t i = from; i < from + 4096; ++i) bytes[i] = '\x7f';
        test::WriteFileText(file, bytes);
        std::string error;
        auto s = SqliteStore::Open(file, SqliteStore::Mode::OpenExisting, &error);
        EXPECT_FALSE(s);
        EXPECT_NE(error.find(file), std::string::npos) << error;
        EXPECT_NE(error.find("damaged"), std::string::npos) << from << ": " << error;
        // A damaged store is left exactly as found, so that whatever can still be recovered from
        // it is not lost by trying to open it.
        EXPECT_EQ(test::ReadFileText(file), bytes);
    }
}

TEST(SqliteStore, ALockedStoreFailsTheCallWithoutHarm) {
    TempDir dir;
    const std::string file = dir.file("r.db");
    auto s = OpenNew(file);
    Set(*s, "K", "V", "before");
    std::string error;
    auto other = SqliteStore::Open(file, SqliteStore::Mode::OpenExisting, &error, 0);
    ASSERT_TRUE(other) << error;
    // The other connection holds the write lock while this one tries to write.
    other->Transaction([&](IRegistryStore& t) {
        Set(t, "K", "V", "other");
        EXPECT_FALSE(Set(*s, "K", "V", "mine"));
        EXPECT_NE(s->LastError().find(file), std::string::npos);
        return true;
    });
    EXPECT_EQ(Get(*s, "K", "V"), "other");
    // The failed write leaves the connection usable: once the other transaction has ended, the
    // same call succeeds and the old error text is gone.
    EXPECT_TRUE(Set(*s, "K", "V", "mine"));
    EXPECT_TRUE(s->LastError().empty());
}

TEST(SqliteStore, StoresThatCannotBeWrittenAreSaidAtOpen) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string folder = dir.file("f");
    fs::create_directory(folder);
    const std::string file = folder + "/r.db";
    // The temporary store is closed at the end of this statement, so no connection is open when
    // the modes change.
    Set(*OpenNew(file), "K", "V", "kept");

    struct Case {
        const char* name;
        fs::perms fileMode, folderMode;
        const char* fault;
    };
    const fs::perms ro = fs::perms::owner_read, rx = fs::perms::owner_read | fs::perms::owner_exec;
    // A writable file is not enough, because SQLite creates its journal files beside the database.
    // With read and execute only, the folder can be searched but takes no new files.
    const Case cases[] = {
        {"read-only file", ro, fs::perms::owner_all, "cannot be written"},
        {"read-only folder", ro | fs::perms::owner_write, rx, "its folder"},
    };
    for (const auto& c : cases) {
        fs::permissions(file, c.fileMode);
        fs::permissions(folder, c.folderMode);
        std::string error;
        EXPECT_FALSE(SqliteStore::Open(file, SqliteStore::Mode::OpenExisting, &error)) << c.name;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(file), std::string::npos) << error;
        auto reader = SqliteStore::Open(file, SqliteStore::Mode::ReadOnly, &error);
        ASSERT_TRUE(reader) << c.name << ": " << error;
        EXPECT_EQ(Get(*reader, "K", "V"), "kept") << c.name;
        EXPECT_FALSE(Set(*reader, "K", "V", "changed")) << c.name;
        // The reader is closed before the modes are mended, so the writer below starts without
        // another connection of this test on the file.
        reader.reset();
        // Once the mode is mended, the store takes changes again.
        fs::permissions(folder, fs::perms::owner_all);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        auto writer = SqliteStore::Open(file, SqliteStore::Mode::OpenExisting, &error);
        ASSERT_TRUE(writer) << c.name << ": " << error;
        EXPECT_TRUE(Set(*writer, "K", "V", "kept")) << c.name;
    }
}

TEST(SqliteStore, AnEmptyFileIsNeverTakenForANewStore) {
    TempDir dir;
    const std::string file = dir.file("r.db");
    // SQLite itself takes a file of zero bytes for a new, empty database. The store has to notice
    // this before SQLite does, or a store cut to nothing would quietly come back without its
    // contents.
    test::WriteFileText(file, "");
    for (auto mode : {SqliteStore::Mode::CreateIfMissing, SqliteStore::Mode::OpenExisting,
                      SqliteStore::Mode::ReadOnly}) {
        std::string error;
        EXPECT_FALSE(SqliteStore::Open(file, mode, &error));
        EXPECT_NE(error.find("empty"), std::string::npos) << error;
    }
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    // One entry means the file alone: the refused opens left no journal or other helper file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SqliteStore, AStoreLockedByAnotherProgramIsSaidAtOpen) {
    TempDir dir;
    const std::string file = dir.file("r.db");
    auto holder = OpenNew(file);
    // The callback writes nothing, yet the store counts as locked. A transaction therefore takes
    // the write lock when it begins, not at its first change.
    holder->Transaction([&](IRegistryStore&) {
        std::string error;
        EXPECT_FALSE(SqliteStore::Open(file, SqliteStore::Mode::OpenExisting, &error, 50));
        EXPECT_NE(error.find("locked by another program"), std::string::npos) << error;
        // Reading is not held up by a writer.
        EXPECT_TRUE(SqliteStore::Open(file, SqliteStore::Mode::ReadOnly, &error, 50)) << error;
        return true;
    });
}

TEST(SqliteStore, WritersAtFullSpeedLoseNothing) {
    TempDir dir;
    const std::string file = dir.file("r.db");
    // Creates the file before the threads start, since they open it with OpenExisting.
    OpenNew(file);
    constexpr int kWriters = 3, kWrites = 300;
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < kWriters; ++w) {
        // The thread number is captured by value because the loop goes on changing w while the
        // threads run. Each thread opens its own connection, so the writers meet at the file and
        // not at a shared object.
        writers.emplace_back([&, w] {
            std::string error;
            auto s = SqliteStore::Open(file, SqliteStore::Mode::OpenExisting, &error);
            if (!s) {
                // A writer that cannot open the store counts its 300 writes as failed, so the
                // total shows the loss.
                failed += kWrites;
                return;
            }
            for (int i = 0; i < kWrites; ++i)
                if (!Set(*s, "W" + std::to_string(w), "V" + std::to_string(i), "x")) ++failed;
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failed, 0);
    auto s = OpenNew(file);
    std::vector<std::pair<std::string, RegValue>> values;
    for (int w = 0; w < kWriters; ++w) {
        // Each writer had its own key and 300 different names, so no write could hide another. A
        // count below 300 means a write was reported as done but is not there.
        ASSERT_TRUE(s->ListValues(HKEY_LOCAL_MACHINE, "W" + std::to_string(w), &values));
        EXPECT_EQ(values.size(), static_cast<size_t>(kWrites));
    }
}

TEST(SqliteStore, AChangeThatCannotBeSavedIsReportedOnce) {
    TempDir dir;
    const std::string file = dir.file("r.db");
    OpenNew(file);
    std::string error;
    auto s = SqliteStore::Open(file, SqliteStore::Mode::OpenExisting, &error, 50);
    ASSERT_TRUE(s) << error;
    std::vector<std::string> reports;
    s->SetFailureReport([&](const std::string& text) { reports.push_back(text); });
    auto holder = OpenNew(file);
    // Makes three writes that fail in a row while the holder has the lock. They form one run of
    // failures and should give one report between them.
    auto lockedWrites = [&] {
        holder->Transaction([&](IRegistryStore&) {
            for (int i = 0; i < 3; ++i) EXPECT_FALSE(Set(*s, "K", "V", "lost"));
            return true;
        });
    };
    lockedWrites();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(file), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("not saved"), std::string::npos) << reports[0];
    // The successful save ends the run. Without it the next three failures would add no report,
    // and the count would stay at 1.
    EXPECT_TRUE(Set(*s, "K", "V", "saved"));
    lockedWrites();
    EXPECT_EQ(reports.size(), 2u);  // a new run of failures after a save is said again
    // A caller's own mistake is no storage failure.
    EXPECT_FALSE(Set(*s, "A\\\\B", "V", "x"));
    EXPECT_EQ(reports.size(), 2u);
}

// Where only writing fails, the store is read as it lies, says why, and takes changes again
// once it can: a full disk, a store another program keeps locked, a file made read-only.
TEST(SqliteStore, AStoreThatCannotBeWrittenIsWatchedReadOnly) {
    test::FullDisk::Install();
    TempDir dir;
    const std::string file = dir.file("r.db");
    {
        auto s = OpenNew(file);
        ASSERT_TRUE(Set(*s, "K", "V", "stored"));
    }
    sqlite3* holder = nullptr;
    // This plain SQLite connection stays open through the loop and stands for the other program.
    // It holds a lock only between the begin and end of the "locked" case.
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    // begin causes the trouble and end removes it again. The cause must appear in the error of the
    // refused open, in the read-only reason and in the error of a failed write.
    struct Trouble {
        const char* name;
        const char* cause;
        std::function<void()> begin, end;
    };
    // BEGIN IMMEDIATE takes the write lock without changing anything, and COMMIT gives it back, so
    // this case leaves the stored value alone.
    const Trouble troubles[] = {
        {"full disk", "is full: No space left on device", [] { test::FullDisk::Set(true); },
         [] { test::FullDisk::Set(false); }},
        {"locked", "locked by another program",
         [&] { ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", 0, 0, 0), SQLITE_OK); },
         [&] { sqlite3_exec(holder, "COMMIT", 0, 0, 0); }},
        {"read-only file", "cannot be written",
         [&] { std::filesystem::permissions(file, std::filesystem::perms::owner_read); },
         [&] {
             std::filesystem::permissions(
                 file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
         }},
    };
    // What the store should hold when a round begins. Each round ends by saving its own name, so
    // the values read run "stored", "full disk", "locked".
    std::string last = "stored";
    for (const Trouble& t : troubles) {
        t.begin();
        std::string error;
        EXPECT_FALSE(SqliteStore::Open(file, SqliteStore::Mode::OpenExisting, &error, 50));
        EXPECT_NE(error.find(t.cause), std::string::npos) << t.name << ": " << error;
        // Under the same trouble the ordinary open has just refused the file. This one succeeds,
        // but must say through ReadOnlyReason why it cannot write.
        auto s = SqliteStore::OpenForWatching(file, SqliteStore::Mode::OpenExisting, &error, 50);
        ASSERT_TRUE(s) << t.name << ": " << error;
        EXPECT_NE(s->ReadOnlyReason().find(t.cause), std::string::npos) << s->ReadOnlyReason();
        const auto stored = s->GetValue(HKEY_LOCAL_MACHINE, "K", "V");
        ASSERT_TRUE(stored) << t.name << ": " << s->LastError();
        EXPECT_EQ(std::string(stored->data.begin(), stored->data.end()), last);
        std::vector<std::string> reports;
        s->SetFailureReport([&](const std::string& text) { reports.push_back(text); });
        EXPECT_FALSE(Set(*s, "K", "V", t.name));
        EXPECT_NE(s->LastError().find(t.cause), std::string::npos) << s->LastError();
        ASSERT_EQ(reports.size(), 1u) << t.name;
        EXPECT_NE(reports[0].find("not saved"), std::string::npos) << reports[0];

        t.end();
        // The same object is used without reopening: the write itself must find out that the
        // trouble is over and clear the read-only reason.
        EXPECT_TRUE(Set(*s, "K", "V", t.name)) << t.name << ": " << s->LastError();
        EXPECT_EQ(s->ReadOnlyReason(), "") << t.name;
        // The store is closed and the file read through a new connection, which shows that the
        // change reached the file and was not merely remembered by the object.
        s.reset();
        auto reader = SqliteStore::Open(file, SqliteStore::Mode::ReadOnly, &error);
        ASSERT_TRUE(reader) << error;
        const auto saved = reader->GetValue(HKEY_LOCAL_MACHINE, "K", "V");
        ASSERT_TRUE(saved) << t.name;
        EXPECT_EQ(std::string(saved->data.begin(), saved->data.end()), t.name);
        last = t.name;
    }
    sqlite3_close(holder);
    // What cannot be read either is no store to watch.
    std::string error;
    EXPECT_FALSE(
        SqliteStore::OpenForWatching(dir.file("none.db"), SqliteStore::Mode::OpenExisting, &error));
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
}

TEST(SqliteStore, KeyPathsThatCannotBeAreExplained) {
    TempDir dir;
    auto s = OpenNew(dir.file("r.db"));
    std::string deep;
    // Only the first part goes without a separator, so this gives 600 valid names and the depth is
    // the one thing wrong with the path.
    for (int i = 0; i < 600; ++i) deep += (i ? "\\k" : "k");
    const std::pair<std::string, const char*> cases[] = {
        {deep, "more than 512 keys deep"},
        {"A\\\\B", "empty name"},
        {"\\A", "empty name"},
        {std::string(300, 'n'), "longer than 255"},
    };
    for (const auto& [path, cause] : cases) {
        EXPECT_FALSE(Set(*s, path, "V", "x"));
        EXPECT_NE(s->LastError().find(cause), std::string::npos) << s->LastError();
        // "not an error" is SQLite's own text for a call that succeeded. A path refused by the
        // store's rules is no SQLite failure, so asking SQLite for the reason would give the user
        // this useless message.
        EXPECT_EQ(s->LastError().find("not an error"), std::string::npos) << s->LastError();
    }
}

}  // namespace
}  // namespace kestrone
