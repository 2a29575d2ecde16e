// The real machine's power switch: who decides whether a lasting alarm powers the computer
// off, and the calls to logind, made to a logind of the test's own on a private bus only.
#include "host/host_power.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/host_files.h"
#include "private_bus.h"

namespace kestrone {
namespace {

using State = PowerOffAvailability::State;

// The administrator's file first, then logind's answer, asked at the first question only.
TEST(HostPower, WhoDecidesThePowerOff) {
    const std::function<void(const std::string&)> none = [](const std::string&) {};
    auto text = [](const char* content) {
        return std::function<void(const std::string&)>(
            [content](const std::string& path) { test::WriteFileText(path, content); });
    };
    const struct {
        const char* what;
        std::function<void(const std::string&)> file;
        LogindAnswer logind;
        State state;
        const char* says;  // a part of the reason; "@" stands for the file's path
    } kCases[] = {
        {"no file", none, {true, "yes"}, State::kAvailable, "logind can power the computer off"},
        {"forbid",
         text("[Power]\nPowerOff=forbid\n"),
         {true, "yes"},
         State::kForbidden,
         "forbidden by @ ([Power] PowerOff=forbid)"},
        {"forbid, written loosely",
         text("; site policy\n[power]\n  poweroff = Forbid\n"),
         {true, "yes"},
         State::kForbidden,
         "forbidden by @"},
        {"allow", text("[Power]\nPowerOff=allow\n"), {true, "yes"}, State::kAvailable, "can"},
        {"other settings only", text("[Mail]\nHost=x\n"), {true, "yes"}, State::kAvailable, "can"},
        {"another value",
         text("[Power]\nPowerOff=no\n"),
         {true, "yes"},
         State::kForbidden,
         "@ says PowerOff=no, neither allow nor forbid"},
        {"a FIFO in place of the file",
         [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         {true, "yes"},
         State::kForbidden,
         "@ is there but cannot be read as a plain file"},
        {"logind would ask for a password",
         text("[Power]\nPowerOff=allow\n"),
         {true, "challenge"},
         State::kCannot,
         "logind would ask for a password (CanPowerOff: challenge)"},
        {"logind says no", none, {true, "no"}, State::kCannot, "(CanPowerOff: no)"},
        {"logind says na", none, {true, "na"}, State::kCannot, "(CanPowerOff: na)"},
        {"logind does not answer",
         none,
         {false, "no system bus: No such file or directory"},
         State::kCannot,
         "logind does not answer (no system bus: No such file or directory)"},
    };
    for (const auto& c : kCases) {
        test::TempDir dir;
        const std::string conf = dir.file("kestrone.conf");
        c.file(conf);
        int asked = 0;
        std::vector<std::string> calls;
        HostPower::Logind logind{[&] { return ++asked, c.logind; },
                                 [&](const char* method) { return calls.push_back(method), true; }};
        HostPower power(conf, &PlainFiles(), nullptr, logind);
        EXPECT_EQ(asked, 0) << c.what;
        const PowerOffAvailability a = power.CanPowerOff();
        power.CanPowerOff();
        EXPECT_EQ(a.state, c.state) << c.what;
        std::string says = c.says;
        if (const size_t at = says.find('@'); at != std::string::npos) says.replace(at, 1, conf);
        EXPECT_NE(a.reason.find(says), std::string::npos) << c.what << ": " << a.reason;
        EXPECT_EQ(a.reason.find('\n'), std::string::npos) << c.what;
        EXPECT_EQ(asked, c.state == State::kForbidden ? 0 : 1) << c.what;
        // The administrator's ban holds at the power-off itself; otherwise logind decides.
        EXPECT_EQ(power.ExitWindowsEx(EWX_FORCE | EWX_POWEROFF, 0), c.state != State::kForbidden)
            << c.what;
        EXPECT_EQ(calls, c.state == State::kForbidden ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"PowerOff"})
            << c.what;
    }
}

// Answers CanPowerOff as told and records every call, on the bus at `address`.
class StandInLogind {
public:
    StandInLogind(const std::string& address, std::string answer)
        : answer_(std::move(answer)),
          service_(address, "org.freedesktop.login1", "/org/freedesktop/login1",
                   "org.freedesktop.login1.Manager", kVtable, this) {}
    bool ok() const { return service_.ok(); }
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void Record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    static int OnCanPowerOff(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* logind = static_cast<StandInLogind*>(self);
        logind->Record("CanPowerOff");
        return sd_bus_reply_method_return(m, "s", logind->answer_.c_str());
    }
    static int OnPowerOff(sd_bus_message* m, void* self, sd_bus_error*) {
        int interactive = -1;
        sd_bus_message_read(m, "b", &interactive);
        static_cast<StandInLogind*>(self)->Record("PowerOff interactive=" +
                                                  std::to_string(interactive));
        return sd_bus_reply_method_return(m, "");
    }
    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("CanPowerOff", "", "s", &StandInLogind::OnCanPowerOff, 0),
        SD_BUS_METHOD("PowerOff", "b", "", &StandInLogind::OnPowerOff, 0), SD_BUS_VTABLE_END};

    std::string answer_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    test::StandInService service_;
};

// The sd-bus calls themselves, with the system bus pointed at a private one.
TEST(HostPower, LogindIsAskedAndCalledOverTheSystemBus) {
    test::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
    HostPower::Logind logind = HostPower::SystemLogind({});

    // Nobody owns logind's name there, and the bus has nothing to start for it: no answer.
    const LogindAnswer absent = logind.canPowerOff();
    EXPECT_FALSE(absent.answered);
    EXPECT_FALSE(absent.value.empty());

    StandInLogind standIn(bus.address(), "challenge");
    ASSERT_TRUE(standIn.ok());
    const LogindAnswer answer = logind.canPowerOff();
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.value, "challenge");
    // Only once the question is known to have reached the stand-in does the power-off go out.
    ASSERT_EQ(standIn.Calls(), std::vector<std::string>{"CanPowerOff"});
    EXPECT_TRUE(logind.call("PowerOff"));
    EXPECT_EQ(standIn.Calls(), (std::vector<std::string>{"CanPowerOff", "PowerOff interactive=0"}));
}

}  // namespace
}  // namespace kestrone
