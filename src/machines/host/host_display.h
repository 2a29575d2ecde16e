#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ports/display.h"

namespace kestrone {

// The X display through XRandR: the modes of its primary output (or the first connected
// one), the mode of its CRTC, and a change of that CRTC's mode. Colour depth is the
// screen's (24-bit visuals report 32 bits per pixel, as Windows does for them); modes of
// another depth are refused. Without an X display there are no modes and nothing changes.
// libX11 and libXrandr are loaded when the modes are first read; without them there are no
// modes either, after one line through `report`.
class HostDisplay final : public IDisplay {
public:
    using Report = std::function<void(const std::string&)>;
    // `displayName` as XOpenDisplay takes it; empty for $DISPLAY.
    explicit HostDisplay(std::string displayName = std::string(), Report report = {});
    ~HostDisplay() override;
    HostDisplay(const HostDisplay&) = delete;
    HostDisplay& operator=(const HostDisplay&) = delete;

    bool EnumDisplaySettings(uint32_t index, DisplayModeRecord* mode) override;
    ScreenCaps GetScreenCaps() override;
    long ChangeDisplaySettings(const DisplayModeRecord& mode, uint32_t flags) override;

    bool IsOpen();

    struct X;

private:
    struct Mode {
        unsigned long id;
        uint32_t width, height, rate;
    };
    bool Open();
    void Refresh();

    std::string name_;
    Report report_;
    std::unique_ptr<X> x_;
    void* display_ = nullptr;  // Display*
    bool tried_ = false;
    int bits_ = 32;
    std::vector<Mode> modes_;
};

}  // namespace kestrone
