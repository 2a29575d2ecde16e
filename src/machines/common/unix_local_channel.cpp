#include "common/unix_local_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kestrone {

namespace {

// Callers queued before the running copy's loop takes them; more are refused at once.
constexpr int kBacklog = 8;

bool MakeAddress(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

bool SameUser(int end) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(end, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == ::geteuid();
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

int UnixLocalChannel::Listen(const std::string& path, std::string* error) {
    sockaddr_un address;
    if (!MakeAddress(path, &address)) {
        if (error) *error = path + ": the name is too long for a local socket";
        return -1;
    }
    const int end = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (end < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // The caller holds the single-instance lock, so a socket still there is one a copy that
    // no longer runs left behind.
    ::unlink(path.c_str());
    // Nobody can call before listen(), so closing the file between bind() and listen()
    // leaves no moment in which another user could get in.
    const char* step = nullptr;
    if (::bind(end, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        step = "bind";
    else if (::chmod(path.c_str(), 0600) != 0)
        step = "chmod";
    else if (::listen(end, kBacklog) != 0)
        step = "listen";
    if (step) {
        if (error) *error = path + ": " + step + ": " + std::strerror(errno);
        ::close(end);
        return -1;
    }
    return end;
}

int UnixLocalChannel::Accept(int listening) {
    for (;;) {
        const int end = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (end < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return -1;
        }
        if (SameUser(end)) return end;
        ::close(end);
    }
}

int UnixLocalChannel::Connect(const std::string& path, int timeoutMs) {
    sockaddr_un address;
    if (!MakeAddress(path, &address)) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int end = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (end < 0) return -1;
        if (::connect(end, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            if (SameUser(end)) return end;
            ::close(end);
            return -1;
        }
        const int e = errno;
        ::close(end);
        // A full queue (EAGAIN) means a busy listener; no socket yet (ENOENT) or nobody behind
        // it (ECONNREFUSED) means a copy that holds the lock but has not begun listening, or
        // is just replacing what a dead one left. Each is worth another try until the deadline.
        if (e != EAGAIN && e != EINTR && e != ENOENT && e != ECONNREFUSED) return -1;
        const int left = MillisecondsLeft(deadline);
        if (left == 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(left < 20 ? left : 20));
    }
}

ILocalChannel::Read UnixLocalChannel::Receive(int end, std::string* into, std::size_t limit) {
    char buffer[512];
    while (into->size() < limit) {
        const std::size_t room = limit - into->size();
        const ssize_t n =
            ::recv(end, buffer, room < sizeof(buffer) ? room : sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) {
            into->append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::kMore;
        return Read::kClosed;
    }
    return Read::kMore;
}

bool UnixLocalChannel::ReceiveLine(int end, std::string* line, std::size_t limit, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    for (;;) {
        const std::size_t newline = got.find('\n');
        if (newline != std::string::npos) {
            *line = got.substr(0, newline);
            return true;
        }
        if (got.size() > limit) return false;
        pollfd watch{end, POLLIN, 0};
        const int ready = ::poll(&watch, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        if (Receive(end, &got, limit + 1) == Read::kClosed && got.find('\n') == std::string::npos)
            return false;
    }
}

bool UnixLocalChannel::Send(int end, const std::string& bytes) {
    for (;;) {
        const ssize_t n = ::send(end, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
    }
}

void UnixLocalChannel::Close(int end) {
    if (end >= 0) ::close(end);
}

}  // namespace kestrone
