#pragma once

#include <string>

#include "ports/power.h"

namespace kestrone {

// Beeps as desktop event sounds (libcanberra). Powers the machine off through logind only
// when the identity file says so (section "Power", AllowPowerOff=1); otherwise a request
// is written to standard error and nothing happens, so no default ever ends the session.
class HostPower final : public IPower {
public:
    explicit HostPower(const std::string& identityFile);
    ~HostPower() override;
    HostPower(const HostPower&) = delete;
    HostPower& operator=(const HostPower&) = delete;

    bool MessageBeep(uint32_t type) override;
    bool EnableShutdownPrivilege() override { return true; }
    bool ExitWindowsEx(uint32_t flags, uint32_t reason) override;

private:
    bool allowPowerOff_ = false;
    bool noticeShown_ = false;
    void* sound_ = nullptr;  // ca_context
};

}  // namespace kestrone
