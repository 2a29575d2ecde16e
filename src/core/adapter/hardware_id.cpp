/*
 * Takes PCI hardware paths apart, reads the numbers in their parts, and steps a path's revision
 * digits so that registry keys of neighbouring revisions can be tried.
 */
#include "adapter/hardware_id.h"

#include <cctype>

namespace kestrone {

namespace {
// Takes up to count characters that begin skip places after the tag: SUBSYS_C0DED7A0 with skip 4
// gives D7A0. The size test matters because substr throws when it starts beyond the end.
std::string After(const std::string& path, const char* tag, size_t skip, size_t count) {
    size_t pos = path.find(tag);
    if (pos == std::string::npos) return {};
    pos += std::char_traits<char>::length(tag) + skip;
    if (pos >= path.size()) return {};
    return path.substr(pos, count);
}
}  // namespace

HardwareIdFields ParseHardwarePath(const std::string& path) {
    HardwareIdFields f;
    f.vendorId = After(path, "VEN_", 0, 4);
    f.deviceId = After(path, "DEV_", 0, 4);
    f.subsystemVendorId = After(path, "SUBSYS_", 4, 4);
    f.subsystemDeviceId = After(path, "SUBSYS_", 0, 4);
    return f;
}

uint16_t DeviceNumberOf(const std::string& deviceId) {
    uint32_t value = 0;
    for (char c : deviceId) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        // The mask keeps the last four digits of a longer number: "12345" gives 0x2345.
        value = ((value << 4) | static_cast<uint32_t>(digit)) & 0xFFFF;
    }
    return static_cast<uint16_t>(value);
}

int LeadingDecimal(const std::string& text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        if (value > 100'000'000) break;  // the digits that matter are long read by then
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string HardwarePathBase(const std::string& path) {
    size_t first = path.find('\\');
    if (first == std::string::npos) return {};
    size_t next = path.find('\\', first + 1);
    return path.substr(first + 1, next == std::string::npos ? std::string::npos : next - first - 1);
}

void StepRevision(std::string& base) {
    if (base.size() < 2) return;
    char& high = base[base.size() - 2];
    char& low = base[base.size() - 1];
    ++low;
    // The low digit counts through 0 to 9 only; any other character becomes 0 and carries. The
    // high digit runs 0 to 9, then A to F, then back to 0, so the cycle has 16 x 10 = 160 values.
    if (low < '0' || low > '9') {
        low = '0';
        ++high;
    }
    if (high < '0')
        high = '0';
    else if (high > '9' && high < 'A')
        high = 'A';
    else if (high > 'F')
        high = '0';
}

std::string UpperAscii(std::string text) {
    // The cast is needed because toupper is undefined for negative char values.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace kestrone
