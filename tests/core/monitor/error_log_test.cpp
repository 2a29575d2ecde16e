/*
 * Checks the error log, a text file in INI form that holds a counter, LogItem, and numbered
 * records, Status1 and up. The tests write through CErrorLog on a machine whose program file lies
 * in a temporary folder, then look at the result either as raw text or through CProfileFile.
 * Append takes its next number from the counter, so several tests first write a file with a
 * damaged or extreme one. The last tests put other things than a plain file at the log's path and
 * let two writers append at once.
 */
#include "monitor/error_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "config/profile_file.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    // The log's folder follows from the path of the program file, so this line places Error.log in
    // the temporary folder. It has to be set before a CErrorLog is made.
    ErrorLogTest() { m.os.moduleFileName = m.dir.file("kestrone"); }
    // Returns the raw text, so that section order and the CR LF line ends can be compared, which a
    // key lookup would not show.
    std::string Text() { return test::ReadFileText(m.dir.file("Error.log")); }
    test::TestMachine m;
};

TEST_F(ErrorLogTest, LivesBesideTheProgram) {
    EXPECT_EQ(CErrorLog(m.ports()).GetPath(), m.dir.file("Error.log"));
}

TEST_F(ErrorLogTest, AppendCreatesTheFileAndCountsFromOne) {
    CErrorLog log(m.ports());
    log.Append("2026/12/15, 10:00:00, Temp 95");
    EXPECT_EQ(Text(),
              "[Log]\r\nLogItem=1\r\n[ErrorRecord]\r\nStatus1=2026/12/15, 10:00:00, Temp 95\r\n");
    log.Append("second");
    CProfileFile f(log.GetPath(), &m.files);
    EXPECT_EQ(f.ReadInt("Log", "LogItem", -1), 2);
    EXPECT_EQ(f.ReadString("ErrorRecord", "Status2"), "second");
}

TEST_F(ErrorLogTest, ClearStartsAgainAtStatus1) {
    CErrorLog log(m.ports());
    log.Append("a");
    log.Append("b");
    log.Clear();
    // The records' section is gone as a whole and the counter is written as 0, not removed.
    EXPECT_EQ(Text(), "[Log]\r\nLogItem=0\r\n");
    log.Append("c");
    CProfileFile f(log.GetPath(), &m.files);
    EXPECT_EQ(f.ReadInt("Log", "LogItem", -1), 1);
    EXPECT_EQ(f.ReadString("ErrorRecord", "Status1"), "c");
    // The default "none" tells a missing key from one with an empty value.
    EXPECT_EQ(f.ReadString("ErrorRecord", "Status2", "none"), "none");
}

// A valid counter wins over the records present: with 7 and three records the next key is Status8,
// which leaves a gap. A counter that is no number falls back to the highest record, 3, and gives
// Status4.
TEST_F(ErrorLogTest, TheCounterDecidesTheNextKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"7", "Status8"},     // hand-edited: old records stay, the next is 8
        {"junk", "Status4"},  // not a number: after the highest record present
        {"", "Status4"},
    };
    for (auto [counter, key] : cases) {
        test::WriteFileText(m.dir.file("Error.log"),
                            std::string("[Log]\nLogItem=") + counter +
                                "\n[ErrorRecord]\nStatus1=one\nStatus2=two\nStatus3=three\n");
        CErrorLog(m.ports()).Append("new");
        CProfileFile f(m.dir.file("Error.log"), &m.files);
        EXPECT_EQ(f.ReadString("ErrorRecord", key), "new") << counter;
        EXPECT_EQ(f.ReadString("ErrorRecord", "Status3"), "three") << counter;  // old records stay
    }
}

// A counter that is not a number never overwrites a record.
TEST_F(ErrorLogTest, ACounterThatIsNotANumberContinuesAfterTheHighestRecord) {
    for (const char* counter : {"abc", "", "-", "x7"}) {
        // Status12 stands before Status3 and there are fewer than twelve records, so neither the
        // last line, nor the number of records, nor the order of the names as text gives the right
        // answer, 13. StatusX has no number and must not disturb the search.
        test::WriteFileText(m.dir.file("Error.log"),
                            std::string("[Log]\nLogItem=") + counter +
                                "\n[ErrorRecord]\nStatus1=one\nStatus12=twelve\nStatus3=three\n"
                                "StatusX=odd\n");
        CErrorLog log(m.ports());
        log.Append("new");
        CProfileFile f(m.dir.file("Error.log"), &m.files);
        EXPECT_EQ(f.ReadString("ErrorRecord", "Status1"), "one") << counter;
        EXPECT_EQ(f.ReadString("ErrorRecord", "Status13"), "new") << counter;
        EXPECT_EQ(f.ReadInt("Log", "LogItem", -1), 13) << counter;
        log.Append("next");
        // Read through the same CProfileFile that was made before this append, so it has to see
        // the file as it is now.
        EXPECT_EQ(f.ReadString("ErrorRecord", "Status14"), "next") << counter;
    }
    // Without a counter and without records the log starts at Status1, as a new file does.
    test::WriteFileText(m.dir.file("Error.log"), "[Log]\n");
    CErrorLog(m.ports()).Append("first");
    EXPECT_EQ(CProfileFile(m.dir.file("Error.log"), &m.files).ReadString("ErrorRecord", "Status1"),
              "first");
}

TEST_F(ErrorLogTest, AppendSaysWhetherTheRecordWasWritten) {
    CErrorLog log(m.ports());
    EXPECT_TRUE(log.Append("kept"));
    std::filesystem::remove(m.dir.file("Error.log"));
    // A folder of the same name makes writing impossible whatever the permissions are, and Append
    // must report that through its result.
    std::filesystem::create_directory(m.dir.file("Error.log"));  // a folder where the log goes
    EXPECT_FALSE(log.Append("lost"));
}

TEST_F(ErrorLogTest, RecordsAreWrittenAsGivenAndTheCounterWraps) {
    CErrorLog log(m.ports());
    log.Append("first line\nsecond line");  // not escaped: the file shows it as two lines
    // The line break inside the record stays a bare LF, while the line end that the log adds is CR
    // LF.
    EXPECT_NE(Text().find("Status1=first line\nsecond line\r\n"), std::string::npos) << Text();
    test::WriteFileText(m.dir.file("Error.log"), "[Log]\nLogItem=2147483647\n");
    log.Append("after the largest count");
    CProfileFile f(log.GetPath(), &m.files);
    // 2147483647 + 1 wraps to the smallest int. It is written as a subtraction because 2147483648
    // does not fit an int, so its negative would not be an int constant.
    EXPECT_EQ(f.ReadInt("Log", "LogItem", 0), -2147483647 - 1);
}

TEST_F(ErrorLogTest, OpenInViewerAsksTheShellForTheTextViewer) {
    CErrorLog log(m.ports());
    log.OpenInViewer();
    // The fake shell just records the request, so no viewer is started.
    ASSERT_EQ(m.shell.opens.size(), 1u);
    EXPECT_EQ(m.shell.opens[0].verb, "open");
    EXPECT_EQ(m.shell.opens[0].file, "notepad.exe");
    EXPECT_EQ(m.shell.opens[0].parameters, log.GetPath());
}

}  // namespace
}  // namespace kestrone

namespace kestrone {
namespace {

// What stands where the log goes may be anything: only a plain file that may be written is
// read and replaced; everything else is "cannot be written" and stays as it was.
TEST_F(ErrorLogTest, OnlyAWritablePlainFileIsTouched) {
    namespace fs = std::filesystem;
    const std::string log = m.dir.file("Error.log");
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> check;
    };
    // Each case has a step that puts something at the log's path and one that checks it
    // afterwards. Opening a pipe without a writer can block and reading /dev/zero does not end, so
    // the log has to look at the kind of file before it reads.
    const Case cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
         [&] { EXPECT_TRUE(fs::is_fifo(log)); }},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", log); },
         [&] { EXPECT_TRUE(fs::is_symlink(log)); }},
        {"a link to a device node", [&] { fs::create_symlink("/dev/null", log); },
         [&] { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
        {"a read-only file",
         [&] {
             test::WriteFileText(log, "[Log]\nLogItem=0\n");
             fs::permissions(
                 log, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         [&] { EXPECT_EQ(test::ReadFileText(log), "[Log]\nLogItem=0\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a symbolic link removes the link and not its target, so /dev/zero and /dev/null
        // are left alone by this and by the removal at the end of the loop.
        fs::remove(log);
        c.make();
        EXPECT_FALSE(CErrorLog(m.ports()).Append("record"));
        c.check();
        fs::remove(log);
    }
}

// Two writers on one log (two programs on one folder): every record is kept, each under its
// own number, and the counter ends at the last one.
TEST_F(ErrorLogTest, ConcurrentWritersKeepEveryRecord) {
    constexpr int kEach = 40;
    auto writer = [this](char who) {
        // Each thread has its own CErrorLog, as two programs would, so the writers share the file
        // and the machine's ports but no log object.
        CErrorLog log(m.ports());
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(log.Append(std::string(1, who) + std::to_string(i)));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    CProfileFile f(CErrorLog(m.ports()).GetPath(), &m.files);
    // 80 appends must leave the counter at 80. Two writers that read the same old counter would
    // end at a lower number.
    EXPECT_EQ(f.ReadInt("Log", "LogItem", -1), 2 * kEach);
    std::set<std::string> records;
    for (int n = 1; n <= 2 * kEach; ++n)
        records.insert(f.ReadString("ErrorRecord", "Status" + std::to_string(n)));
    // The texts a0 to a39 and b0 to b39 are all different. A record stored under two numbers would
    // appear once in the set and leave fewer than 80.
    EXPECT_EQ(records.size(), 2u * kEach);
}

}  // namespace
}  // namespace kestrone
