/*
 * Reads and changes the desktop's display mode over XRandR and presents it in the terms of the
 * Windows display calls. Open connects once, caches the colour depth and lets Refresh fill the
 * mode list; enumeration and mode changes then work from that list, while the current CRTC is
 * asked of the server at each call. Whether a change is possible at all is judged separately by
 * DisplayServerOfSession, over a short-lived connection of its own, and WhyModeCannotChange turns
 * its findings into a sentence. Resources, output and CRTC records from XRandR belong to the
 * caller and are freed in the function that got them.
 */
#include "host/host_display.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <cstdlib>

#include "common/dl_library_loader.h"

namespace kestrone {

// libX11 and libXrandr, bound when the display modes are first read: a headless monitor and
// the simulated machine never need them.
struct HostDisplay::X {
    decltype(&XOpenDisplay) OpenDisplay = nullptr;
    decltype(&XCloseDisplay) CloseDisplay = nullptr;
    decltype(&XSetErrorHandler) SetErrorHandler = nullptr;
    decltype(&XGrabServer) GrabServer = nullptr;
    decltype(&XUngrabServer) UngrabServer = nullptr;
    decltype(&XSync) Sync = nullptr;
    decltype(&XRRQueryExtension) RRQueryExtension = nullptr;
    decltype(&XRRQueryVersion) RRQueryVersion = nullptr;
    decltype(&XRRGetScreenResourcesCurrent) RRGetScreenResourcesCurrent = nullptr;
    decltype(&XRRFreeScreenResources) RRFreeScreenResources = nullptr;
    decltype(&XRRGetOutputPrimary) RRGetOutputPrimary = nullptr;
    decltype(&XRRGetOutputInfo) RRGetOutputInfo = nullptr;
    decltype(&XRRFreeOutputInfo) RRFreeOutputInfo = nullptr;
    decltype(&XRRGetCrtcInfo) RRGetCrtcInfo = nullptr;
    decltype(&XRRFreeCrtcInfo) RRFreeCrtcInfo = nullptr;
    decltype(&XRRSetScreenSize) RRSetScreenSize = nullptr;
    decltype(&XRRSetCrtcConfig) RRSetCrtcConfig = nullptr;
    OptionalLibrary x11{"libX11.so.6", "reading and changing the display mode"};
    OptionalLibrary xrandr{"libXrandr.so.2", "reading and changing the display mode"};

    // Empty when bound, else the line that says what is missing.
    std::string Load() {
        const bool core =
            x11.Bind(OpenDisplay, "XOpenDisplay") && x11.Bind(CloseDisplay, "XCloseDisplay") &&
            x11.Bind(SetErrorHandler, "XSetErrorHandler") && x11.Bind(GrabServer, "XGrabServer") &&
            x11.Bind(UngrabServer, "XUngrabServer") && x11.Bind(Sync, "XSync");
        if (!core) return x11.Missing();
        const bool randr =
            xrandr.Bind(RRQueryExtension, "XRRQueryExtension") &&
            xrandr.Bind(RRQueryVersion, "XRRQueryVersion") &&
            xrandr.Bind(RRGetScreenResourcesCurrent, "XRRGetScreenResourcesCurrent") &&
            xrandr.Bind(RRFreeScreenResources, "XRRFreeScreenResources") &&
            xrandr.Bind(RRGetOutputPrimary, "XRRGetOutputPrimary") &&
            xrandr.Bind(RRGetOutputInfo, "XRRGetOutputInfo") &&
            xrandr.Bind(RRFreeOutputInfo, "XRRFreeOutputInfo") &&
            xrandr.Bind(RRGetCrtcInfo, "XRRGetCrtcInfo") &&
            xrandr.Bind(RRFreeCrtcInfo, "XRRFreeCrtcInfo") &&
            xrandr.Bind(RRSetScreenSize, "XRRSetScreenSize") &&
            xrandr.Bind(RRSetCrtcConfig, "XRRSetCrtcConfig");
        return randr ? std::string() : xrandr.Missing();
    }
};

namespace {

Display* Dpy(void* p) {
    return static_cast<Display*>(p);
}

// Refresh rate is the pixel clock over the pixels of a whole frame, blanking included: 148500000 /
// (2200 * 1125) = 60. An interlaced field carries half the lines, so 74250000 / (2200 * 562.5) is
// also 60. Totals of zero give rate 0 instead of a division by zero.
uint32_t RateOf(const XRRModeInfo& m) {
    double lines = m.vTotal;
    if (m.modeFlags & RR_DoubleScan) lines *= 2;
    if (m.modeFlags & RR_Interlace) lines /= 2;
    if (m.hTotal == 0 || lines == 0) return 0;
    return static_cast<uint32_t>(std::lround(m.dotClock / (m.hTotal * lines)));
}

// The output the desktop is on: the primary one, else the first connected with a CRTC.
RROutput DesktopOutput(const HostDisplay::X& x, Display* dpy, Window root,
                       XRRScreenResources* res) {
    RROutput primary = x.RRGetOutputPrimary(dpy, root);
    // The primary output is taken without looking at its connection or CRTC, so callers must check
    // `info->crtc` before using it.
    if (primary) return primary;
    for (int i = 0; i < res->noutput; ++i) {
        XRROutputInfo* info = x.RRGetOutputInfo(dpy, res, res->outputs[i]);
        const bool ok = info && info->connection == RR_Connected && info->crtc;
        if (info) x.RRFreeOutputInfo(info);
        if (ok) return res->outputs[i];
    }
    // With no active output the first one still serves for listing modes; 0 means there are no
    // outputs, and callers test for it.
    return res->noutput > 0 ? res->outputs[0] : 0;
}

// Xlib's default handler ends the process on a protocol error. With this one the request merely
// fails.
int ErrorQuietly(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

// Each early return leaves the remaining fields at their defaults, and WhyModeCannotChange checks
// the fields in the same order, so it names the first obstacle met. The X server is also probed in
// a Wayland session.
DisplayServer DisplayServerOfSession(const std::string& displayName) {
    DisplayServer server;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    // The session type counts only when WAYLAND_DISPLAY is unset or empty.
    if (wayland && *wayland)
        server.wayland = wayland;
    else if (type && std::string(type) == "wayland")
        server.wayland = "wayland";
    const char* x11 = std::getenv("DISPLAY");
    server.x11 = displayName.empty() ? (x11 ? x11 : "") : displayName;
    if (server.x11.empty()) return server;
    HostDisplay::X x;
    server.missing = x.Load();
    if (!server.missing.empty()) return server;
    Display* dpy = x.OpenDisplay(server.x11.c_str());
    if (!dpy) return server;
    server.x11Opens = true;
    int event = 0, error = 0;
    if (x.RRQueryExtension(dpy, &event, &error)) {
        int major = 0, minor = 0;
        // If either XRandR query fails, randrMajor keeps its -1, which later reads as too old.
        if (x.RRQueryVersion(dpy, &major, &minor)) {
            server.randrMajor = major;
            server.randrMinor = minor;
        }
    }
    x.CloseDisplay(dpy);
    return server;
}

// Wayland is tested first because Xwayland can open and report a recent XRandR, which would pass
// all the later checks.
std::string WhyModeCannotChange(const DisplayServer& server) {
    if (!server.wayland.empty())
        return "This is a Wayland session: only the desktop's own display settings can change "
               "the screen resolution and refresh rate.";
    if (server.x11.empty())
        return "There is no X display (DISPLAY is not set): the display mode cannot be changed.";
    if (!server.missing.empty())
        return server.missing + ": the display mode cannot be changed.";
    if (!server.x11Opens)
        return "The X display " + server.x11 +
               " does not open: the display mode cannot be changed.";
    // Version 1.2 and the -1 of a missing extension are refused; 1.3 and 2.0 pass.
    if (server.randrMajor < 1 || (server.randrMajor == 1 && server.randrMinor < 3))
        return "The X server has no XRandR 1.3 or later: the display mode cannot be changed.";
    return {};
}

HostDisplay::HostDisplay(std::string displayName, Report report)
    : name_(std::move(displayName)), report_(std::move(report)) {}

HostDisplay::~HostDisplay() {
    // A non-null `display_` implies that `x_` is loaded. Members are destroyed only after this
    // body, so the function table still exists for the close.
    if (display_) x_->CloseDisplay(Dpy(display_));
}

// There is one attempt per object: `tried_` makes a failure final, and later calls return false
// without loading or reporting again. Every method that touches `display_` or `modes_` calls this
// first.
bool HostDisplay::Open() {
    if (display_) return true;
    if (tried_) return false;
    tried_ = true;
    x_ = std::make_unique<X>();
    if (const std::string missing = x_->Load(); !missing.empty()) {
        if (report_) report_(missing);
        return false;
    }
    const X& x = *x_;
    // A null name makes XOpenDisplay use $DISPLAY.
    Display* dpy = x.OpenDisplay(name_.empty() ? nullptr : name_.c_str());
    if (!dpy) return false;
    int event = 0, error = 0;
    if (!x.RRQueryExtension(dpy, &event, &error)) {
        x.CloseDisplay(dpy);
        return false;
    }
    // Refresh works on `display_`, so it has to be set before that call.
    display_ = dpy;
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    // Depth 24 is reported as 32 bits, the size a pixel occupies; others, such as 16 or 30, are
    // passed on unchanged.
    bits_ = depth == 24 ? 32 : depth;
    Refresh();
    return true;
}

bool HostDisplay::IsOpen() {
    return Open();
}

// The probe opens a second X connection, so its answer is kept, and later changes to the
// environment are not noticed.
std::string HostDisplay::WhyModesCannotChange() {
    if (!sessionKnown_) {
        sessionKnown_ = true;
        whyNot_ = WhyModeCannotChange(DisplayServerOfSession(name_));
    }
    return whyNot_;
}

// Needs an open `display_`. It runs once, from Open, so the list shows the modes as they were
// then.
void HostDisplay::Refresh() {
    modes_.clear();
    Display* dpy = Dpy(display_);
    Window root = DefaultRootWindow(dpy);
    XRRScreenResources* res = x_->RRGetScreenResourcesCurrent(dpy, root);
    if (!res) return;
    RROutput output = DesktopOutput(*x_, dpy, root, res);
    XRROutputInfo* info = output ? x_->RRGetOutputInfo(dpy, res, output) : nullptr;
    if (info) {
        // Looping over the output's own list on the outside keeps its order, preferred modes
        // first, which ChangeDisplaySettings depends on when no rate is asked for.
        for (int i = 0; i < info->nmode; ++i)
            for (int j = 0; j < res->nmode; ++j)
                if (res->modes[j].id == info->modes[i])
                    modes_.push_back({res->modes[j].id, res->modes[j].width, res->modes[j].height,
                                      RateOf(res->modes[j])});
        x_->RRFreeOutputInfo(info);
    }
    x_->RRFreeScreenResources(res);
}

bool HostDisplay::EnumDisplaySettings(uint32_t index, DisplayModeRecord* mode) {
    // Callers count up from 0 until this returns false. Windows' special index for the current
    // mode, 0xFFFFFFFF, lies past the end too and returns false, leaving `mode` untouched.
    if (!Open() || index >= modes_.size()) return false;
    *mode = DisplayModeRecord();
    mode->dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    mode->dmPelsWidth = modes_[index].width;
    mode->dmPelsHeight = modes_[index].height;
    mode->dmBitsPerPel = static_cast<uint32_t>(bits_);
    mode->dmDisplayFrequency = modes_[index].rate;
    return true;
}

ScreenCaps HostDisplay::GetScreenCaps() {
    ScreenCaps caps;
    if (!Open()) return caps;
    Display* dpy = Dpy(display_);
    Window root = DefaultRootWindow(dpy);
    // The whole X screen is the fallback size. It spans all monitors: two 1920-wide ones side by
    // side give 3840, which the CRTC's own 1920 replaces below.
    caps.horzRes = DisplayWidth(dpy, DefaultScreen(dpy));
    caps.vertRes = DisplayHeight(dpy, DefaultScreen(dpy));
    caps.bitsPixel = bits_;
    XRRScreenResources* res = x_->RRGetScreenResourcesCurrent(dpy, root);
    if (!res) return caps;
    RROutput output = DesktopOutput(*x_, dpy, root, res);
    XRROutputInfo* info = output ? x_->RRGetOutputInfo(dpy, res, output) : nullptr;
    if (info && info->crtc) {
        XRRCrtcInfo* crtc = x_->RRGetCrtcInfo(dpy, res, info->crtc);
        if (crtc) {
            caps.horzRes = static_cast<int>(crtc->width);
            caps.vertRes = static_cast<int>(crtc->height);
            for (int j = 0; j < res->nmode; ++j)
                if (res->modes[j].id == crtc->mode)
                    caps.vRefresh = static_cast<int>(RateOf(res->modes[j]));
            x_->RRFreeCrtcInfo(crtc);
        }
    }
    if (info) x_->RRFreeOutputInfo(info);
    x_->RRFreeScreenResources(res);
    return caps;
}

long HostDisplay::ChangeDisplaySettings(const DisplayModeRecord& wanted, uint32_t) {
    // Xwayland lists modes but takes no change.
    if (!Open() || !WhyModesCannotChange().empty()) return DISP_CHANGE_FAILED;
    // Open has already run here, so `bits_` holds the screen's value and not its initial 32.
    if (wanted.dmBitsPerPel != static_cast<uint32_t>(bits_)) return DISP_CHANGE_BADMODE;
    const uint32_t rate = wanted.dmDisplayFrequency;
    const Mode* best = nullptr;
    for (const Mode& m : modes_) {
        if (m.width != wanted.dmPelsWidth || m.height != wanted.dmPelsHeight) continue;
        // Windows uses rates 0 and 1 for the hardware's default rate.
        if (rate == 0 || rate == 1) {  // the first listed is the preferred one
            if (!best) best = &m;
        } else if (rate == 0xFFFFFFFFu) {
            // This value asks for the highest rate; the strict comparison keeps the first of equal
            // ones.
            if (!best || m.rate > best->rate) best = &m;
        } else if (m.rate + 1 >= rate && m.rate <= rate + 1 && !best) {
            // One hertz of difference is allowed because rates are rounded: 59.94 Hz is listed as
            // 60, and a request for 59 still finds it. Adding on both sides avoids the unsigned
            // wrap that `m.rate - 1` would have at 0.
            best = &m;
        }
    }
    if (!best) return DISP_CHANGE_BADMODE;

    Display* dpy = Dpy(display_);
    Window root = DefaultRootWindow(dpy);
    const int screen = DefaultScreen(dpy);
    // Fetched afresh because XRRSetCrtcConfig sends the timestamp held in it, and the server
    // refuses a change based on an outdated configuration.
    XRRScreenResources* res = x_->RRGetScreenResourcesCurrent(dpy, root);
    if (!res) return DISP_CHANGE_FAILED;
    RROutput output = DesktopOutput(*x_, dpy, root, res);
    XRROutputInfo* info = output ? x_->RRGetOutputInfo(dpy, res, output) : nullptr;
    long result = DISP_CHANGE_FAILED;
    // An output that is switched off has no CRTC, and the result stays DISP_CHANGE_FAILED.
    if (info && info->crtc) {
        XRRCrtcInfo* crtc = x_->RRGetCrtcInfo(dpy, res, info->crtc);
        if (crtc) {
            // The handler is shared by the whole process, so the old one is kept and put back
            // below.
            auto old = x_->SetErrorHandler(ErrorQuietly);
            // The grab holds off other clients' requests while the screen passes through its
            // intermediate size.
            x_->GrabServer(dpy);
            const int w = static_cast<int>(best->width), h = static_cast<int>(best->height);
            const int curW = DisplayWidth(dpy, screen), curH = DisplayHeight(dpy, screen);
            const int mmW = DisplayWidthMM(dpy, screen), mmH = DisplayHeightMM(dpy, screen);
            auto setSize = [&](int sw, int sh) {
                if (sw == DisplayWidth(dpy, screen) && sh == DisplayHeight(dpy, screen)) return;
                // Millimetres scale with the pixels to keep the DPI: 508 mm at 1920 becomes 508 *
                // 2560 / 1920 = 677 at 2560.
                x_->RRSetScreenSize(dpy, root, sw, sh, curW ? mmW * sw / curW : mmW,
                                    curH ? mmH * sh / curH : mmH);
            };
            // The screen must hold the CRTC at every step: grow it to hold both the old and
            // the new mode, change the mode, then shrink it to the new size (or back).
            const int bigW = std::max(w, curW), bigH = std::max(h, curH);
            setSize(bigW, bigH);
            Status s = x_->RRSetCrtcConfig(dpy, res, info->crtc, CurrentTime, crtc->x, crtc->y,
                                           best->id, crtc->rotation, &output, 1);
            if (s == RRSetConfigSuccess)
                setSize(w, h);
            else
                setSize(curW, curH);
            x_->UngrabServer(dpy);
            // XSync waits until the server has handled every request, so late errors still reach
            // the quiet handler before the old one returns.
            x_->Sync(dpy, False);
            x_->SetErrorHandler(old);
            result = s == RRSetConfigSuccess ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
            x_->RRFreeCrtcInfo(crtc);
        }
    }
    if (info) x_->RRFreeOutputInfo(info);
    x_->RRFreeScreenResources(res);
    return result;
}

}  // namespace kestrone
