#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ports/power.h"

namespace kestrone {

class DesktopSound;
struct SdBusLibrary;

// Beeps through the desktop's sound (`sound`, which outlives this). Powers the machine off
// through logind only when the identity file says so (section "Power", AllowPowerOff=1);
// otherwise a request is written to standard error and nothing happens, so no default ever
// ends the session. libsystemd is loaded at the first power-off; without it nothing happens
// after one line through `report`.
class HostPower final : public IPower {
public:
    using Report = std::function<void(const std::string&)>;
    HostPower(const std::string& identityFile, DesktopSound* sound, Report report = {});
    ~HostPower() override;

    bool MessageBeep(uint32_t type) override;
    bool EnableShutdownPrivilege() override { return true; }
    bool ExitWindowsEx(uint32_t flags, uint32_t reason) override;

private:
    DesktopSound* sound_;
    Report report_;
    std::unique_ptr<SdBusLibrary> sd_;
    bool allowPowerOff_ = false;
    bool noticeShown_ = false;
};

}  // namespace kestrone
