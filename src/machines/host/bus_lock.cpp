#include "host/bus_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/host_files.h"

namespace kestrone {

namespace {

// Some thousand lines; the holder of a lock taken at a start is seldom far down.
constexpr size_t kMaxLocksText = 256 * 1024;

std::string UserName(unsigned long uid) {
    char buffer[4096];
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buffer, sizeof buffer, &found) == 0 && found)
        return pw.pw_name;
    return "uid " + std::to_string(uid);
}

}  // namespace

BusLock::~BusLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string BusLock::Holder(int fd, const std::string& procRoot) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    // /proc/locks: "1: FLOCK  ADVISORY  WRITE 812 00:05:321 0 EOF" (a waiter has "->" before
    // FLOCK); the file as major:minor of its file system in hex, and its inode.
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    // /proc files are read without waiting and only so far: a stand-in in their place, or a
    // computer with a great many locks, must not hold up the refusal.
    std::string locksText;
    ReadKernelFile(procRoot + "/locks", kMaxLocksText, &locksText);
    std::istringstream locks(locksText);
    long pid = -1;
    for (std::string line; pid < 0 && std::getline(locks, line);) {
        std::istringstream in(line);
        std::string number, kind, mode, access, where;
        long lockPid = 0;
        in >> number >> kind;
        if (kind == "->") continue;  // waiting, not holding
        if (!(in >> mode >> access >> lockPid >> where)) continue;
        if (kind == "FLOCK" && where == file && lockPid > 0) pid = lockPid;
    }
    if (pid < 0) return {};
    const std::string folder = procRoot + "/" + std::to_string(pid);
    const std::string program = KernelFileLine(folder + "/comm", 64);
    std::string user;
    std::string statusText;
    ReadKernelFile(folder + "/status", 4096, &statusText);
    std::istringstream status(statusText);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) != 0) continue;
        unsigned long uid = 0;
        if (std::sscanf(line.c_str() + 4, "%lu", &uid) == 1) user = UserName(uid);
        break;
    }
    std::string text = (program.empty() ? "a program" : program) + " (pid " + std::to_string(pid);
    if (!user.empty()) text += ", user " + user;
    return text + ")";
}

std::unique_ptr<BusLock> BusLock::Acquire(const std::string& device, Refusal* refusal,
                                          std::string* error, const std::string& procRoot) {
    if (refusal) *refusal = Refusal::kNone;
    // Reading is enough for a lock; a device file never blocks an open of this kind.
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (refusal) *refusal = Refusal::kCannotOpen;
        if (error) *error = "cannot open " + device + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        if (refusal) *refusal = e == EWOULDBLOCK ? Refusal::kHeld : Refusal::kCannotOpen;
        if (error) {
            if (e == EWOULDBLOCK) {
                const std::string holder = Holder(fd, procRoot);
                *error = "the card's monitor bus " + device + " is in use by " +
                         (holder.empty() ? std::string("another program") : holder) +
                         ": only one program may talk to the chip";
            } else {
                *error = "cannot lock " + device + ": " + std::strerror(e);
            }
        }
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<BusLock>(new BusLock(fd));
}

}  // namespace kestrone
