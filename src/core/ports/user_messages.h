#pragma once

#include <cstdint>
#include <string>

namespace kestrone {

inline constexpr int IDOK = 1;

// Message box types (also the sounds of MessageBeep): the OK button and an icon.
inline constexpr uint32_t MB_OK = 0x00000000;
inline constexpr uint32_t MB_ICONHAND = 0x00000010;
inline constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x00000030;
inline constexpr uint32_t MB_ICONASTERISK = 0x00000040;

// A message box with no owner window and an OK button.
class IUserMessages {
public:
    virtual ~IUserMessages() = default;
    int MessageBox(const std::string& caption, const std::string& text, uint32_t type = MB_OK) {
        return Show(caption, text, type);
    }

protected:
    virtual int Show(const std::string& caption, const std::string& text, uint32_t type) = 0;
};

// Ends the process at once: no destructors run, nothing is saved. A recording
// implementation returns, so callers return right after calling it.
class IProcess {
public:
    virtual ~IProcess() = default;
    virtual void ExitProcess(int code) = 0;
};

}  // namespace kestrone
