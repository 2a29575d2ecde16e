#pragma once

#include <cstdint>
#include <string>

namespace kestrone {

// The identifiers in a PCI hardware path such as
// PCI\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1\000800. Each search runs from the start of
// the path and takes the first occurrence; a part that is missing, or cut short by the end
// of the path, gives an empty or shorter field.
struct HardwareIdFields {
    std::string vendorId;           // 4 characters after "VEN_"
    std::string deviceId;           // 4 characters after "DEV_"
    std::string subsystemVendorId;  // characters 5 to 8 after "SUBSYS_"
    std::string subsystemDeviceId;  // characters 1 to 4 after "SUBSYS_"
};
HardwareIdFields ParseHardwarePath(const std::string& path);

// A device id read as a 16-bit hexadecimal number ("031A" gives 794); leading hex digits
// only, none give 0.
uint16_t DeviceNumberOf(const std::string& deviceId);

// The decimal value of the leading digits of `text` ("4403" gives 4403, "x" gives 0).
int LeadingDecimal(const std::string& text);

// The part of a hardware path between its first "\" and the next one
// (VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1); empty without a "\".
std::string HardwarePathBase(const std::string& path);

// Changes the last two characters of `base` (the revision digits, high then low) to the
// next revision the driver's per-device keys are searched under: A1 -> A2, AF -> B0,
// 09 -> A0, F9 -> 00. A base shorter than two characters is left alone.
void StepRevision(std::string& base);

// ASCII upper case.
std::string UpperAscii(std::string text);

}  // namespace kestrone
