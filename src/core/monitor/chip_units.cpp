#include "monitor/chip_units.h"

#include <algorithm>
#include <cmath>

namespace kestrone::chip_units {

namespace {

constexpr double kCountVolts = 0.008;   // one chip count
constexpr double kCountsPerVolt = 125;  // 1 / 0.008
constexpr double kTachClock = 1350000.0;

double DividerSum(const VoltItem& v) {
    return static_cast<double>(static_cast<int64_t>(v.R1) + v.R2);
}

}  // namespace

bool IntegerPart(double value, int64_t* out) {
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return false;
    *out = static_cast<int64_t>(value);
    return true;
}

// The conversions divide by 0.008 and multiply by it again, so a count loaded and saved
// unchanged may come back as 92.99999999 instead of 93; within a hair of a whole number the
// whole number is meant.
bool CountPart(double value, int64_t* out) {
    if (!std::isfinite(value)) return false;
    double nearest = std::round(value);
    if (std::fabs(value - nearest) < 1e-9 * std::max(1.0, std::fabs(value))) value = nearest;
    return IntegerPart(value, out);
}

bool ToRegister(double value, uint8_t* out) {
    int64_t n = 0;
    if (!IntegerPart(value, &n)) return false;
    *out = static_cast<uint8_t>(n & 0xFF);
    return true;
}

bool HasDivider(const VoltItem& v) {
    return v.R2 != 0 && static_cast<int64_t>(v.R1) + v.R2 != 0;
}

double CountsToVolts(double raw, const VoltItem& v) {
    if (!HasDivider(v)) return 0;
    return ((raw * DividerSum(v)) * kCountVolts) / v.R2;
}

bool VoltsToCounts(double volts, const VoltItem& v, int64_t* out) {
    if (!HasDivider(v)) return false;
    return CountPart(((v.R2 * volts) * kCountsPerVolt) / DividerSum(v), out);
}

bool VoltsToRegister(double volts, const VoltItem& v, uint8_t* out) {
    if (!HasDivider(v)) return false;
    int64_t counts = 0;
    if (!CountPart(((v.R2 * volts) / DividerSum(v)) * kCountsPerVolt, &counts)) return false;
    *out = static_cast<uint8_t>(counts & 0xFF);
    return true;
}

double CountToRpm(uint8_t count, uint8_t fanDiv) {
    return (kTachClock / count) / fanDiv;
}

double RpmToCount(double rpm, uint8_t fanDiv) {
    return (kTachClock / rpm) / fanDiv;
}

}  // namespace kestrone::chip_units
