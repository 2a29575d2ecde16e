#pragma once

#include <memory>
#include <string>

namespace kestrone {

// One program per chip, whoever runs it: the user lock of a machine keeps one user's programs
// apart, but another user's window or the system service would drive the same chip at the same
// time (interleaved register reads, fan writes). This is an advisory lock (flock) on the
// adapter's device file itself, which everyone who may use the bus can open; it goes with the
// process however that ends.
class BusLock {
public:
    ~BusLock();
    BusLock(const BusLock&) = delete;
    BusLock& operator=(const BusLock&) = delete;

    enum class Refusal { kNone, kHeld, kCannotOpen };

    // The lock on `device`, or nullptr: `refusal` says whether another program holds it
    // (`error` then names it: program, pid and user, as far as `procRoot`/locks and the
    // process's own folder tell) or the file cannot be opened (and then no program of this user
    // can talk to the chip either).
    static std::unique_ptr<BusLock> Acquire(const std::string& device, Refusal* refusal,
                                            std::string* error,
                                            const std::string& procRoot = "/proc");

    // Who holds the lock on the file `fd` is open on, from `procRoot`/locks: "kestrone-monitor
    // (pid 812, user kestrone)"; empty when that cannot be told.
    static std::string Holder(int fd, const std::string& procRoot);

private:
    explicit BusLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace kestrone
