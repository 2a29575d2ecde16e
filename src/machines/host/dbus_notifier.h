#pragma once

#include <cstdint>
#include <string>

#include "ports/notifier.h"

struct sd_bus;

namespace kestrone {

// Desktop notifications through org.freedesktop.Notifications on the session bus (sd-bus;
// the bus of DBUS_SESSION_BUS_ADDRESS). The call is sent without waiting for the answer, so
// a slow or stuck desktop never holds up monitoring. The bus is asked not to start a
// service for the name: without a server that owns it already, a notice is dropped. Each
// notice replaces the previous one, so the desktop shows the current state.
class DbusNotifier final : public INotifier {
public:
    explicit DbusNotifier(std::string appName);
    ~DbusNotifier() override;
    DbusNotifier(const DbusNotifier&) = delete;
    DbusNotifier& operator=(const DbusNotifier&) = delete;

    void Notify(const Notice& notice) override;
    // The server's id of the last notice it took (0: none yet); read back at the next notice.
    uint32_t LastId() const { return lastId_; }

private:
    friend struct DbusReply;

    std::string appName_;
    sd_bus* bus_ = nullptr;
    uint32_t lastId_ = 0;
};

}  // namespace kestrone
