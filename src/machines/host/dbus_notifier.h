#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ports/notifier.h"

struct sd_bus;

namespace kestrone {

struct SdBusLibrary;

// Desktop notifications through org.freedesktop.Notifications on the session bus (sd-bus;
// the bus of DBUS_SESSION_BUS_ADDRESS). The call is sent without waiting for the answer, so
// a slow or stuck desktop never holds up monitoring. The bus is asked not to start a
// service for the name: without a server that owns it already, a notice is dropped. Each
// notice replaces the previous one, so the desktop shows the current state. libsystemd is
// loaded at the first notice; without it notices are dropped after one line through `report`.
class DbusNotifier final : public INotifier {
public:
    using Report = std::function<void(const std::string&)>;
    explicit DbusNotifier(std::string appName, Report report = {});
    ~DbusNotifier() override;
    DbusNotifier(const DbusNotifier&) = delete;
    DbusNotifier& operator=(const DbusNotifier&) = delete;

    void Notify(const Notice& notice) override;
    // The server's id of the last notice it took (0: none yet); read back at the next notice.
    uint32_t LastId() const { return lastId_; }

private:
    friend struct DbusReply;

    std::string appName_;
    Report report_;
    std::unique_ptr<SdBusLibrary> sd_;
    sd_bus* bus_ = nullptr;
    uint32_t lastId_ = 0;
};

}  // namespace kestrone
