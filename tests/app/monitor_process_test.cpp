// kestrone-monitor as a user runs it, from a copy of the program folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/store/sqlite_store.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

namespace fs = std::filesystem;

// Deletes one saved setting, starts the program, stops it with SIGTERM and expects the setting to
// be back in the store.
TEST(MonitorProcess, SigtermSavesTheSettingsAndEndsCleanly) {
    test::TempDir dir;
    const std::string built = KESTRONE_TEST_PROGRAM_DIR;
    for (const char* f : {"kestrone-monitor", "libnvgpio.so", "Root.ini", "Torvel.ini"})
        fs::copy(built + "/" + f, dir.file(f));
    fs::copy(built + "/sim", dir.file("sim"), fs::copy_options::recursive);
    const std::string key = std::string("Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID + "\\save\\Temp1";
    {
        // The inner scope releases this store before the program starts on the same database.
        std::string error;
        auto store = SqliteStore::Open(dir.file("sim/registry.db"), SqliteStore::Mode::OpenExisting, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->DeleteValue(HKEY_LOCAL_MACHINE, key, "LoLimit"));
    }

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // execl returns only when it fails; the child then leaves with 127, which the exit status
        // check reports, and _exit keeps it from running on as a second test process.
        const std::string program = dir.file("kestrone-monitor");
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // Waiting for the first line means the signal comes after the program has started its output.
    // If it dies early, the read hits end of file and the loop ends.
    std::string first;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') first += c;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);

    EXPECT_NE(first.find("Video Card Normal"), std::string::npos) << first;
    // A program that did not handle SIGTERM would be killed by it, and WIFEXITED would be false.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of stopping cleanly";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string error;
    auto store = SqliteStore::Open(dir.file("sim/registry.db"), SqliteStore::Mode::OpenExisting, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(store->GetValue(HKEY_LOCAL_MACHINE, key, "LoLimit")) << "settings were not saved";
}

}  // namespace
}  // namespace kestrone
