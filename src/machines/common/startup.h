#pragma once

#include <memory>
#include <string>

#include "common/machine_lock.h"
#include "host/diagnosis.h"
#include "host/first_start.h"
#include "machine.h"

namespace kestrone {

// The start-up that every program watching a machine makes before its own: the machine named
// on its command line, opened for the running program and locked for the run.

// The option's line in a program's usage text.
inline constexpr const char* kMachineOptionUsage =
    "  --machine  the simulated machine of the program folder (default) or this computer\n";

// "--machine=KIND" puts KIND in `kind`; false for any other argument.
bool TakeMachineOption(const std::string& argument, std::string* kind);

// The machine and its lock, held while the program runs.
struct LockedMachine {
    std::unique_ptr<Machine> machine;
    std::unique_ptr<MachineLock> lock;
    // The real machine: what its start-up did (lines for the user) and the lock on the
    // card's monitor bus.
    HostCardState host;
};

// Opens the machine of `kind` ("sim", "host", or empty for the simulated one) as the running
// program sees it, and takes its lock: only one program watches a machine. False with the
// reason in `error` otherwise; `machine` is left set when only the lock could not be taken.
// On the real machine, the installation's part comes next (PrepareHostCard): the card's
// factory settings, its monitor bus, and the bus's lock, which another program may hold.
bool OpenLockedMachine(const std::string& kind, LockedMachine* out, std::string* error);

// What this computer offers the program and what it lacks (host/diagnosis.h), looked at where
// the real machine's start would look; nothing is written, and the machine is not opened.
Diagnosis DiagnoseThisComputer();

}  // namespace kestrone
