#pragma once

#include <string>

#include "ports/power.h"

namespace kestrone {

class DesktopSound;

// Beeps through the desktop's sound (`sound`, which outlives this). Powers the machine off
// through logind only when the identity file says so (section "Power", AllowPowerOff=1);
// otherwise a request is written to standard error and nothing happens, so no default ever
// ends the session.
class HostPower final : public IPower {
public:
    HostPower(const std::string& identityFile, DesktopSound* sound);

    bool MessageBeep(uint32_t type) override;
    bool EnableShutdownPrivilege() override { return true; }
    bool ExitWindowsEx(uint32_t flags, uint32_t reason) override;

private:
    DesktopSound* sound_;
    bool allowPowerOff_ = false;
    bool noticeShown_ = false;
};

}  // namespace kestrone
