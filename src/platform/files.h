#pragma once

#include <string>

namespace kestrone {

// File replacement that survives a crash or a power cut: afterwards the file holds either
// its old or its new content, never a torn mix.
class IFiles {
public:
    virtual ~IFiles() = default;
    virtual bool ReplaceFile(const std::string& path, const std::string& content) = 0;
};

}  // namespace kestrone
