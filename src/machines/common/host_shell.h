#pragma once

#include <string>
#include <vector>

#include "ports/shell.h"

namespace kestrone {

// Opens documents with the desktop's own handler (xdg-open), started by argument vector,
// never through a command interpreter.
class HostShell final : public IShell {
public:
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters) override;
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;
    // kShellNoOpener: xdg-open is not on the PATH; anything else at or below 32: it could
    // not be started.
    std::string FailureReason(int result) const override;
};

// Copies a file on this machine's disk; with failIfExists an existing target is kept.
bool CopyFileOnDisk(const std::string& from, const std::string& to, bool failIfExists);

// Starts a program without waiting for it; true when it could be started, else false with
// the reason (an errno value: ENOENT when it is not on the PATH) in `error`.
bool SpawnDetached(const std::vector<std::string>& argv, int* error = nullptr);

}  // namespace kestrone
