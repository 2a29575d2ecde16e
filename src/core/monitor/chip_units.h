#pragma once

#include <cstdint>

#include "monitor/monitor_items.h"

// The chip's units and the whole numbers that hold them: voltages in 8 mV counts behind an
// item's divider, fan speeds as tachometer counts, and the integer parts the settings tree
// and the limit registers keep.
namespace kestrone::chip_units {

// The integer part of a value that is to be stored; false when it has none.
bool IntegerPart(double value, int64_t* out);
// The integer part of a count computed from volts, a hair below a whole number taken as it.
bool CountPart(double value, int64_t* out);
// The low byte of the integer part, for a register; false when it has none.
bool ToRegister(double value, uint8_t* out);

// Whether the item's divider gives a voltage at all.
bool HasDivider(const VoltItem& v);
// Stored counts to volts (0 without a usable divider).
double CountsToVolts(double raw, const VoltItem& v);
// Volts to stored counts; false without a usable divider.
bool VoltsToCounts(double volts, const VoltItem& v, int64_t* out);
// A limit in volts to the limit register's counts; false without a usable divider.
bool VoltsToRegister(double volts, const VoltItem& v, uint8_t* out);

// A tachometer count (not 0) to RPM at the fan divider (not 0), and back.
double CountToRpm(uint8_t count, uint8_t fanDiv);
double RpmToCount(double rpm, uint8_t fanDiv);

}  // namespace kestrone::chip_units
