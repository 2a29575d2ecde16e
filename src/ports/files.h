#pragma once

#include <memory>
#include <string>

namespace kestrone {

// File replacement that survives a crash or a power cut: afterwards the file holds either
// its old or its new content, never a torn mix.
class IFiles {
public:
    virtual ~IFiles() = default;
    virtual bool ReplaceFile(const std::string& path, const std::string& content) = 0;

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
