#pragma once

#include <memory>
#include <string>

namespace kestrone {

// Only one Kestrone program may watch a machine at a time: two would both program the chip,
// race for the fan and the settings, and interleave their error-log records. The lock is an
// advisory lock on a file in the machine's folder, released when the process ends in any way.
class MachineLock {
public:
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // nullptr when another process holds the lock (or it cannot be taken); `error` says why.
    static std::unique_ptr<MachineLock> Acquire(const std::string& machineFolder, std::string* error);

private:
    explicit MachineLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace kestrone
