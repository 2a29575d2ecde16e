#include "machines/host/host_power.h"

#include <canberra.h>
#include <systemd/sd-bus.h>

#include <cstdio>

#include "config/profile_file.h"

namespace kestrone {

HostPower::HostPower(const std::string& identityFile) {
    CProfileFile ini(identityFile);
    allowPowerOff_ = ini.ReadInt("Power", "AllowPowerOff", 0) == 1;
}

HostPower::~HostPower() {
    if (sound_) ca_context_destroy(static_cast<ca_context*>(sound_));
}

bool HostPower::MessageBeep(uint32_t type) {
    if (!sound_) {
        ca_context* ctx = nullptr;
        if (ca_context_create(&ctx) != CA_SUCCESS) ctx = nullptr;
        sound_ = ctx;
    }
    const char* event = "bell";
    if (type == MB_ICONASTERISK) event = "dialog-information";
    if (type == 0x30) event = "dialog-warning";  // MB_ICONEXCLAMATION
    if (type == 0x10) event = "dialog-error";    // MB_ICONHAND
    if (sound_ && ca_context_play(static_cast<ca_context*>(sound_), 0, CA_PROP_EVENT_ID, event,
                                  nullptr) == CA_SUCCESS)
        return true;
    std::fputc('\a', stderr);
    std::fflush(stderr);
    return true;
}

bool HostPower::ExitWindowsEx(uint32_t flags, uint32_t /*reason*/) {
    const char* method = (flags & EWX_REBOOT)                      ? "Reboot"
                         : (flags & (EWX_POWEROFF | EWX_SHUTDOWN)) ? "PowerOff"
                                                                   : nullptr;
    if (!method) return false;
    if (!allowPowerOff_) {
        if (!noticeShown_)
            std::fprintf(stderr,
                         "kestrone: %s requested (flags 0x%02X); not done because "
                         "AllowPowerOff is not set in the identity file\n",
                         method, flags);
        noticeShown_ = true;
        return false;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", method, &error, nullptr, "b", 0);
    if (r < 0)
        std::fprintf(stderr, "kestrone: %s through logind failed: %s\n", method,
                     error.message ? error.message : "unknown error");
    sd_bus_error_free(&error);
    sd_bus_unref(bus);
    return r >= 0;
}

}  // namespace kestrone
