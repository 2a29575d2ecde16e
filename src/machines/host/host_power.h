#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/power_policy.h"
#include "ports/power.h"

namespace kestrone {

class DesktopSound;
struct SdBusLibrary;

// Beeps through the desktop's sound (`sound`, which outlives this). Powers the computer off
// through logind when a reading whose "System Shutdown" box is ticked stays out of its limits:
// the box is the user's consent. An administrator forbids it for the whole computer in
// `adminConfig` (kSystemConfigFile), read at every question so a change needs no restart;
// a forbidden request is one line on standard error and nothing else.
class HostPower final : public IPower {
public:
    using Report = std::function<void(const std::string&)>;
    // What the power switch asks of logind; SystemLogind() goes over the system bus.
    struct Logind {
        std::function<LogindAnswer()> canPowerOff;
        // Calls the method ("PowerOff", "Reboot") without asking the user; false when refused.
        std::function<bool(const char* method)> call;
    };
    // libsystemd is loaded at the first call; without it, one line through `report`.
    static Logind SystemLogind(Report report);

    HostPower(std::string adminConfig, IFiles* files, DesktopSound* sound, Logind logind);
    ~HostPower() override;

    bool MessageBeep(uint32_t type) override;
    bool EnableShutdownPrivilege() override { return true; }
    bool ExitWindowsEx(uint32_t flags, uint32_t reason) override;
    // The administrator's file first, then logind; logind's answer is kept for a minute, so
    // the pages opened one after the other ask it once.
    PowerOffAvailability CanPowerOff() override;

private:
    std::string adminConfig_;
    IFiles* files_;
    DesktopSound* sound_;
    Logind logind_;
    std::optional<PowerOffAvailability> logindAnswer_;
    std::chrono::steady_clock::time_point askedAt_;
    bool noticeShown_ = false;
};

}  // namespace kestrone
