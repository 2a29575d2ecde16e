#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrone::test {

// A small SMTP server on 127.0.0.1 for tests: it speaks the real protocol and keeps what
// it received. It can also refuse every connection or accept and never answer.
class SmtpSink {
public:
    enum class Mode { Accept, Refuse, Hang };

    explicit SmtpSink(Mode mode = Mode::Accept);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int port() const { return port_; }

    struct Message {
        std::string from;
        std::vector<std::string> to;
        std::string data;  // as received, dot-unstuffed, CRLF line ends
    };
    std::vector<Message> messages();
    int connections() const { return connections_; }
    // Waits (bounded) until `count` messages have arrived; false when they did not.
    bool WaitForMessages(size_t count, int maxWaitMs = 10000);

private:
    void Serve();
    void Session(int fd);

    Mode mode_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Message> messages_;
    std::thread thread_;
};

}  // namespace kestrone::test
