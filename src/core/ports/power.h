#pragma once

#include <cstdint>
#include <string>

#include "ports/user_messages.h"

namespace kestrone {

// MessageBeep takes the MB_ types of user_messages.h (the alarm uses MB_ICONASTERISK).

// ExitWindowsEx flags.
inline constexpr uint32_t EWX_LOGOFF = 0x00000000;
inline constexpr uint32_t EWX_SHUTDOWN = 0x00000001;
inline constexpr uint32_t EWX_REBOOT = 0x00000002;
inline constexpr uint32_t EWX_FORCE = 0x00000004;
inline constexpr uint32_t EWX_POWEROFF = 0x00000008;

// Whether a lasting alarm may power the computer off, and one line for the user saying who
// allows it or what stops it (the administrator's file, or the system's power service).
struct PowerOffAvailability {
    enum class State {
        kAvailable,  // each reading's "System Shutdown" box decides
        kForbidden,  // the administrator forbids it for the whole computer
        kCannot,     // the system does not let this program do it
    };
    State state = State::kAvailable;
    std::string reason;
    bool Available() const { return state == State::kAvailable; }
};

// Alarm sounds and the end of the session: the beep of every alarming poll and the forced
// power-off when an alarm has lasted too long.
class IPower {
public:
    virtual ~IPower() = default;
    // One short system sound of the given type.
    virtual bool MessageBeep(uint32_t type) = 0;
    // Gives the process the right to shut the machine down (on Windows NT: the process
    // token's "SeShutdownPrivilege").
    virtual bool EnableShutdownPrivilege() = 0;
    // Ends the session as `flags` say (EWX_*).
    virtual bool ExitWindowsEx(uint32_t flags, uint32_t reason) = 0;
    // Asked when a page shows its shutdown box and when a power-off countdown begins, never at
    // every poll: the answer may take a call to a system service.
    virtual PowerOffAvailability CanPowerOff() = 0;
};

}  // namespace kestrone
