/*
 * Talks to a server on the loopback address over plain sockets and picks the replies apart by
 * hand, so a test sees the exact bytes. One-shot requests go through HttpExchange, which reads
 * until the server closes; HttpConnection keeps its socket and finds the end of a reply by
 * Content-Length, holding surplus bytes in unread_ for the next Get. Failures come back as status
 * 0 rather than as exceptions. The last two functions find a free port and run promtool over
 * scraped text.
 */
#include "support/scrape.h"

#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrone::test {

namespace {

// Returns a connected socket that the caller must close, or -1. With `from` the socket is bound
// first, its port left 0 so that the system picks one; this lets the server see a different client
// address.
int Connect(int port, const std::string& from = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    if (!from.empty() && (::inet_pton(AF_INET, from.c_str(), &own.sin_addr) != 1 ||
                          ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0)) {
        ::close(fd);
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

HttpReply HttpExchange(int port, const std::string& request) {
    HttpReply reply;
    const int fd = Connect(port);
    if (fd < 0) return reply;
    for (size_t done = 0; done < request.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole test program.
        const ssize_t n = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may refuse before the request is complete
        done += static_cast<size_t>(n);
    }
    std::string all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Short waits bring the loop back to the deadline check even when the server stays silent.
        if (::poll(&p, 1, 200) != 1) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        all.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t end = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return reply;
    // "HTTP/1.1 " is 9 characters long, so the number starts at offset 9: "HTTP/1.1 200 OK" gives
    // 200.
    reply.status = std::atoi(all.c_str() + 9);
    reply.headers = all.substr(0, end);
    reply.body = all.substr(end + 4);
    return reply;
}

HttpReply HttpGet(int port, const std::string& target, const std::string& method) {
    return HttpExchange(
        port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

HttpConnection::HttpConnection(int port, const std::string& from) : fd_(Connect(port, from)) {}

HttpConnection::~HttpConnection() {
    if (fd_ >= 0) ::close(fd_);
}

HttpReply HttpConnection::Get(const std::string& target) {
    HttpReply reply;
    if (fd_ < 0) return reply;
    if (!Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[16384];
    size_t end = std::string::npos, length = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // Looks at unread_ before polling, since the last read may already have brought this reply
        // whole. Once found, `end` is kept and the search is not repeated.
        if (end == std::string::npos && (end = unread_.find("\r\n\r\n")) != std::string::npos) {
            const size_t at = unread_.find("Content-Length: ");
            // A match behind the blank line belongs to the body or a later reply, not to these
            // headers.
            if (at == std::string::npos || at > end) return reply;
            length = std::strtoul(unread_.c_str() + at + 16, nullptr, 10);
        }
        // The 4 is the blank line's CR LF CR LF. With `end` at 80 and a length of 20, the reply is
        // whole at 104 bytes.
        if (end != std::string::npos && unread_.size() >= end + 4 + length) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 200) != 1) continue;
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return reply;
        unread_.append(buf, static_cast<size_t>(n));
    }
    if (end == std::string::npos || unread_.size() < end + 4 + length ||
        unread_.rfind("HTTP/1.", 0) != 0)
        return reply;
    reply.status = std::atoi(unread_.c_str() + 9);
    reply.headers = unread_.substr(0, end);
    reply.body = unread_.substr(end + 4, length);
    // Removes just this reply; whatever follows it opens the next one.
    unread_.erase(0, end + 4 + length);
    return reply;
}

bool HttpConnection::Send(const std::string& bytes) {
    return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                           static_cast<ssize_t>(bytes.size());
}

bool HttpConnection::ClosedByServer(int waitMs) {
    if (fd_ < 0) return true;
    pollfd p{fd_, POLLIN, 0};
    char c[4096];
    // Data still in flight comes before the end of the stream, so it is read and dropped here, and
    // a later Get will not see it. A receive error counts as closed too.
    while (::poll(&p, 1, waitMs) == 1) {
        const ssize_t n = ::recv(fd_, c, sizeof c, 0);
        if (n <= 0) return true;
    }
    return false;
}

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // Binding to port 0 makes the system choose a free port, and getsockname tells which. The
    // result stays 0 if either call fails.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

int PromtoolCheck(const std::string& text, std::string* report) {
    TempDir dir;
    const std::string input = dir.file("metrics.txt");
    WriteFileText(input, text);
    FILE* p = ::popen(("promtool check metrics < '" + input + "' 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[512];
    report->clear();
    while (std::fgets(buf, sizeof buf, p)) *report += buf;
    const int status = ::pclose(p);
    // A shell ended by a signal has no exit status, hence -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kestrone::test
