#pragma once

#include <cstdint>
#include <string>

namespace kestrone {

// Fields of a display-mode record that a change sets.
inline constexpr uint32_t DM_BITSPERPEL = 0x00040000;
inline constexpr uint32_t DM_PELSWIDTH = 0x00080000;
inline constexpr uint32_t DM_PELSHEIGHT = 0x00100000;
inline constexpr uint32_t DM_DISPLAYFREQUENCY = 0x00400000;

// Flags of a change.
inline constexpr uint32_t CDS_UPDATEREGISTRY = 0x00000001;
inline constexpr uint32_t CDS_RESET = 0x40000000;

// Results of a change.
inline constexpr long DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr long DISP_CHANGE_RESTART = 1;
inline constexpr long DISP_CHANGE_FAILED = -1;
inline constexpr long DISP_CHANGE_BADMODE = -2;

// The parts of the platform's display-mode record the program uses. A frequency of 0 or 1
// means the driver's default rate; 0xFFFFFFFF (-1) the best rate the monitor takes.
struct DisplayModeRecord {
    uint32_t dmSize = sizeof(DisplayModeRecord);
    uint32_t dmFields = 0;
    uint32_t dmPelsWidth = 0;
    uint32_t dmPelsHeight = 0;
    uint32_t dmBitsPerPel = 0;
    uint32_t dmDisplayFrequency = 0;
};

// What the screen's device context reports: HORZRES, VERTRES, BITSPIXEL, VREFRESH.
struct ScreenCaps {
    int horzRes = 0;
    int vertRes = 0;
    int bitsPixel = 0;
    int vRefresh = 0;
};

// The desktop's display: the modes its driver offers, the mode in force, and the change.
class IDisplay {
public:
    virtual ~IDisplay() = default;
    // The mode at `index` of the driver's list; false past its end.
    virtual bool EnumDisplaySettings(uint32_t index, DisplayModeRecord* mode) = 0;
    virtual ScreenCaps GetScreenCaps() = 0;
    // Changes the desktop to `mode` (only the fields named in dmFields count).
    virtual long ChangeDisplaySettings(const DisplayModeRecord& mode, uint32_t flags) = 0;
    // Why no mode can be changed on this display, in a sentence for the user (a Wayland
    // session, no display, no XRandR); empty when modes can be changed.
    virtual std::string WhyModesCannotChange() { return {}; }
};

}  // namespace kestrone
