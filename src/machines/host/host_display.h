#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ports/display.h"

namespace kestrone {

// The display server of the session.
struct DisplayServer {
    std::string wayland;  // WAYLAND_DISPLAY, or "wayland" for a session of that type
    std::string x11;      // DISPLAY (under Wayland: Xwayland's)
    bool x11Opens = false;
    int randrMajor = -1, randrMinor = 0;  // the X server's XRandR version; -1: none
    std::string missing;  // why libX11 or libXrandr could not be loaded; empty when loaded
};
// The session's: the environment, and the X server asked for XRandR. `displayName` as
// XOpenDisplay takes it; empty for $DISPLAY.
DisplayServer DisplayServerOfSession(const std::string& displayName = {});
// Why a program cannot change the display mode there, in a sentence for the user; empty when
// it can. Under Wayland only the desktop's own settings change it (Xwayland's XRandR is a
// picture of the outputs that takes no changes).
std::string WhyModeCannotChange(const DisplayServer& server);

// The X display through XRandR: the modes of its primary output (or the first connected
// one), the mode of its CRTC, and a change of that CRTC's mode. Colour depth is the
// screen's (24-bit visuals report 32 bits per pixel, as Windows does for them); modes of
// another depth are refused. Without an X display there are no modes and nothing changes; in a
// Wayland session nothing changes either.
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
    std::string WhyModesCannotChange() override;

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
    bool sessionKnown_ = false;
    std::string whyNot_;
    int bits_ = 32;
    std::vector<Mode> modes_;
};

}  // namespace kestrone
