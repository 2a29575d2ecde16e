#pragma once

#include "ports/files.h"

namespace kestrone {

// Writes a new file beside the target (created exclusively, with the target's mode),
// flushes it to the disk, renames it over the target and flushes the folder. A symbolic
// link is followed, so the file it points to is replaced, not the link.
class HostFiles final : public IFiles {
public:
    bool ReadFile(const std::string& path, size_t maxBytes, std::string* content) override;
    int64_t PlainFileSize(const std::string& path) override;
    bool Exists(const std::string& path) override;
    std::vector<std::string> FolderNames(const std::string& folder) override;
    bool ReplaceFile(const std::string& path, const std::string& content, bool followLink = true,
                     std::string* why = nullptr) override;
    // A lock file beside the target ("<path>.lock"): the target itself is replaced by a
    // rename, so a lock on it would be left on the old file.
    std::unique_ptr<Lock> LockForUpdate(const std::string& path) override;
};

// A file the kernel makes (a sysfs attribute, a /proc file): its size says nothing (0 or a
// page), so at most `maxBytes` are read and the rest is left. Like ReadFile it opens without
// waiting and takes only a plain file, never a pipe or a device put in its place.
bool ReadKernelFile(const std::string& path, size_t maxBytes, std::string* content);
// Its first line, without the line break.
std::string KernelFileLine(const std::string& path, size_t maxBytes = 256);

// Says on standard error, once a run, that the file at `path` was not read and why ("is not a
// plain file"): the refused reads above say so themselves.
void SayFileRefused(const std::string& path, const std::string& why);

// The machines' own reads (their description files, before any ports are installed) go
// through one instance: it holds no state.
IFiles& PlainFiles();

}  // namespace kestrone
