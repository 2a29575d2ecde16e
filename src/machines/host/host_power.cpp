/*
 * Answers whether the computer may be powered off, carries out the shutdown or reboot through
 * logind, and passes beeps to the desktop's sound. Both the question and the request read the
 * administrator's file first, when a files port is given, and go to logind only if it does not
 * forbid. The question's logind answer is cached, but the request does not look at that cache. The
 * two functions of a Logind share one SystemBus, so libsystemd and the "already reported" flag are
 * common to them, while each call opens and drops its own bus connection.
 */
#include "host/host_power.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/desktop_sound.h"
#include "common/journal.h"
#include "host/sd_bus_library.h"

namespace kestrone {

namespace {

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kLogin1Path = "/org/freedesktop/login1";
constexpr const char* kLogin1Manager = "org.freedesktop.login1.Manager";
// A question asked while a page opens must not hold the window up for sd-bus's 25 s.
constexpr uint64_t kQuestionTimeoutUsec = 2'000'000;
constexpr auto kLogindAnswerKept = std::chrono::minutes(1);

// libsystemd, bound at the first call; without it one line through `report`, once.
struct SystemBus {
    explicit SystemBus(HostPower::Report r) : report(std::move(r)) {}
    bool Loaded() {
        if (sd.Load()) return true;
        // Loading is tried again at each call; only the report is limited to one, through `said`.
        if (!said && report) report(sd.library.Missing());
        said = true;
        return false;
    }
    SdBusLibrary sd{"powering off through logind"};
    HostPower::Report report;
    bool said = false;
};

LogindAnswer AskCanPowerOff(SystemBus& system) {
    SdBusLibrary& sd = system.sd;
    LogindAnswer answer;
    if (!system.Loaded()) {
        answer.value = sd.library.Missing();
        return answer;
    }
    sd_bus* bus = nullptr;
    if (int r = sd.open_system(&bus); r < 0) {
        answer.value = std::string("no system bus: ") + std::strerror(-r);
        return answer;
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The message is built by hand because sd_bus_call_method takes no timeout, and this question
    // needs the short one.
    int r =
        sd.message_new_method_call(bus, &call, kLogin1, kLogin1Path, kLogin1Manager, "CanPowerOff");
    if (r >= 0) r = sd.call(bus, call, kQuestionTimeoutUsec, &error, &reply);
    const char* value = nullptr;
    if (r >= 0) r = sd.message_read(reply, "s", &value);
    if (r >= 0 && value) {
        // `value` points into `reply`, so it is copied into the answer before the message is
        // released below.
        answer.answered = true;
        answer.value = value;
    } else {
        // sd-bus returns negative errno values, hence -r; a reply that reads without error but
        // yields no string is reported as EPROTO.
        answer.value = error.message ? error.message : std::strerror(r < 0 ? -r : EPROTO);
    }
    sd.error_free(&error);
    if (reply) sd.message_unref(reply);
    if (call) sd.message_unref(call);
    sd.flush_close_unref(bus);
    return answer;
}

bool CallLogind(SystemBus& system, const char* method) {
    SdBusLibrary& sd = system.sd;
    if (!system.Loaded()) return false;
    sd_bus* bus = nullptr;
    if (sd.open_system(&bus) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The "b", 0 pair is the method's one boolean argument, "interactive": false, so logind
    // refuses rather than asking the user for a password.
    const int r =
        sd.call_method(bus, kLogin1, kLogin1Path, kLogin1Manager, method, &error, nullptr, "b", 0);
    if (r < 0)
        std::fprintf(stderr, "%s: %s through logind failed: %s\n", ProgramName(), method,
                     error.message ? error.message : "unknown error");
    sd.error_free(&error);
    sd.unref(bus);
    return r >= 0;
}

}  // namespace

HostPower::Logind HostPower::SystemLogind(Report report) {
    // Both lambdas hold the shared pointer, so the bus state lives as long as either function or a
    // copy of it.
    auto system = std::make_shared<SystemBus>(std::move(report));
    Logind logind;
    logind.canPowerOff = [system] { return AskCanPowerOff(*system); };
    logind.call = [system](const char* method) { return CallLogind(*system, method); };
    return logind;
}

HostPower::HostPower(std::string adminConfig, IFiles* files, DesktopSound* sound, Logind logind)
    : adminConfig_(std::move(adminConfig)),
      files_(files),
      sound_(sound),
      logind_(std::move(logind)) {}

HostPower::~HostPower() = default;

bool HostPower::MessageBeep(uint32_t type) {
    if (sound_) sound_->Beep(type);
    return true;
}

PowerOffAvailability HostPower::CanPowerOff() {
    if (files_) {
        PowerOffAvailability admin = AdminPowerOff(*files_, adminConfig_);
        if (!admin.Available()) return admin;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first call finds the optional empty and asks. `now` was taken before asking, so time
    // spent waiting for logind counts towards the minute.
    if (!logindAnswer_ || now - askedAt_ >= kLogindAnswerKept) {
        logindAnswer_ = LogindPowerOff(logind_.canPowerOff ? logind_.canPowerOff()
                                                           : LogindAnswer{false, "not asked"});
        askedAt_ = now;
    }
    return *logindAnswer_;
}

bool HostPower::ExitWindowsEx(uint32_t flags, uint32_t /*reason*/) {
    // Reboot is tested first and wins when both kinds of flag are set; flags with neither, such as
    // a plain logoff, return false with nothing said.
    const char* method = (flags & EWX_REBOOT)                      ? "Reboot"
                         : (flags & (EWX_POWEROFF | EWX_SHUTDOWN)) ? "PowerOff"
                                                                   : nullptr;
    if (!method) return false;
    // The administrator's word is read again now; logind decides on its own for the rest.
    const PowerOffAvailability admin =
        files_ ? AdminPowerOff(*files_, adminConfig_) : PowerOffAvailability{};
    if (!admin.Available()) {
        if (!noticeShown_)
            std::fprintf(stderr, "%s: %s requested (flags 0x%02X); not done. %s\n", ProgramName(),
                         method, flags, admin.reason.c_str());
        noticeShown_ = true;
        return false;
    }
    return logind_.call && logind_.call(method);
}

}  // namespace kestrone
