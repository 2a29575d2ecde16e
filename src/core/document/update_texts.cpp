/*
 * Turns readings, alert flags and times into the strings the window and the alert log lines show.
 * The functions keep no state; each result depends on the arguments alone. Voltages and the
 * details of an alert line go through Fixed, which keeps the decimal point independent of the
 * locale. Values that could not be converted to an integer are caught by range checks first,
 * because such a conversion is undefined in C++.
 */
#include "document/update_texts.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kestrone {

namespace {

// printf's "%W.Pf" in the "C" locale, whatever locale the program runs in: the window's
// toolkit switches to the user's locale, which would write "1,50V".
std::string Fixed(double value, int width, int precision) {
    // A huge value needs more than 64 characters in fixed notation; to_chars then reports an error
    // and the text becomes "?".
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    std::string text = ec == std::errc() ? std::string(buf, end) : std::string("?");
    // The width is a minimum: 45 with width 3 and no decimals gives " 45", while 1.5 with width 2
    // and two decimals is already four characters and stays "1.50".
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

}  // namespace

std::string ClockText(uint16_t mhz) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d\nMHz", static_cast<int>(mhz));
    return buf;
}

// Truncation goes toward zero, so -0.5 counts as level 0 and 2.9 as level 2. The range test is
// written negated so that NaN, which fails both comparisons, also gives nothing.
std::optional<std::string> FanLevelText(double level) {
    // Truncation of a level outside int's range has no value; those levels show nothing.
    if (!(level > -1.0 && level < 3.0)) return std::nullopt;
    switch (static_cast<int>(level)) {
        case 0:
            return "Low";
        case 1:
            return "Middle";
        case 2:
            return "High";
    }
    return std::nullopt;
}

std::string FanSpeedText(int fan, double rpm) {
    // Negative, NaN and values from 1e6 up become 0 and read as stopped, as does a speed below
    // 0.5, which rounds to 0.
    const long whole = rpm > 0 && rpm < 1e6 ? std::lround(rpm) : 0;
    char buf[48];
    if (whole > 0)
        std::snprintf(buf, sizeof buf, "Fan %d: %ld RPM", fan, whole);
    else
        std::snprintf(buf, sizeof buf, "Fan %d: stopped", fan);
    return buf;
}

std::string VoltText(double volts) {
    return Fixed(volts, 1, 2) + "V";
}

std::string TemperatureText(double celsius, const std::string& languageCode) {
    // Readings are register bytes, but guard the conversion anyway.
    const int c = celsius > -1e6 && celsius < 1e6 ? static_cast<int>(celsius) : 0;
    // Computed from the truncated Celsius value, so the two lines agree: 21.7 gives 21 and then
    // 69.8, shown as 69, not the 71 that 21.7 itself would give.
    const int f = static_cast<int>(c * 1.8 + 32);
    char buf[64];
    if (languageCode == "ENU")
        std::snprintf(buf, sizeof buf, "%d%sC\n%d%sF", c, kDegreeText, f, kDegreeText);
    else
        std::snprintf(buf, sizeof buf, "%d C\n%d F", c, f);
    return buf;
}

std::string NoTemperatureText(const std::string& languageCode) {
    return languageCode == "ENU" ? std::string("--") + kDegreeText + "C\n--" + kDegreeText + "F"
                                 : std::string("-- C\n-- F");
}

void StatusText(const AlertFlags& flags, std::string& text) {
    // Written into the caller's string: the update keeps one and reuses its capacity.
    text.assign("Video Card Normal");
    bool any = false;
    // The first name replaces the normal text and later ones are appended. The names end in a
    // space, so two flags give "AGP VDDQ NVVDD abnormal!".
    auto add = [&](const char* name) {
        if (any)
            text.append(name);
        else
            text.assign(name);
        any = true;
    };
    if (flags.temperature) add("Temperature ");
    if (flags.agpVddq) add("AGP VDDQ ");
    if (flags.nvvdd) add("NVVDD ");
    if (any) text.append("abnormal!");
}

std::string StatusText(const AlertFlags& flags) {
    std::string text;
    StatusText(flags, text);
    return text;
}

void ShownStatusText(int powerOffIn, const std::string& status, std::string& out) {
    // Zero still counts as a coming power-off and shows "Power-off in 0 s: ".
    if (powerOffIn < 0) {
        out.assign(status);
        return;
    }
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "Power-off in %d s: ", powerOffIn);
    // The prefix overwrites `out` before `status` is read, so the two must be different strings.
    out.assign(prefix).append(status);
}

std::string AlertLine(const LocalTime& now, const std::string& status, const AlertFlags& flags,
                      double agpVddq, double nvvdd, double temperature) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d, %02d:%02d:%02d, ", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    std::string line = buf + status;
    // The leading comma belongs to each detail, so unset flags leave no gap: 1.5 V and 95 degrees
    // add ", AGP VDDQ:1.50, Temp: 95".
    if (flags.agpVddq) line += ", AGP VDDQ:" + Fixed(agpVddq, 2, 2);
    if (flags.nvvdd) line += ", NVVDD:" + Fixed(nvvdd, 2, 2);
    if (flags.temperature) line += ", Temp:" + Fixed(temperature, 3, 0);
    return line;
}

}  // namespace kestrone
