// One window per user: the lock, the probe and the stale lock of a killed copy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QThread>

#include "window/kestrone_app.h"
#include "support/temp_dir.h"

namespace kestrone {
namespace {

// The running copy, answering probes on a thread of its own so the test can block on them.
class RunningCopy : public QThread {
public:
    explicit RunningCopy(QString folder) : folder_(std::move(folder)) {}
    std::atomic<int> activations{0};
    std::atomic<bool> listening{false};

protected:
    void run() override {
        SingleInstance first(folder_);
        if (!first.Acquire() || !first.Listen([this] { ++activations; })) return;
        listening = true;
        exec();
    }

private:
    QString folder_;
};

TEST(SingleInstance, ASecondStartFindsTheFirstAndAsksForItsWindow) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    RunningCopy first(folder);
    first.start();
    while (!first.listening && first.isRunning()) QThread::msleep(5);
    ASSERT_TRUE(first.listening);

    SingleInstance second(folder);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.ActivateRunning(2000));
    for (int i = 0; i < 400 && first.activations == 0; ++i) QThread::msleep(5);
    EXPECT_EQ(first.activations, 1);

    first.quit();
    first.wait();
}

TEST(SingleInstance, NoAnswerWhenNothingListens) {
    test::TempDir dir;
    SingleInstance lone(QString::fromStdString(dir.path()));
    EXPECT_FALSE(lone.ActivateRunning(200));
}

TEST(SingleInstance, ALockLeftByAKilledCopyDoesNotBlock) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    // A process id that no longer runs, written the way the lock file keeps it.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    SingleInstance probe(folder);
    QFile lock(probe.LockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(gone) + '\n' + QCoreApplication::applicationName().toUtf8() +
               '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();

    SingleInstance next(folder);
    EXPECT_TRUE(next.Acquire());
}

// A lock another copy holds means "already running"; a lock that cannot be made at all is a
// fault with its reason, not a silent "already running".
TEST(SingleInstance, AHeldLockIsToldFromALockThatCannotBeMade) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    SingleInstance holder(folder);
    ASSERT_TRUE(holder.Acquire());
    SingleInstance second(folder);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.Failure().isEmpty());

    test::TempDir other;
    const QString otherFolder = QString::fromStdString(other.path());
    SingleInstance blocked(otherFolder);
    ASSERT_TRUE(QDir().mkpath(blocked.LockPath()));
    EXPECT_FALSE(blocked.Acquire());
    EXPECT_TRUE(blocked.Failure().contains("folder")) << blocked.Failure().toStdString();

    SingleInstance nowhere(otherFolder + "/missing");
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
