#include "sim/sim_power.h"

#include <cstdio>

namespace kestrone {

bool SimPower::MessageBeep(uint32_t type) {
    ++beeps;
    lastBeepType = type;
    if (speaker) speaker(type);
    return true;
}

bool SimPower::EnableShutdownPrivilege() {
    privilegeEnabled = true;
    return true;
}

bool SimPower::ExitWindowsEx(uint32_t flags, uint32_t /*reason*/) {
    ++powerOffRequests;
    lastExitFlags = flags;
    char line[160];
    std::snprintf(line, sizeof line,
                  "Simulated machine: Windows would shut down now (ExitWindowsEx flags 0x%02X)",
                  flags);
    if (notice)
        notice(line);
    else
        std::fprintf(stderr, "%s\n", line);
    return true;
}

}  // namespace kestrone
