/*
 * Runs a one-thread SMTP server whose constructor returns with the port already listening. Serve
 * accepts connections and hands them one at a time to Session, which answers commands line by line
 * and stores finished messages under the mutex, where the test's thread reads or awaits them. A
 * pipe wakes both loops when the destructor wants them to end.
 */
#include "support/smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kestrone::test {

SmtpSink::SmtpSink(Mode mode) : mode_(mode) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0 || ::pipe(wake_) != 0)
        throw std::runtime_error("SMTP sink cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because Serve uses the listening socket and the pipe from its first poll.
    thread_ = std::thread([this] { Serve(); });
}

SmtpSink::~SmtpSink() {
    stop_ = true;
    // The byte is never read, so the pipe stays readable and ends the poll in Session as well as
    // the one in Serve. The descriptors may be closed only after the join, while no thread polls
    // them.
    char c = 0;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::vector<SmtpSink::Message> SmtpSink::messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

// Returns at once when enough messages are already there; more than `count` also satisfies it.
bool SmtpSink::WaitForMessages(size_t count, int maxWaitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                             [&] { return messages_.size() >= count; });
}

void SmtpSink::Serve() {
    std::vector<int> held;  // connections left hanging until the end
    while (!stop_) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0) continue;
        if (fds[1].revents) break;
        int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) continue;
        ++connections_;
        if (mode_ == Mode::Hang) {
            // Keeping the descriptor open leaves the client connected but without a greeting, so
            // it runs into its own timeout.
            held.push_back(fd);
            continue;
        }
        Session(fd);
        ::close(fd);
    }
    for (int fd : held) ::close(fd);
}

void SmtpSink::Session(int fd) {
    auto send = [fd](const std::string& s) { (void)!::write(fd, s.data(), s.size()); };
    if (mode_ == Mode::Refuse) {
        send("554 127.0.0.1 no mail service here\r\n");
        return;
    }
    send("220 127.0.0.1 ESMTP test sink\r\n");
    std::string buffer;
    Message current;
    bool inData = false;
    while (!stop_) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Five seconds of silence end the session, so an idle client cannot keep the next one
        // waiting for good.
        if (::poll(fds, 2, 5000) <= 0 || fds[1].revents) return;
        char chunk[4096];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<size_t>(n));
        size_t eol;
        // One read may bring several lines or part of one; an unfinished line stays in the buffer
        // for the next read.
        while ((eol = buffer.find("\r\n")) != std::string::npos) {
            std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 2);
            if (inData) {
                if (line == ".") {
                    inData = false;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        // Stored before the 250 goes out, so a client that has its answer can
                        // count on messages() holding the mail.
                        messages_.push_back(current);
                    }
                    arrived_.notify_all();
                    current = Message{};
                    send("250 2.0.0 queued\r\n");
                } else {
                    // The sender doubles a leading dot so that a text line cannot pass for the end
                    // mark: "..x" is kept as ".x".
                    current.data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
                }
                continue;
            }
            std::string verb = line.substr(0, 4);
            for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (verb == "EHLO") {
                send("250-127.0.0.1 greets you\r\n250 8BITMIME\r\n");
            } else if (verb == "HELO") {
                send("250 127.0.0.1\r\n");
            } else if (verb == "MAIL") {
                // Keeps what follows the colon, angle brackets included: "MAIL FROM:<x>" gives
                // "<x>". Without a colon, npos + 1 wraps to 0 and the whole line is kept.
                current.from = line.substr(line.find(':') + 1);
                send("250 2.1.0 ok\r\n");
            } else if (verb == "RCPT") {
                current.to.push_back(line.substr(line.find(':') + 1));
                send("250 2.1.5 ok\r\n");
            } else if (verb == "DATA") {
                inData = true;
                send("354 go ahead\r\n");
            } else if (verb == "QUIT") {
                send("221 2.0.0 bye\r\n");
                return;
            } else if (verb == "NOOP" || verb == "RSET") {
                send("250 ok\r\n");
            } else {
                send("502 5.5.2 not implemented\r\n");
            }
        }
    }
}

}  // namespace kestrone::test
