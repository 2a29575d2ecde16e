#pragma once

#include <memory>
#include <string>

namespace kestrone {

// File replacement that survives a crash or a power cut: afterwards the file holds either
// its old or its new content, never a torn mix.
class IFiles {
public:
    virtual ~IFiles() = default;
    // A link at `path` is followed (a settings file kept elsewhere stays where it is) unless
    // `followLink` is false: then a link there is refused and nothing is written.
    virtual bool ReplaceFile(const std::string& path, const std::string& content,
                             bool followLink = true) = 0;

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
