#pragma once

#include <string>

namespace kestrone {

class IOSIdentity;

// The variables of configuration values: WinDir, Path, Lang and DetectOS, written in angle
// brackets. Values are computed at each call from the machine's identity.
class CSystemVariables {
public:
    explicit CSystemVariables(IOSIdentity* os) : os_(os) {}

    std::string GetVariable(const std::string& name) const;
    // Replaces each well-formed token by its value. On a syntax error the expansion stops,
    // the thread's last-error value becomes kExpandSyntaxError and the text so far is returned.
    std::string Expand(const std::string& text) const;

private:
    IOSIdentity* os_;
};

inline constexpr unsigned kExpandSyntaxError = 10000;

// The folder of a program file: everything before its last path separator ("\" or "/"),
// or, without one, everything up to and including its last ":".
std::string ProgramFolder(const std::string& moduleFileName);

}  // namespace kestrone
