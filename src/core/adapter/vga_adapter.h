#pragma once

#include <cstdint>
#include <string>

#include "adapter/build_settings.h"
#include "adapter/display_modes.h"
#include "adapter/vga_card.h"
#include "config/os_version.h"
#include "ports/ports.h"

namespace kestrone {

// What the program tells about the card.
struct VgaInfo {
    std::string subsystemDeviceId;  // 4 hex digits
    std::string deviceId;           // 4 hex digits
    std::string driverVersion;      // 3 or 4 characters
    std::string modelName;
    std::string chipType;
    uint16_t memorySize = 0;  // MB
    std::string memorySizeText;
    std::string biosVersion;
    uint16_t currentWidth = 0, currentHeight = 0, currentBits = 0;
    int32_t currentRefresh = 0;
};

// The graphics adapter: building it detects the card. Card operations answer false (or
// nothing) unless the card was found; display-mode operations also work without a card
// when errors are not shown.
class CVgaAdapter {
public:
    CVgaAdapter(bool showErrors, const Ports& ports, const std::string& makerId = kMakerId);

    bool IsDetected() const { return detected_; }
    // nullptr when the card was not detected.
    const VgaInfo* GetVgaInfo();

    bool GetCurrentClocks(uint16_t& core, uint16_t& mem) const;
    bool GetDefaultClocks(uint16_t& core, uint16_t& mem) const;
    bool GetClockLimits(uint16_t& coreMax, uint16_t& coreMin, uint16_t& memMax,
                        uint16_t& memMin) const;
    bool SetClocks(uint16_t core, uint16_t mem, bool test);
    // The line about the clocks the last SetClocks asked and the card did not take; empty
    // when it took them.
    std::string ClocksNotTakenLine() const;
    bool SetLoadOnStartup(bool on);
    bool IsLoadOnStartup() const;
    bool Has3DClocks() const;

    bool GetCurrentMode(uint16_t& width, uint16_t& height, uint16_t& bits, int32_t& refresh);
    void AttachModeLists(IChoiceList* resolution, IChoiceList* colour, IChoiceList* refresh);
    void OnResolutionChanged();
    void OnColourChanged();
    void OnRefreshChanged();
    bool ApplySelectedMode();

    CVgaCard& Card() { return card_; }
    CDisplayModes& Modes() { return modes_; }

private:
    bool ModesAvailable() const { return detected_ || !showErrors_; }

    Ports ports_;
    CPlatformInfo platform_;
    VgaInfo info_;
    CDisplayModes modes_;
    CVgaCard card_;
    bool detected_ = false;
    bool showErrors_ = true;
};

}  // namespace kestrone
