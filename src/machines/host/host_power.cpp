#include "host/host_power.h"

#include <systemd/sd-bus.h>

#include <cstdio>

#include "common/desktop_sound.h"
#include "config/profile_file.h"
#include "common/host_files.h"

namespace kestrone {

HostPower::HostPower(const std::string& identityFile, DesktopSound* sound) : sound_(sound) {
    CProfileFile ini(identityFile, &PlainFiles());
    allowPowerOff_ = ini.ReadInt("Power", "AllowPowerOff", 0) == 1;
}

bool HostPower::MessageBeep(uint32_t type) {
    if (sound_) sound_->Beep(type);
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
