#pragma once

#include <string>

namespace kestrone {

inline constexpr int IDOK = 1;

// A message box with no owner window and an OK button.
class IUserMessages {
public:
    virtual ~IUserMessages() = default;
    virtual int MessageBox(const std::string& caption, const std::string& text) = 0;
};

// Ends the process at once: no destructors run, nothing is saved. A recording
// implementation returns, so callers return right after calling it.
class IProcess {
public:
    virtual ~IProcess() = default;
    virtual void ExitProcess(int code) = 0;
};

}  // namespace kestrone
