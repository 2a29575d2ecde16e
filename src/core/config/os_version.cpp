/*
 * Turns the machine's version record into Windows family and release flags, and maps language
 * identifiers to three-letter codes. Both Fill methods start from the same zeroed and queried
 * record, then classify it by different rules: COSVersion compares exact version numbers and may
 * set no flag, while CPlatformInfo sorts by ranges and has a class for whatever is left over. The
 * two can therefore differ on one machine: a Windows 9x record with version 4.20 has no release
 * flag in the first and is isWin98 in the second.
 */
#include "config/os_version.h"

#include <cstring>

namespace kestrone {

namespace {

// Clears the record, sets its size and asks the machine; an absent identity leaves it clear.
OSVERSIONINFOA QueryVersion(IOSIdentity* os) {
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    if (os) os->GetVersionEx(&info);
    return info;
}

// Empty outside the NT platform. The length is bounded by the array, so a text that fills it
// without a terminating zero isn't read past its end.
std::string CsdText(const OSVERSIONINFOA& info) {
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return {};
    return std::string(info.szCSDVersion, strnlen(info.szCSDVersion, sizeof info.szCSDVersion));
}

}  // namespace

void COSVersion::Fill(IOSIdentity* os) {
    info_ = QueryVersion(os);
    const uint32_t p = info_.dwPlatformId, major = info_.dwMajorVersion, minor = info_.dwMinorVersion;
    const bool win = p == VER_PLATFORM_WIN32_WINDOWS, nt = p == VER_PLATFORM_WIN32_NT;
    is9x_ = win && major == 4;
    isWin95_ = win && major == 4 && minor == 0;
    isWin98_ = win && major == 4 && minor == 10;
    isWinME_ = win && major == 4 && minor == 90;
    // NT 5.2 or 6.0 sets only this flag; NT 3.51 sets none.
    isNT_ = nt && major >= 4;
    isWin2000_ = nt && major == 5 && minor == 0;
    isWinXP_ = nt && major == 5 && minor == 1;
    isNT4_ = nt && major == 4 && minor == 0;
    servicePack_ = CsdText(info_);
}

void CPlatformInfo::Fill(IOSIdentity* os) {
    info_ = QueryVersion(os);
    servicePack_ = CsdText(info_);
    isWin32s_ = isWin95_ = isWin98_ = isWinME_ = false;
    isOtherNT_ = isWin2000_ = isWinXP_ = isNewerNT_ = false;
    isWindowsFamily_ = isWindowsFamily2_ = isNTFamily_ = false;
    const uint32_t major = info_.dwMajorVersion, minor = info_.dwMinorVersion;
    switch (info_.dwPlatformId) {
        case VER_PLATFORM_WIN32_WINDOWS:
            isWindowsFamily_ = isWindowsFamily2_ = true;
            if (major < 4 || (major == 4 && minor == 0))
                isWin95_ = true;
            else if (minor <= 50)
                isWin98_ = true;
            else
                isWinME_ = true;
            break;
        case VER_PLATFORM_WIN32_NT:
            isNTFamily_ = true;
            // Majors 4 and 6 both end in isOtherNT_, while 5.2 gives isNewerNT_.
            if (major != 5)
                isOtherNT_ = true;
            else if (minor == 0)
                isWin2000_ = true;
            else if (minor == 1)
                isWinXP_ = true;
            else
                isNewerNT_ = true;
            break;
        default:
            // A zeroed record, as left by an absent identity, has platform 0 and lands here.
            isWin32s_ = true;
            break;
    }
}

std::string GetLanguageCode(uint16_t langId) {
    static constexpr struct {
        uint16_t id;
        const char* code;
    } kCodes[] = {
        {0x042D, "BAQ"}, {0x0403, "CAT"}, {0x0804, "CHS"}, {0x0404, "CHT"}, {0x0405, "CSY"},
        {0x0406, "DAN"}, {0x0413, "NLD"}, {0x0409, "ENU"}, {0x040B, "FIN"}, {0x0C0C, "FRC"},
        {0x040C, "FRA"}, {0x0407, "DEU"}, {0x0408, "ELL"}, {0x040E, "HUN"}, {0x0421, "IND"},
        {0x0410, "ITA"}, {0x0411, "JPN"}, {0x0412, "KRN"}, {0x0414, "NOR"}, {0x0415, "PLK"},
        {0x0416, "PTB"}, {0x0816, "PTG"}, {0x0419, "RUS"}, {0x041B, "SKY"}, {0x0424, "SLV"},
        {0x080A, "ESM"}, {0x040A, "ESP"}, {0x041D, "SVE"}, {0x041E, "THA"}, {0x041F, "TUR"},
    };
    // The whole 16-bit identifier must match, sublanguage included: 0x0409 gives "ENU", but 0x0809
    // gives an empty string.
    for (const auto& c : kCodes)
        if (c.id == langId) return c.code;
    return {};
}

std::string GetLanguageCode(IOSIdentity* os) {
    return os ? GetLanguageCode(os->GetUserDefaultLangID()) : std::string();
}

}  // namespace kestrone
