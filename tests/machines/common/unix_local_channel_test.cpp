// The local channel over a Unix-domain socket: what it replaces, whom it lets in, and that no
// call waits longer than it is told.
#include "common/unix_local_channel.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "support/temp_dir.h"

namespace kestrone {
namespace {

bool Readable(int end, int ms) {
    pollfd watch{end, POLLIN, 0};
    return ::poll(&watch, 1, ms) > 0;
}

// Whatever a copy that no longer runs, or a mistake, left at the socket's name: the running
// copy's socket replaces it, closed to others, and carries a call; a folder there is a fault
// that names the path.
TEST(UnixLocalChannel, WhatIsLeftAtTheNameIsReplaced) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> leave;
        bool listens;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, true},
        {"a socket nobody is behind",
         [](const std::string& path) {
             UnixLocalChannel dead;
             std::string error;
             dead.Close(dead.Listen(path, &error));
         },
         true},
        {"a plain file", [](const std::string& path) { test::WriteFileText(path, "x"); }, true},
        {"a folder", [](const std::string& path) { ::mkdir(path.c_str(), 0700); }, false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("Dravo Kestrone.socket");
        c.leave(path);
        UnixLocalChannel channel;
        std::string error;
        const int listening = channel.Listen(path, &error);
        if (!c.listens) {
            EXPECT_LT(listening, 0) << c.name;
            EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
            continue;
        }
        ASSERT_GE(listening, 0) << c.name << ": " << error;
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISSOCK(st.st_mode)) << c.name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;

        const int caller = channel.Connect(path, 1000);
        ASSERT_GE(caller, 0) << c.name;
        ASSERT_TRUE(Readable(listening, 5000)) << c.name;
        const int callee = channel.Accept(listening);
        ASSERT_GE(callee, 0) << c.name;
        EXPECT_EQ(channel.Accept(listening), -1) << c.name << ": nobody else called";
        ASSERT_TRUE(channel.Send(caller, "hello\n")) << c.name;
        std::string line;
        EXPECT_TRUE(channel.ReceiveLine(callee, &line, 64, 5000)) << c.name;
        EXPECT_EQ(line, "hello") << c.name;
        for (int end : {caller, callee, listening}) channel.Close(end);
    }
}

// Waiting for a line ends with the line, or with no line when the other end is silent, hangs
// up first or sends more than a line may hold.
TEST(UnixLocalChannel, ALineIsWaitedForNoLongerThanTold) {
    struct Case {
        const char* name;
        std::string sent;
        bool hangUp;
        bool got;
        const char* line;
    };
    const Case cases[] = {
        {"a line", "ANSWER\n", false, true, "ANSWER"},
        {"a line and more", "ANSWER\nrest", false, true, "ANSWER"},
        {"a line, then a hang-up", "ANSWER\n", true, true, "ANSWER"},
        {"silence", "", false, false, ""},
        {"half a line, then silence", "ANS", false, false, ""},
        {"half a line, then a hang-up", "ANS", true, false, ""},
        {"a line too long", std::string(300, 'x') + "\n", false, false, ""},
    };
    for (const Case& c : cases) {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        UnixLocalChannel channel;
        if (!c.sent.empty()) {
            ASSERT_TRUE(channel.Send(ends[0], c.sent)) << c.name;
        }
        if (c.hangUp) channel.Close(ends[0]);
        std::string line;
        EXPECT_EQ(channel.ReceiveLine(ends[1], &line, 256, 200), c.got) << c.name;
        if (c.got) {
            EXPECT_EQ(line, c.line) << c.name;
        }
        if (!c.hangUp) channel.Close(ends[0]);
        channel.Close(ends[1]);
    }
}

// A send to an end that does not read fails once its queue is full, instead of waiting.
TEST(UnixLocalChannel, ASendNeverWaitsForAReader) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    UnixLocalChannel channel;
    const std::string answer = "UWM_ARE_YOU_ME:0123abcd\n";
    int sent = 0;
    while (sent < 1000000 && channel.Send(ends[0], answer)) ++sent;
    EXPECT_LT(sent, 1000000);
    channel.Close(ends[1]);
    EXPECT_FALSE(channel.Send(ends[0], answer)) << "nobody at the other end";
    channel.Close(ends[0]);
}

// A call to nothing fails at once; a call to a listener whose queue is full is made again
// until the listener takes one off the queue.
TEST(UnixLocalChannel, ABusyListenerIsCalledAgain) {
    test::TempDir dir;
    const std::string path = dir.file("Dravo Kestrone.socket");
    UnixLocalChannel channel;
    EXPECT_EQ(channel.Connect(path, 200), -1);

    std::string error;
    const int listening = channel.Listen(path, &error);
    ASSERT_GE(listening, 0) << error;
    std::vector<int> queued;
    for (int end; queued.size() < 256 && (end = channel.Connect(path, 0)) >= 0;)
        queued.push_back(end);
    ASSERT_LT(queued.size(), 256u) << "the queue never filled";
    std::thread taker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        channel.Close(channel.Accept(listening));
    });
    const int late = channel.Connect(path, 5000);
    taker.join();
    EXPECT_GE(late, 0);
    channel.Close(late);
    for (int end : queued) channel.Close(end);
    channel.Close(listening);
}

// Another user gets no hearing and no call, even where the file's rights would let them in
// (only the superuser can play the other user here).
TEST(UnixLocalChannel, AnotherUserIsNeitherHeardNorCalled) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* name;
        bool theyListen;  // else they call us
    };
    for (const Case c : {Case{"they call", false}, Case{"they listen", true}}) {
        test::TempDir dir;
        ::chmod(dir.path().c_str(), 0777);
        const std::string path = dir.file("Dravo Kestrone.socket");
        UnixLocalChannel channel;
        std::string error;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        int listening = -1;
        if (!c.theyListen) {
            listening = channel.Listen(path, &error);
            ASSERT_GE(listening, 0) << error;
            ::chmod(path.c_str(), 0666);
        }
        const pid_t them = ::fork();
        if (them == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(2);
            int end = -1;
            if (c.theyListen) {
                end = channel.Listen(path, &error);
            } else {
                // A plain call: theirs need not check who listens.
                end = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
                if (::connect(end, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
                    _exit(3);
            }
            [[maybe_unused]] ssize_t n = ::write(ready[1], "r", 1);
            if (c.theyListen) {
                ::pause();  // until killed
                _exit(0);
            }
            char byte;
            _exit(Readable(end, 5000) && ::read(end, &byte, 1) == 0 ? 0 : 4);  // 0: hung up on
        }
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << c.name;
        if (c.theyListen) {
            EXPECT_EQ(channel.Connect(path, 200), -1) << c.name;
            ::kill(them, SIGKILL);
            ::waitpid(them, nullptr, 0);
        } else {
            ASSERT_TRUE(Readable(listening, 5000)) << c.name;
            const int heard = channel.Accept(listening);
            EXPECT_EQ(heard, -1) << c.name;
            channel.Close(heard);
            int status = -1;
            ::waitpid(them, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": " << status;
            channel.Close(listening);
        }
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

}  // namespace
}  // namespace kestrone
