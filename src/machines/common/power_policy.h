#pragma once

#include <string>

#include "ports/files.h"
#include "ports/power.h"

namespace kestrone {

// What the administrator's file at `path` (kSystemConfigFile) says of the power-off of a
// lasting alarm for the whole computer, in section [Power]: PowerOff=forbid, or allow (the same
// as no file). It is read through the files port's bounded plain-file read (a pipe
// or device there never holds the caller up). No file, or PowerOff=allow: available. A file
// that is there but cannot be read, or holds another value: forbidden, since what the
// administrator meant is unknown and a forced power-off is the one step not taken back.
PowerOffAvailability AdminPowerOff(IFiles& files, const std::string& path);

// logind's answer to CanPowerOff ("yes", "challenge", "no", "na"), or why there was none.
struct LogindAnswer {
    bool answered = false;
    std::string value;  // the answer, or what went wrong
};
PowerOffAvailability LogindPowerOff(const LogindAnswer& answer);

}  // namespace kestrone
