#pragma once

#include <cstdint>
#include <string>

#include "ports/os_identity.h"

namespace kestrone {

// Windows family and version flags, filled once from the machine's version record (none
// without an identity).
class COSVersion {
public:
    explicit COSVersion(IOSIdentity* os) { Fill(os); }
    explicit COSVersion(IOSIdentity& os) { Fill(&os); }

    const OSVERSIONINFOA& Info() const { return info_; }
    bool is9x() const { return is9x_; }
    bool isWin95() const { return isWin95_; }
    bool isWin98() const { return isWin98_; }
    bool isWinME() const { return isWinME_; }
    bool isNT() const { return isNT_; }
    bool isWin2000() const { return isWin2000_; }
    bool isWinXP() const { return isWinXP_; }
    bool isNT4() const { return isNT4_; }
    const std::string& ServicePack() const { return servicePack_; }

private:
    void Fill(IOSIdentity* os);

    OSVERSIONINFOA info_{};
    uint32_t is9x_ = 0, isWin95_ = 0, isWin98_ = 0, isWinME_ = 0;
    uint32_t isNT_ = 0, isWin2000_ = 0, isWinXP_ = 0, isNT4_ = 0;
    std::string servicePack_;
};

// The same record for the adapter code: exactly one of the first eight flags is set.
class CPlatformInfo {
public:
    explicit CPlatformInfo(IOSIdentity* os) { Fill(os); }
    explicit CPlatformInfo(IOSIdentity& os) { Fill(&os); }

    const OSVERSIONINFOA& Info() const { return info_; }
    const std::string& ServicePack() const { return servicePack_; }
    bool isWin32s() const { return isWin32s_; }
    bool isWin95() const { return isWin95_; }
    bool isWin98() const { return isWin98_; }
    bool isWinME() const { return isWinME_; }
    bool isOtherNT() const { return isOtherNT_; }
    bool isWin2000() const { return isWin2000_; }
    bool isWinXP() const { return isWinXP_; }
    bool isNewerNT() const { return isNewerNT_; }
    bool isWindowsFamily() const { return isWindowsFamily_; }
    bool isWindowsFamily2() const { return isWindowsFamily2_; }
    bool isNTFamily() const { return isNTFamily_; }

private:
    void Fill(IOSIdentity* os);

    OSVERSIONINFOA info_{};
    std::string servicePack_;
    bool isWin32s_ = false, isWin95_ = false, isWin98_ = false, isWinME_ = false;
    bool isOtherNT_ = false, isWin2000_ = false, isWinXP_ = false, isNewerNT_ = false;
    bool isWindowsFamily_ = false, isWindowsFamily2_ = false, isNTFamily_ = false;
};

// Three-letter code of the user's default language ("ENU" for 0x0409), or empty.
std::string GetLanguageCode(IOSIdentity* os);
std::string GetLanguageCode(uint16_t langId);

}  // namespace kestrone
