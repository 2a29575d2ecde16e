// One program per chip: the lock on the bus's device file refuses a second holder, whoever
// runs it, and names the first.
#include "host/bus_lock.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "common/store/sqlite_store.h"
#include "stand_ins.h"

namespace kestrone::test {
namespace {

// Another process holding the lock on `device`, as another program would, until destroyed.
class OtherHolder {
public:
    explicit OtherHolder(const std::string& device) {
        int ready[2], done[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(done), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            [[maybe_unused]] ssize_t w = ::write(ready[1], &ok, 1);
            char c;
            [[maybe_unused]] ssize_t r = ::read(done[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char ok = 'n';
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y');
        ::close(ready[0]);
    }
    ~OtherHolder() {
        ::close(done_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int done_ = -1;
};

std::string ThisUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? pw->pw_name : "uid " + std::to_string(::geteuid());
}

// The name the kernel gives this test program (at most 15 characters).
std::string ThisProgram() {
    return ReadFileText("/proc/self/comm").substr(0, ReadFileText("/proc/self/comm").find('\n'));
}

TEST(BusLock, ASecondHolderIsRefusedAndTheFirstNamed) {
    TempDir dir;
    const std::string device = dir.file("i2c-3");
    WriteFileText(device, "");
    {
        OtherHolder first(device);
        BusLock::Refusal refusal = BusLock::Refusal::kNone;
        std::string error;
        EXPECT_FALSE(BusLock::Acquire(device, &refusal, &error));
        EXPECT_EQ(refusal, BusLock::Refusal::kHeld);
        // The child is a copy of this program, so it has its name.
        EXPECT_EQ(error, "the card's monitor bus " + device + " is in use by " + ThisProgram() +
                             " (pid " + std::to_string(first.pid()) + ", user " + ThisUser() +
                             "): only one program may talk to the chip");
    }
    // Gone with its process.
    BusLock::Refusal refusal = BusLock::Refusal::kHeld;
    std::string error;
    auto lock = BusLock::Acquire(device, &refusal, &error);
    ASSERT_TRUE(lock) << error;
    EXPECT_EQ(refusal, BusLock::Refusal::kNone);
    // And this program's own lock keeps a second one of its own out, too.
    EXPECT_FALSE(BusLock::Acquire(device, &refusal, &error));
    EXPECT_EQ(refusal, BusLock::Refusal::kHeld);
    EXPECT_NE(error.find("(pid " + std::to_string(::getpid()) + ", user "), std::string::npos)
        << error;
}

TEST(BusLock, WithoutTheProcessTableTheHolderIsStillSaid) {
    TempDir dir;
    const std::string device = dir.file("i2c-3");
    WriteFileText(device, "");
    OtherHolder first(device);
    BusLock::Refusal refusal = BusLock::Refusal::kNone;
    std::string error;
    EXPECT_FALSE(BusLock::Acquire(device, &refusal, &error, dir.path()));
    EXPECT_EQ(error, "the card's monitor bus " + device +
                         " is in use by another program: only one program may talk to the chip");
}

TEST(BusLock, ADeviceThatCannotBeOpenedIsNoHolder) {
    BusLock::Refusal refusal = BusLock::Refusal::kNone;
    std::string error;
    EXPECT_FALSE(BusLock::Acquire("/nonexistent/i2c-3", &refusal, &error));
    EXPECT_EQ(refusal, BusLock::Refusal::kCannotOpen);
    EXPECT_NE(error.find("/nonexistent/i2c-3"), std::string::npos);
}

TEST(BusLock, TheStartOfASecondProgramOnTheChipIsRefused) {
    StandInComputer computer;
    computer.AddAdapter(3, {});
    std::string error;
    auto store = SqliteStore::Open(computer.dir.file("registry.db"),
                                   SqliteStore::Mode::CreateIfMissing, &error);
    ASSERT_TRUE(store) << error;
    HostCardState first;
    ASSERT_TRUE(PrepareHostCard(*store, "the store", computer.Places(), &first, &error)) << error;
    ASSERT_TRUE(first.busLock);

    // Another user's: a store of its own, the adapter remembered in its own file.
    auto other = SqliteStore::Open(computer.dir.file("other.db"),
                                   SqliteStore::Mode::CreateIfMissing, &error);
    HostCardState second;
    EXPECT_FALSE(PrepareHostCard(*other, "the other store", computer.Places(), &second, &error));
    EXPECT_NE(error.find("the card's monitor bus " + computer.Device(3) + " is in use by "),
              std::string::npos)
        << error;

    first.busLock.reset();
    EXPECT_TRUE(PrepareHostCard(*other, "the other store", computer.Places(), &second, &error))
        << error;
}

}  // namespace
}  // namespace kestrone::test
