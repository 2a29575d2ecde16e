#include "common/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include "common/journal.h"

namespace kestrone {

namespace {

bool WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

// What is there in place of a file: a plain file is read; anything else is said once and not
// even opened, for opening a device may do something, and opening a pipe waits for a writer.
bool PlainBeforeOpening(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
    if (!S_ISDIR(st.st_mode)) SayFileRefused(path, "is not a plain file (a pipe or a device)");
    return false;
}

// Opened without waiting, for a pipe put in the file's place after the look above; the plain
// file it is then, or -1.
int OpenPlain(const std::string& path, struct stat* st) {
    if (!PlainBeforeOpening(path)) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, st) == 0 && S_ISREG(st->st_mode)) return fd;
    ::close(fd);
    return -1;
}

size_t ReadUpTo(int fd, std::string* text) {
    size_t done = 0;
    while (done < text->size()) {
        const ssize_t n = ::read(fd, text->data() + done, text->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file shrank while being read: keep what is there
        done += size_t(n);
    }
    text->resize(done);
    return done;
}

}  // namespace

void SayFileRefused(const std::string& path, const std::string& why) {
    // Once a run for each file (and for a few dozen at most): some are read every second.
    static std::mutex mutex;
    static std::set<std::string> said;
    {
        std::lock_guard lock(mutex);
        if (said.size() >= 64 || !said.insert(path).second) return;
    }
    std::fprintf(stderr, "%skestrone: %s %s: not read\n", JournalPrefix(2, kJournalWarning),
                 path.c_str(), why.c_str());
}

bool HostFiles::ReadFile(const std::string& path, size_t maxBytes, std::string* content) {
    struct stat st {};
    const int fd = OpenPlain(path, &st);
    if (fd < 0) return false;
    if (uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        SayFileRefused(path, "is larger than " + std::to_string(maxBytes) + " bytes");
        return false;
    }
    std::string text(size_t(st.st_size), '\0');
    ReadUpTo(fd, &text);
    ::close(fd);
    *content = std::move(text);
    return true;
}

bool ReadKernelFile(const std::string& path, size_t maxBytes, std::string* content) {
    struct stat st {};
    const int fd = OpenPlain(path, &st);
    if (fd < 0) return false;
    std::string text(maxBytes, '\0');
    ReadUpTo(fd, &text);
    ::close(fd);
    *content = std::move(text);
    return true;
}

std::string KernelFileLine(const std::string& path, size_t maxBytes) {
    std::string text;
    if (!ReadKernelFile(path, maxBytes, &text)) return {};
    return text.substr(0, text.find('\n'));
}

int64_t HostFiles::PlainFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool HostFiles::Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> HostFiles::FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

namespace {

class FlockLock final : public IFiles::Lock {
public:
    explicit FlockLock(int fd) : fd_(fd) {}
    ~FlockLock() override { ::close(fd_); }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<IFiles::Lock> HostFiles::LockForUpdate(const std::string& path) {
    const std::string lockPath = path + ".lock";
    const int fd =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return nullptr;
    // Another writer holds it for one read and one replace: milliseconds. Two seconds
    // covers a slow disk without stalling the update for long.
    for (int i = 0; i < 200; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<FlockLock>(fd);
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        ::usleep(10000);
    }
    ::close(fd);
    return nullptr;
}

bool HostFiles::ReplaceFile(const std::string& path, const std::string& content, bool followLink,
                            std::string* why) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    auto failErrno = [&fail](int error) { return fail(std::strerror(error)); };
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (!followLink) return fail("it is a symbolic link, and a link is never written through");
        if (::realpath(path.c_str(), resolved)) target = resolved;
    }
    mode_t mode = 0644;
    bool exists = false;
    if (::stat(target.c_str(), &st) == 0) {
        exists = true;
        // Only a plain file is replaced (never a device or a pipe), and only one this
        // program may write: a file kept read-only stays as it is.
        if (!S_ISREG(st.st_mode)) return fail("it is not a plain file");
        if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            return fail("the file is read-only");
        mode = st.st_mode & 07777;
    }

    const size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::random_device rd;
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = target + ".tmp" + std::to_string(rd());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return failErrno(errno);
    }
    if (fd < 0) return failErrno(EEXIST);
    // The replacement keeps the owner of the file it replaces; where that cannot be done the
    // file is left alone rather than handed to another owner.
    bool ok = !exists || (st.st_uid == ::geteuid() && st.st_gid == ::getegid()) ||
              ::fchown(fd, st.st_uid, st.st_gid) == 0;
    ok = ok && WriteAll(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return failErrno(error ? error : EIO);
    }
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

IFiles& PlainFiles() {
    static HostFiles files;
    return files;
}

}  // namespace kestrone
