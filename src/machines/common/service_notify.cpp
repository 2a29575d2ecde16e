/*
 * Talks to the service manager through environment variables and a datagram socket.
 * NotifyServiceManager opens and closes its socket within each call and ServiceWatchdogUsec
 * rereads the environment, so nothing is kept between calls and no order is needed. Without the
 * variables both return at once, with false and 0.
 */
#include "common/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace kestrone {

namespace {

// A whole decimal number and nothing else; false otherwise.
bool ParseUnsigned(const char* text, uint64_t* value) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, as an unsigned overflow would wrap unnoticed: after
        // 1844674407370955161 a digit 5 still fits, a 6 does not.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

}  // namespace

bool NotifyServiceManager(const std::string& state) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || (path[0] != '/' && path[0] != '@')) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(path);
    // Leaves room for the terminating zero of a path.
    if (length >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path, length);
    if (path[0] == '@') address.sun_path[0] = '\0';
    // An abstract name is as long as given; a path ends at its terminating zero.
    const socklen_t size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (path[0] == '@' ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ssize_t sent;
    do {
        sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address), size);
    } while (sent < 0 && errno == EINTR);
    ::close(fd);
    return sent == static_cast<ssize_t>(state.size());
}

uint64_t ServiceWatchdogUsec() {
    uint64_t usec = 0, pid = 0;
    if (!ParseUnsigned(std::getenv("WATCHDOG_USEC"), &usec)) return 0;
    // A process id that is malformed or another's, as in a child that inherited the environment,
    // means no watchdog.
    if (const char* forPid = std::getenv("WATCHDOG_PID"))
        if (!ParseUnsigned(forPid, &pid) || pid != static_cast<uint64_t>(::getpid())) return 0;
    return usec;
}

}  // namespace kestrone
