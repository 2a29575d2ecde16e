#include "host/host_power.h"

#include <cstdio>

#include "common/desktop_sound.h"
#include "common/host_files.h"
#include "config/profile_file.h"
#include "host/sd_bus_library.h"

namespace kestrone {

HostPower::HostPower(const std::string& identityFile, DesktopSound* sound, Report report)
    : sound_(sound), report_(std::move(report)) {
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
    if (!sd_) {
        sd_ = std::make_unique<SdBusLibrary>("powering off through logind");
        if (!sd_->Load() && report_) report_("kestrone: " + sd_->library.Missing());
    }
    if (!sd_->Load()) return false;
    const SdBusLibrary& sd = *sd_;
    sd_bus* bus = nullptr;
    if (sd.open_system(&bus) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd.call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", method, &error, nullptr, "b", 0);
    if (r < 0)
        std::fprintf(stderr, "kestrone: %s through logind failed: %s\n", method,
                     error.message ? error.message : "unknown error");
    sd.error_free(&error);
    sd.unref(bus);
    return r >= 0;
}

HostPower::~HostPower() = default;

}  // namespace kestrone
