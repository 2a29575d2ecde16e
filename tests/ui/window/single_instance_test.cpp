// One window per user: the lock, the probe and the stale lock of a killed copy; callers that
// are not ours, and a running copy slow to answer.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QThread>

#include "common/unix_local_channel.h"
#include "support/temp_dir.h"
#include "window/kestrone_app.h"

namespace kestrone {
namespace {

// The running copy, answering probes on a thread of its own so the test can block on them.
// With `busyMs`, its loop is held up that long after it starts listening, as a loaded desktop
// holds up the window's.
class RunningCopy : public QThread {
public:
    explicit RunningCopy(QString folder, int busyMs = 0)
        : folder_(std::move(folder)), busyMs_(busyMs) {}
    std::atomic<int> activations{0};
    std::atomic<bool> listening{false};
    std::atomic<bool> locked{false};
    // As the window starts: the lock, `listenAfterMs` later the socket, then `busyMs` of
    // start-up before there is a window to bring forward.
    int listenAfterMs = 0;
    bool windowAfterStartUp = false;

    bool StartLocking() {
        start();
        while (!locked && isRunning()) QThread::msleep(5);
        return locked;
    }

    // Started and listening, or a failed test.
    bool StartListening() {
        start();
        while (!listening && isRunning()) QThread::msleep(5);
        return listening;
    }
    void Stop() {
        quit();
        wait();
    }
    bool WaitForActivations(int n) {
        for (int i = 0; i < 1000 && activations < n; ++i) QThread::msleep(5);
        return activations == n;
    }

protected:
    void run() override {
        UnixLocalChannel channel;
        SingleInstance first(channel, folder_);
        if (!first.Acquire()) return;
        locked = true;
        QThread::msleep(listenAfterMs);
        const auto activate = [this] { ++activations; };
        if (!first.Listen(windowAfterStartUp ? std::function<void()>() : activate)) return;
        listening = true;
        QThread::msleep(busyMs_);
        if (windowAfterStartUp) {
            // Calls made during start-up are heard before the window exists.
            QCoreApplication::processEvents();
            QThread::msleep(50);
            QCoreApplication::processEvents();
            first.SetOnActivate(activate);
        }
        exec();
    }

private:
    QString folder_;
    int busyMs_;
};

TEST(SingleInstance, ASecondStartFindsTheFirstAndAsksForItsWindow) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    RunningCopy first(folder);
    ASSERT_TRUE(first.StartListening());

    UnixLocalChannel channel;
    SingleInstance second(channel, folder);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.ActivateRunning(2000));
    EXPECT_TRUE(first.WaitForActivations(1));

    first.Stop();
    // The socket goes with the copy that listened on it.
    EXPECT_FALSE(QFile::exists(second.SocketPath()));
}

TEST(SingleInstance, NoAnswerWhenNothingListens) {
    test::TempDir dir;
    UnixLocalChannel channel;
    SingleInstance lone(channel, QString::fromStdString(dir.path()));
    EXPECT_FALSE(lone.ActivateRunning(200));
}

// True when the running copy hangs up on `end` within a generous bound.
bool HungUp(ILocalChannel& channel, int end) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        pollfd watch{end, POLLIN, 0};
        // What was said before the hang-up is read and dropped: a caller that asked many
        // times may have more answers waiting than one read takes.
        std::string heard;
        if (::poll(&watch, 1, 100) > 0 &&
            channel.Receive(end, &heard, 1 << 16) == ILocalChannel::Read::kClosed)
            return true;
    }
    return false;
}

// A socket file with nobody behind it, as a killed copy leaves one.
void LeaveDeadSocket(const std::string& path) {
    UnixLocalChannel channel;
    std::string error;
    channel.Close(channel.Listen(path, &error));
}

// A copy that runs and listens, and a second start beside it that calls its socket.
class CallsToARunningCopy : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(first.StartListening()); }

    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    RunningCopy first{folder};
    UnixLocalChannel channel;
    SingleInstance second{channel, folder};
    const std::string socket = QFile::encodeName(second.SocketPath()).toStdString();
};

// Callers that are not ours cannot keep a second start from the window: each is hung up on,
// at once or when its time is up, and a real call made while they hang on is answered.
TEST_F(CallsToARunningCopy, CallersThatAreNotOursAreHungUpOn) {
    struct Case {
        const char* name;
        std::string says;
    };
    const Case cases[] = {
        {"another program's words", "HELLO\n"},
        {"a line too long", std::string(300, 'x')},
        {"asks again and again, never reading",
         [] {
             std::string probes;
             while (probes.size() < 64 * 1024) probes += "UWM_ARE_YOU_ME\n";
             return probes;
         }()},
        {"nothing at all", ""},
        {"half a probe, then nothing", "UWM_ARE"},
        {"the answer without the question", SingleInstance::Token().toStdString() + "\n"},
    };
    std::vector<int> ends;
    for (const Case& c : cases) {
        ends.push_back(channel.Connect(socket, 1000));
        ASSERT_GE(ends.back(), 0) << c.name;
        for (size_t sent = 0; sent < c.says.size(); sent += 1024)
            channel.Send(ends.back(), c.says.substr(sent, 1024));
    }
    EXPECT_TRUE(second.ActivateRunning());
    EXPECT_TRUE(first.WaitForActivations(1));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(HungUp(channel, ends[i])) << cases[i].name;
        channel.Close(ends[i]);
    }
    EXPECT_EQ(first.activations, 1);
    first.Stop();
}

// More silent calls than the running copy hears at once: the oldest make room, so a real
// call after them is still answered.
TEST_F(CallsToARunningCopy, AFloodOfSilentCallsDoesNotKeepARealOneOut) {
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) silent.push_back(channel.Connect(socket, 1000));
    EXPECT_TRUE(second.ActivateRunning());
    EXPECT_TRUE(first.WaitForActivations(1));
    for (int end : silent) channel.Close(end);
    first.Stop();
}

// A second start waits for a running copy that is slow to answer, and gives up on one that
// listens but never answers and on a socket nobody is behind.
TEST(SingleInstance, ASecondStartWaitsForASlowAnswerAndNoLonger) {
    enum class Running { kCopy, kListenerOnly, kDeadSocket };
    struct Case {
        const char* name;
        Running running;
        int busyMs;
        int waitMs;
        bool answered;
    };
    const Case cases[] = {
        {"answers at once", Running::kCopy, 0, SingleInstance::kCallMs, true},
        {"busy for a second first", Running::kCopy, 1000, SingleInstance::kCallMs, true},
        {"listens but never answers", Running::kListenerOnly, 0, 300, false},
        {"a socket left by a killed copy", Running::kDeadSocket, 0, 300, false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const QString folder = QString::fromStdString(dir.path());
        UnixLocalChannel channel;
        SingleInstance second(channel, folder);
        const std::string socket = QFile::encodeName(second.SocketPath()).toStdString();
        RunningCopy first(folder, c.busyMs);
        int listening = -1;
        std::string error;
        if (c.running == Running::kCopy) {
            ASSERT_TRUE(first.StartListening()) << c.name;
        }
        if (c.running == Running::kListenerOnly) {
            listening = channel.Listen(socket, &error);
            ASSERT_GE(listening, 0) << c.name << ": " << error;
        }
        if (c.running == Running::kDeadSocket) LeaveDeadSocket(socket);

        EXPECT_EQ(second.ActivateRunning(c.waitMs), c.answered) << c.name;
        if (c.running == Running::kCopy) {
            EXPECT_TRUE(first.WaitForActivations(1)) << c.name;
            first.Stop();
        }
        channel.Close(listening);
    }
}

// A second start made while the first is still starting is neither refused nor lost: it
// waits for the socket and for the answer, and the window comes once there is one.
TEST(SingleInstance, ASecondStartDuringTheFirstsStartUpIsAnsweredLater) {
    struct Case {
        const char* name;
        int listenAfterMs;
        int busyMs;
    };
    const Case cases[] = {
        {"locked, not yet listening", 500, 0},
        {"listening, still starting", 0, 1500},
        {"both", 300, 1500},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const QString folder = QString::fromStdString(dir.path());
        RunningCopy first(folder, c.busyMs);
        first.listenAfterMs = c.listenAfterMs;
        first.windowAfterStartUp = true;
        ASSERT_TRUE(first.StartLocking()) << c.name;

        UnixLocalChannel channel;
        SingleInstance second(channel, folder);
        EXPECT_FALSE(second.Acquire()) << c.name;
        QString why;
        EXPECT_TRUE(second.ActivateRunning(SingleInstance::kStartWaitMs, &why))
            << c.name << ": " << why.toStdString();
        EXPECT_TRUE(first.WaitForActivations(1)) << c.name;
        first.Stop();
    }
}

// What lies in the socket's place is named, by the copy that cannot listen there and by a
// second start that finds nobody.
TEST(SingleInstance, AFolderInTheSocketsPlaceIsNamed) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    UnixLocalChannel channel;
    SingleInstance first(channel, folder);
    ASSERT_TRUE(first.Acquire());
    ASSERT_TRUE(QDir().mkdir(first.SocketPath()));
    QString why;
    EXPECT_FALSE(first.Listen({}, &why));
    EXPECT_TRUE(why.contains(first.SocketPath()) && why.contains(QStringLiteral("folder")))
        << why.toStdString();

    SingleInstance second(channel, folder);
    EXPECT_FALSE(second.Acquire());
    why.clear();
    EXPECT_FALSE(second.ActivateRunning(300, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("folder"))) << why.toStdString();
}

// The socket a killed copy left is replaced by the next copy's, which answers.
TEST(SingleInstance, ASocketLeftByAKilledCopyIsReplaced) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    UnixLocalChannel channel;
    SingleInstance second(channel, folder);
    LeaveDeadSocket(QFile::encodeName(second.SocketPath()).toStdString());
    RunningCopy next(folder);
    ASSERT_TRUE(next.StartListening());
    EXPECT_TRUE(second.ActivateRunning());
    EXPECT_TRUE(next.WaitForActivations(1));
    next.Stop();
}

TEST(SingleInstance, ALockLeftByAKilledCopyDoesNotBlock) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    UnixLocalChannel channel;
    // A process id that no longer runs, written the way the lock file keeps it.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    SingleInstance probe(channel, folder);
    QFile lock(probe.LockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(gone) + '\n' + QCoreApplication::applicationName().toUtf8() +
               '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();

    SingleInstance next(channel, folder);
    EXPECT_TRUE(next.Acquire());
}

// A lock another copy holds means "already running"; a lock that cannot be made at all is a
// fault with its reason, not a silent "already running".
TEST(SingleInstance, AHeldLockIsToldFromALockThatCannotBeMade) {
    test::TempDir dir;
    UnixLocalChannel channel;
    const QString folder = QString::fromStdString(dir.path());
    SingleInstance holder(channel, folder);
    ASSERT_TRUE(holder.Acquire());
    SingleInstance second(channel, folder);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.Failure().isEmpty());

    test::TempDir other;
    const QString otherFolder = QString::fromStdString(other.path());
    SingleInstance blocked(channel, otherFolder);
    ASSERT_TRUE(QDir().mkpath(blocked.LockPath()));
    EXPECT_FALSE(blocked.Acquire());
    EXPECT_TRUE(blocked.Failure().contains("folder")) << blocked.Failure().toStdString();

    SingleInstance nowhere(channel, otherFolder + "/missing");
    EXPECT_FALSE(nowhere.Acquire());
    EXPECT_TRUE(nowhere.Failure().contains("no such folder")) << nowhere.Failure().toStdString();
}

// Without XDG_RUNTIME_DIR the fallback in the shared temporary folder is used only when it
// is this user's own and closed to others; one someone else prepared is refused.
TEST(SingleInstance, TheFallbackFolderMustBeTheUsersOwn) {
    test::TempDir tmp;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldTmp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.path()));
    const std::string mine = tmp.file("kestrone-" + std::to_string(::getuid()));
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* fault;  // empty: usable
    };
    const Case cases[] = {
        {"made afresh", [] {}, ""},
        {"ours and closed", [&] { ::mkdir(mine.c_str(), 0700); }, ""},
        {"open to others", [&] { ::mkdir(mine.c_str(), 0777), ::chmod(mine.c_str(), 0777); },
         "open to other users"},
        {"a link to a folder",
         [&] {
             ::mkdir(tmp.file("elsewhere").c_str(), 0700);
             ::symlink(tmp.file("elsewhere").c_str(), mine.c_str());
         },
         "not a folder"},
        {"someone else's",
         [&] {
             ::mkdir(mine.c_str(), 0700);
             if (::getuid() == 0) [[maybe_unused]]
                 int r = ::chown(mine.c_str(), 65534, 65534);
         },
         ::getuid() == 0 ? "another user" : ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(mine);
        c.prepare();
        QString why;
        const QString folder = UserRuntimeFolder(&why);
        if (*c.fault) {
            EXPECT_TRUE(folder.isEmpty()) << c.name;
            EXPECT_TRUE(why.contains(c.fault)) << c.name << ": " << why.toStdString();
        } else {
            EXPECT_EQ(folder.toStdString(), mine) << c.name << ": " << why.toStdString();
            struct stat st {};
            ASSERT_EQ(::lstat(mine.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
        }
    }
    std::filesystem::remove_all(mine);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

}  // namespace
}  // namespace kestrone
