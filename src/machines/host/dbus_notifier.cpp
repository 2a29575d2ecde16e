/*
 * Sends each notice as an asynchronous D-Bus call and collects the server's answer later. Notify
 * loads the library, opens or reopens the connection, runs the callbacks of waiting answers and
 * only then builds the new message, because those callbacks set the lastId_ that the message
 * carries. The connection and lastId_ outlive a single call; a failure while building or sending
 * closes the connection and leaves the next notice to open another.
 */
#include "host/dbus_notifier.h"

#include "host/sd_bus_library.h"

namespace kestrone {

namespace {

// Servers that understand markup in the body would read "<" and "&" as markup.
std::string EscapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

DbusNotifier::DbusNotifier(std::string appName, Report report)
    : appName_(std::move(appName)), report_(std::move(report)) {}

DbusNotifier::~DbusNotifier() {
    if (bus_) sd_->flush_close_unref(bus_);
}

struct DbusReply {
    static int OnReply(sd_bus_message* reply, void* self, sd_bus_error* error);
};

// Runs from sd.process inside a later Notify. An error reply or an unreadable one leaves lastId_
// as it was.
int DbusReply::OnReply(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto* notifier = static_cast<DbusNotifier*>(self);
    const SdBusLibrary& sd = *notifier->sd_;
    uint32_t id = 0;
    if (!sd.message_is_method_error(reply, nullptr) && sd.message_read(reply, "u", &id) >= 0)
        notifier->lastId_ = id;
    return 0;
}

void DbusNotifier::Notify(const Notice& notice) {
    if (!sd_) {
        sd_ = std::make_unique<SdBusLibrary>("desktop notices");
        if (!sd_->Load() && report_) report_(sd_->library.Missing());
    }
    if (!sd_->Load()) return;
    const SdBusLibrary& sd = *sd_;
    // flush_close_unref gives back null, so a dropped connection falls through to the open below.
    if (bus_ && !sd.is_open(bus_)) bus_ = sd.flush_close_unref(bus_);
    // A session bus that appears later (the desktop started after us) is still found.
    if (!bus_ && sd.open_user(&bus_) < 0) {
        bus_ = nullptr;
        return;
    }
    // Answers to earlier notices: the id to replace.
    while (sd.process(bus_, nullptr) > 0) {
    }

    sd_bus_message* m = nullptr;
    int r = sd.message_new_method_call(bus_, &m, "org.freedesktop.Notifications",
                                       "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    if (r >= 0) r = sd.message_set_auto_start(m, 0);
    const char* icon =
        notice.urgency == Notice::Urgency::kCritical ? "dialog-warning" : "dialog-information";
    // The signature covers app name, id to replace, icon, summary, body and the action list; the
    // final 0 is that list's length, so no strings follow it.
    if (r >= 0)
        r = sd.message_append(m, "susssas", appName_.c_str(), lastId_, icon, notice.summary.c_str(),
                              EscapeMarkup(notice.body).c_str(), 0);
    if (r >= 0) r = sd.message_open_container(m, 'a', "{sv}");
    if (r >= 0)
        r = sd.message_append(m, "{sv}", "urgency", "y", static_cast<uint8_t>(notice.urgency));
    if (r >= 0) r = sd.message_append(m, "{sv}", "desktop-entry", "s", "kestrone");
    if (r >= 0) r = sd.message_close_container(m);
    // -1 leaves it to the server how long the notice stays up.
    if (r >= 0) r = sd.message_append(m, "i", -1);
    if (r >= 0) r = sd.call_async(bus_, nullptr, m, &DbusReply::OnReply, this, 0);
    sd.message_unref(m);
    if (r >= 0) r = sd.flush(bus_);
    // A broken connection is opened again at the next notice.
    if (r < 0) bus_ = sd.flush_close_unref(bus_);
}

}  // namespace kestrone
