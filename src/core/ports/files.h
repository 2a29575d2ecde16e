#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrone {

// The core's only way to files: reading that cannot hang or swallow the program, and
// replacement that survives a crash or a power cut (afterwards the file holds either its old
// or its new content, never a torn mix).
class IFiles {
public:
    virtual ~IFiles() = default;

    // The whole of a plain file of at most `maxBytes`. False for anything else (missing, a
    // folder, a pipe or device, which could block or never end, larger, unreadable).
    virtual bool ReadFile(const std::string& path, size_t maxBytes, std::string* content) = 0;
    // The size of a plain file (links followed); -1 when there is none at `path`.
    virtual int64_t PlainFileSize(const std::string& path) = 0;
    // Whether anything is at `path`, a link that leads nowhere included.
    virtual bool Exists(const std::string& path) = 0;
    // The names in a folder, without "." and ".."; empty when it cannot be read.
    virtual std::vector<std::string> FolderNames(const std::string& folder) = 0;

    // A link at `path` is followed (a settings file kept elsewhere stays where it is) unless
    // `followLink` is false: then a link there is refused and nothing is written. Why a
    // replacement failed goes to `why` when given, in words for the user.
    virtual bool ReplaceFile(const std::string& path, const std::string& content,
                             bool followLink = true, std::string* why = nullptr) = 0;

    // An exclusive lock for read-modify-replace of `path` against other programs, held while
    // the returned object lives. It waits a short while for another holder; nullptr when
    // the lock cannot be had.
    class Lock {
    public:
        virtual ~Lock() = default;
    };
    virtual std::unique_ptr<Lock> LockForUpdate(const std::string& path) = 0;
};

}  // namespace kestrone
