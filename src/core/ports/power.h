#pragma once

#include <cstdint>

#include "ports/user_messages.h"

namespace kestrone {

// MessageBeep takes the MB_ types of user_messages.h (the alarm uses MB_ICONASTERISK).

// ExitWindowsEx flags.
inline constexpr uint32_t EWX_LOGOFF = 0x00000000;
inline constexpr uint32_t EWX_SHUTDOWN = 0x00000001;
inline constexpr uint32_t EWX_REBOOT = 0x00000002;
inline constexpr uint32_t EWX_FORCE = 0x00000004;
inline constexpr uint32_t EWX_POWEROFF = 0x00000008;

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
};

}  // namespace kestrone
