#pragma once

#include <cstdint>
#include <string>

namespace kestrone {

inline constexpr int SW_SHOWNORMAL = 1;
// Results of a start: above 32 means started.
inline constexpr intptr_t SE_ERR_FNF = 2;
inline constexpr intptr_t SE_ERR_NOASSOC = 31;
inline constexpr intptr_t kShellStarted = 33;

// Starts a program the way the shell does (ShellExecuteA): verb, file, parameters.
// Never through a command interpreter.
class ICommandRunner {
public:
    virtual ~ICommandRunner() = default;
    virtual intptr_t ShellExecute(const std::string& verb, const std::string& file,
                                  const std::string& parameters, const std::string& directory,
                                  int show) = 0;
};

}  // namespace kestrone
