#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ports/clock.h"

namespace kestrone {

// The degree sign the skin shows after temperatures for English users, U+00B0 in UTF-8. (The
// byte 0xBA that once stood for it is the masculine ordinal indicator "º" in code page 1252.)
inline constexpr const char* kDegreeText = "\xC2\xB0";

// "400\nMHz": the clock taken as an unsigned 16-bit number.
std::string ClockText(uint16_t mhz);
// "Low", "Middle", "High" for levels 0, 1, 2 (truncated); nothing for any other level.
std::optional<std::string> FanLevelText(double level);
// "Fan 2: 3200 RPM"; a stopped or unmeasurable fan (0 RPM) says so.
std::string FanSpeedText(int fan, double rpm);
// "1.50V"
std::string VoltText(double volts);
// "45°C\n113°F" for "ENU", else "45 C\n113 F"; °C and °F truncated toward zero.
std::string TemperatureText(double celsius, const std::string& languageCode);

// The readouts without a reading (the chip silent, the reading switched off), as the clocks
// show "--\nMHz": "--V"; "--°C\n--°F" for "ENU", else "-- C\n-- F".
inline constexpr const char* kNoVoltText = "--V";
std::string NoTemperatureText(const std::string& languageCode);

// The status line while the monitor chip gives no readings: silent, or another chip.
inline constexpr const char* kChipSilentStatus = "Monitor chip does not answer";
inline constexpr const char* kChipUnknownStatus = "Monitor chip not recognised";

// Which of the three reported readings are out of range.
struct AlertFlags {
    bool agpVddq = false;
    bool nvvdd = false;
    bool temperature = false;
    bool operator==(const AlertFlags&) const = default;
};

// "Video Card Normal", or the names of the readings out of range and "abnormal!".
std::string StatusText(const AlertFlags& flags);
void StatusText(const AlertFlags& flags, std::string& out);

// The status line as the window shows it: while a power-off is coming (`powerOffIn` seconds,
// -1 for none) "Power-off in 12 s: " before the status.
void ShownStatusText(int powerOffIn, const std::string& status, std::string& out);

// "2003/06/02, 14:05:09, " + status + the details of each flag that is set.
std::string AlertLine(const LocalTime& now, const std::string& status, const AlertFlags& flags,
                      double agpVddq, double nvvdd, double temperature);

}  // namespace kestrone
