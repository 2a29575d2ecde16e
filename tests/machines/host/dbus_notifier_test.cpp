// Desktop notices over a private session bus with a notification server of the test's own.
#include "host/dbus_notifier.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "document/kestrone_doc.h"
#include "document/periodic_update.h"
#include "private_bus.h"
#include "support/program_machine.h"

namespace kestrone {
namespace {

// Sends notices through DbusNotifier and checks what a server on the other end of the bus
// receives. The fixture points the session bus variable at a private bus, the server claims the
// notification name there, and each incoming call is unpacked into a record. Calls arrive through
// a bus callback while the test waits, so the records are shared under a mutex and a condition
// variable. One test drives the notifier directly, the other lets the whole program raise and
// clear an alert in stepped time.
struct Call {
    std::string app, icon, summary, body;
    uint32_t replaces = 0;
    int urgency = -1;
    int32_t expire = 0;
};

// Owns org.freedesktop.Notifications and records every Notify.
class NotificationServer {
public:
    // Passes `this` as the callback's user data, which OnNotify casts back to reach the records.
    explicit NotificationServer(const std::string& address)
        : service_(address, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                   "org.freedesktop.Notifications", kVtable, this) {}
    bool ok() const { return service_.ok(); }
    // Waits (10 s at most: a safety net, not a measure) until `n` calls arrived.
    std::vector<Call> WaitFor(size_t n) {
        std::unique_lock lock(mutex_);
        // The predicate is also checked before sleeping, so calls that arrived earlier count. A
        // time-out is not reported here: the caller gets what came so far and must check the size.
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= n; });
        return calls_;
    }

private:
    // Reads the arguments strictly in the order of the signature in kVtable, because a D-Bus
    // message is read front to back. The actions and the hints other than urgency are skipped, or
    // the final expire value could not be reached.
    static int OnNotify(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* server = static_cast<NotificationServer*>(self);
        Call call;
        const char *app, *icon, *summary, *body;
        // The strings read point into the message, so they are copied into `call` before the
        // message goes away.
        sd_bus_message_read(m, "susss", &app, &call.replaces, &icon, &summary, &body);
        call.app = app;
        call.icon = icon;
        call.summary = summary;
        call.body = body;
        sd_bus_message_skip(m, "as");
        sd_bus_message_enter_container(m, 'a', "{sv}");
        // Entering returns 0 at the end of the array and a negative value on failure; both end the
        // loop.
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key;
            sd_bus_message_read(m, "s", &key);
            uint8_t urgency;
            // An urgency that cannot be read as a byte is skipped like a foreign hint, and
            // `call.urgency` stays -1.
            if (std::string(key) == "urgency" && sd_bus_message_read(m, "v", "y", &urgency) >= 0)
                call.urgency = urgency;
            else
                sd_bus_message_skip(m, "v");
            sd_bus_message_exit_container(m);
        }
        sd_bus_message_exit_container(m);
        sd_bus_message_read(m, "i", &call.expire);
        std::lock_guard lock(server->mutex_);
        server->calls_.push_back(call);
        server->cv_.notify_all();
        // The lock is still held while the size is read. The count serves as the notification id,
        // so the first call is answered with 1, never with 0, which is no valid id.
        return sd_bus_reply_method_return(m, "u", uint32_t(server->calls_.size()));
    }
    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &NotificationServer::OnNotify, 0),
        SD_BUS_VTABLE_END};

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Call> calls_;
    // Declared last, so it is built after the mutex, the condition variable and the list that
    // OnNotify uses, and destroyed before them.
    test::StandInService service_;
};

class SessionBusTest : public testing::Test {
protected:
    void SetUp() override {
        if (bus_.address().empty()) GTEST_SKIP() << "no dbus-daemon";
        // Copied into a string, because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    test::PrivateBus bus_;
    std::optional<std::string> saved_;
};

TEST_F(SessionBusTest, NoticesReachTheServerOnlyWhileOneOwnsTheName) {
    // Made before the server exists, so one and the same notifier has to notice that the name
    // gained an owner.
    DbusNotifier notifier("Kestrone");
    // Nobody owns the name: the notice is dropped, no service is started for it.
    notifier.Notify({"lost", "", Notice::Urgency::kNormal});
    NotificationServer server(bus_.address());
    ASSERT_TRUE(server.ok());
    // The text is split after \xB0 because a hex escape takes every hex digit that follows, and
    // the C would be read as part of it.
    notifier.Notify({"Temperature abnormal!",
                     "Temperature 95 \xC2\xB0"
                     "C <hot> & rising",
                     Notice::Urgency::kCritical});
    const std::vector<Call> calls = server.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].app, "Kestrone");
    EXPECT_EQ(calls[0].summary, "Temperature abnormal!");
    // The body may carry markup, so &, < and > must arrive escaped; the degree sign passes as
    // UTF-8.
    EXPECT_EQ(calls[0].body,
              "Temperature 95 \xC2\xB0"
              "C &lt;hot&gt; &amp; rising");
    EXPECT_EQ(calls[0].urgency, 2);
    EXPECT_EQ(calls[0].icon, "dialog-warning");
    // -1 leaves the time a notice stays up to the server.
    EXPECT_EQ(calls[0].expire, -1);
}

TEST_F(SessionBusTest, EachAlertChangeOfTheProgramIsNotified) {
    NotificationServer server(bus_.address());
    ASSERT_TRUE(server.ok());
    test::ProgramMachine m;
    DbusNotifier notifier("Kestrone");
    Ports p = m.ports();
    p.notifier = &notifier;
    CKestroneDoc doc(p);
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    auto& chip = m.chip->chip();
    // The fault lasts from 1000 to 6000 ms from now. The twelve steps of 1000 ms below run past
    // its end, so the alert both comes and goes.
    chip.InjectFault({chip.NowMs() + 1000, chip.NowMs() + 6000, simchip::FaultKind::Spike,
                      simchip::Sensor::Temp1, 70});
    for (int i = 0; i < 12; ++i) {
        m.clock.Advance(1000);
        update.Tick();
    }
    const std::vector<Call> calls = server.WaitFor(2);
    // A notice repeated while the alert lasts would take the second place and fail the checks
    // below.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].summary, "Power-off in 30 s: Temperature abnormal!");
    EXPECT_EQ(calls[0].urgency, 2);
    EXPECT_EQ(calls[1].summary, "Video Card Normal");
    EXPECT_EQ(calls[1].urgency, 1);
    EXPECT_EQ(calls[1].body, "All readings are within their limits again.");
}

}  // namespace
}  // namespace kestrone
