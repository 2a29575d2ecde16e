#include "common/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrone {

MachineLock::~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<MachineLock> MachineLock::Acquire(const std::string& machineFolder,
                                                  std::string* error) {
    const std::string path = machineFolder + "/kestrone.lock";
    // Never follow a link or block on something that is not a plain file.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (error) {
            *error = e == EWOULDBLOCK
                         ? "another Kestrone program is already watching this machine (" +
                               machineFolder + ")"
                         : "cannot lock " + path + ": " + std::strerror(e);
        }
        return nullptr;
    }
    return std::unique_ptr<MachineLock>(new MachineLock(fd));
}

}  // namespace kestrone
