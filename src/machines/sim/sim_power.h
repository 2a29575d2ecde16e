#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ports/power.h"

namespace kestrone {

// The simulated machine's speaker and power switch. Beeps are counted and played by
// `speaker` (the desktop's sound, as on the real machine); power-off requests are counted
// and reported as notices, and the real machine is never touched.
class SimPower final : public IPower {
public:
    bool MessageBeep(uint32_t type) override;
    bool EnableShutdownPrivilege() override;
    bool ExitWindowsEx(uint32_t flags, uint32_t reason) override;
    PowerOffAvailability CanPowerOff() override { return availability; }

    // What the machine description plays in its [Power] section: PowerOff=forbid as the
    // administrator's file does on the real machine, CanPowerOff=challenge, no or na as logind
    // answers there.
    static PowerOffAvailability FromDescription(const std::string& descriptionFile);

    PowerOffAvailability availability;
    uint64_t beeps = 0;
    uint32_t lastBeepType = 0;
    bool privilegeEnabled = false;
    uint64_t powerOffRequests = 0;
    uint32_t lastExitFlags = 0;
    // Called with a line for the user at each power-off request; standard error when unset.
    std::function<void(const std::string&)> notice;
    // Plays each beep; beeps are only counted when unset.
    std::function<void(uint32_t type)> speaker;
};

}  // namespace kestrone
