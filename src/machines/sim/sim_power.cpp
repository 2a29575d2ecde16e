/*
 * Stands in for speaker and power switch: each call is recorded in public fields, then handed to
 * an optional callback. Whether a shutdown is granted depends on the availability field, which
 * FromDescription does not set itself but returns a value for.
 */
#include "sim/sim_power.h"

#include <cstdio>

#include "common/host_files.h"
#include "common/journal.h"
#include "common/power_policy.h"
#include "config/profile_file.h"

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
    // A refused request is still counted and reported; the line then carries the reason and the
    // call returns false.
    const std::string text = availability.Available()
                                 ? std::string(line)
                                 : std::string(line) + "; not done: " + availability.reason;
    if (notice)
        notice(text);
    else
        SayOnStandardError(kJournalWarning, text);
    return availability.Available();
}

PowerOffAvailability SimPower::FromDescription(const std::string& descriptionFile) {
    PowerOffAvailability admin = AdminPowerOff(PlainFiles(), descriptionFile);
    // The administrator's refusal wins: the logind answer is read only when this check passes, and
    // counts as yes when unset.
    if (!admin.Available()) return admin;
    const std::string logind =
        CProfileFile(descriptionFile, &PlainFiles()).ReadString("Power", "CanPowerOff", "yes");
    return LogindPowerOff({true, logind});
}

}  // namespace kestrone
