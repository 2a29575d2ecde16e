// One window per user: the lock, the probe and the stale lock of a killed copy.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QThread>

#include "app/kestrone_app.h"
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

}  // namespace
}  // namespace kestrone
