#pragma once

#include <cstdint>
#include <string>

namespace kestrone {

// The service manager's readiness protocol, spoken directly: `state` ("READY=1",
// "WATCHDOG=1", "STATUS=...", newline-separated) in one datagram to the AF_UNIX socket that
// NOTIFY_SOCKET names (a path, or "@" for the abstract namespace). Written here rather than
// taken from libsystemd, which a monitor would otherwise map for four short messages. False
// when there is no such socket or the datagram cannot be sent; nothing happens then.
bool NotifyServiceManager(const std::string& state);

// The watchdog interval the manager asks this process for in microseconds (WATCHDOG_USEC,
// when WATCHDOG_PID is unset or names this process); 0 when it asks for none.
uint64_t ServiceWatchdogUsec();

}  // namespace kestrone
