#include "common/host_shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace kestrone {

namespace {
constexpr const char* kOpener = "xdg-open";
}

bool SpawnDetached(const std::vector<std::string>& argv, int* error) {
    if (error) *error = 0;
    if (argv.empty()) {
        if (error) *error = EINVAL;
        return false;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A double fork leaves no zombie behind and never blocks the caller on the child.
    pid_t child = fork();
    if (child < 0) {
        if (error) *error = errno;
        return false;
    }
    if (child == 0) {
        setsid();
        // The caller may block signals it takes synchronously; the program it starts should
        // not inherit that.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        pid_t grandchild = 0;
        int rc = posix_spawnp(&grandchild, args[0], nullptr, &attr, args.data(), environ);
        posix_spawnattr_destroy(&attr);
        // The spawn's error number is the exit status: they are small numbers.
        _exit(rc == 0 ? 0 : rc > 0 && rc < 256 ? rc : EIO);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno == EINTR) continue;
        if (error) *error = errno;
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (error) *error = WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
    return false;
}

int HostShell::ShellExecute(const std::string& verb, const std::string& file,
                            const std::string& parameters) {
    if (verb != "open") return 0;
    // "notepad.exe <document>" means: show the document in the desktop's text viewer.
    const std::string target = file == "notepad.exe" ? parameters : file;
    if (target.empty()) return 2;
    int error = 0;
    if (SpawnDetached({kOpener, target}, &error)) return 42;
    return error == ENOENT ? kShellNoOpener : 2;
}

std::string HostShell::FailureReason(int result) const {
    if (result > 32) return {};
    if (result == kShellNoOpener)
        return std::string(kOpener) + " is not installed (package xdg-utils)";
    return std::string(kOpener) + " could not be started";
}

bool HostShell::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    return CopyFileOnDisk(from, to, failIfExists);
}

bool CopyFileOnDisk(const std::string& from, const std::string& to, bool failIfExists) {
    std::error_code ec;
    auto opt = failIfExists ? std::filesystem::copy_options::none
                            : std::filesystem::copy_options::overwrite_existing;
    return std::filesystem::copy_file(from, to, opt, ec) && !ec;
}

}  // namespace kestrone
