#include "host/host_display.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <cstdlib>

namespace kestrone {

namespace {

Display* Dpy(void* p) {
    return static_cast<Display*>(p);
}

uint32_t RateOf(const XRRModeInfo& m) {
    double lines = m.vTotal;
    if (m.modeFlags & RR_DoubleScan) lines *= 2;
    if (m.modeFlags & RR_Interlace) lines /= 2;
    if (m.hTotal == 0 || lines == 0) return 0;
    return static_cast<uint32_t>(std::lround(m.dotClock / (m.hTotal * lines)));
}

// The output the desktop is on: the primary one, else the first connected with a CRTC.
RROutput DesktopOutput(Display* dpy, Window root, XRRScreenResources* res) {
    RROutput primary = XRRGetOutputPrimary(dpy, root);
    if (primary) return primary;
    for (int i = 0; i < res->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(dpy, res, res->outputs[i]);
        const bool ok = info && info->connection == RR_Connected && info->crtc;
        if (info) XRRFreeOutputInfo(info);
        if (ok) return res->outputs[i];
    }
    return res->noutput > 0 ? res->outputs[0] : 0;
}

int ErrorQuietly(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

DisplayServer DisplayServerOfSession(const std::string& displayName) {
    DisplayServer server;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (wayland && *wayland)
        server.wayland = wayland;
    else if (type && std::string(type) == "wayland")
        server.wayland = "wayland";
    const char* x11 = std::getenv("DISPLAY");
    server.x11 = displayName.empty() ? (x11 ? x11 : "") : displayName;
    if (server.x11.empty()) return server;
    Display* dpy = XOpenDisplay(server.x11.c_str());
    if (!dpy) return server;
    server.x11Opens = true;
    int event = 0, error = 0;
    if (XRRQueryExtension(dpy, &event, &error)) {
        int major = 0, minor = 0;
        if (XRRQueryVersion(dpy, &major, &minor)) {
            server.randrMajor = major;
            server.randrMinor = minor;
        }
    }
    XCloseDisplay(dpy);
    return server;
}

std::string WhyModeCannotChange(const DisplayServer& server) {
    if (!server.wayland.empty())
        return "This is a Wayland session: only the desktop's own display settings can change "
               "the screen resolution and refresh rate.";
    if (server.x11.empty())
        return "There is no X display (DISPLAY is not set): the display mode cannot be changed.";
    if (!server.x11Opens)
        return "The X display " + server.x11 +
               " does not open: the display mode cannot be changed.";
    if (server.randrMajor < 1 || (server.randrMajor == 1 && server.randrMinor < 3))
        return "The X server has no XRandR 1.3 or later: the display mode cannot be changed.";
    return {};
}

HostDisplay::HostDisplay(std::string displayName) : name_(std::move(displayName)) {}

HostDisplay::~HostDisplay() {
    if (display_) XCloseDisplay(Dpy(display_));
}

bool HostDisplay::Open() {
    if (display_) return true;
    if (tried_) return false;
    tried_ = true;
    Display* dpy = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
    if (!dpy) return false;
    int event = 0, error = 0;
    if (!XRRQueryExtension(dpy, &event, &error)) {
        XCloseDisplay(dpy);
        return false;
    }
    display_ = dpy;
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    bits_ = depth == 24 ? 32 : depth;
    Refresh();
    return true;
}

bool HostDisplay::IsOpen() {
    return Open();
}

std::string HostDisplay::WhyModesCannotChange() {
    if (!sessionKnown_) {
        sessionKnown_ = true;
        whyNot_ = WhyModeCannotChange(DisplayServerOfSession(name_));
    }
    return whyNot_;
}

void HostDisplay::Refresh() {
    modes_.clear();
    Display* dpy = Dpy(display_);
    Window root = DefaultRootWindow(dpy);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
    if (!res) return;
    RROutput output = DesktopOutput(dpy, root, res);
    XRROutputInfo* info = output ? XRRGetOutputInfo(dpy, res, output) : nullptr;
    if (info) {
        for (int i = 0; i < info->nmode; ++i)
            for (int j = 0; j < res->nmode; ++j)
                if (res->modes[j].id == info->modes[i])
                    modes_.push_back({res->modes[j].id, res->modes[j].width, res->modes[j].height,
                                      RateOf(res->modes[j])});
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
}

bool HostDisplay::EnumDisplaySettings(uint32_t index, DisplayModeRecord* mode) {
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
    caps.horzRes = DisplayWidth(dpy, DefaultScreen(dpy));
    caps.vertRes = DisplayHeight(dpy, DefaultScreen(dpy));
    caps.bitsPixel = bits_;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
    if (!res) return caps;
    RROutput output = DesktopOutput(dpy, root, res);
    XRROutputInfo* info = output ? XRRGetOutputInfo(dpy, res, output) : nullptr;
    if (info && info->crtc) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, info->crtc);
        if (crtc) {
            caps.horzRes = static_cast<int>(crtc->width);
            caps.vertRes = static_cast<int>(crtc->height);
            for (int j = 0; j < res->nmode; ++j)
                if (res->modes[j].id == crtc->mode)
                    caps.vRefresh = static_cast<int>(RateOf(res->modes[j]));
            XRRFreeCrtcInfo(crtc);
        }
    }
    if (info) XRRFreeOutputInfo(info);
    XRRFreeScreenResources(res);
    return caps;
}

long HostDisplay::ChangeDisplaySettings(const DisplayModeRecord& wanted, uint32_t) {
    // Xwayland lists modes but takes no change.
    if (!Open() || !WhyModesCannotChange().empty()) return DISP_CHANGE_FAILED;
    if (wanted.dmBitsPerPel != static_cast<uint32_t>(bits_)) return DISP_CHANGE_BADMODE;
    const uint32_t rate = wanted.dmDisplayFrequency;
    const Mode* best = nullptr;
    for (const Mode& m : modes_) {
        if (m.width != wanted.dmPelsWidth || m.height != wanted.dmPelsHeight) continue;
        if (rate == 0 || rate == 1) {  // the first listed is the preferred one
            if (!best) best = &m;
        } else if (rate == 0xFFFFFFFFu) {
            if (!best || m.rate > best->rate) best = &m;
        } else if (m.rate + 1 >= rate && m.rate <= rate + 1 && !best) {
            best = &m;
        }
    }
    if (!best) return DISP_CHANGE_BADMODE;

    Display* dpy = Dpy(display_);
    Window root = DefaultRootWindow(dpy);
    const int screen = DefaultScreen(dpy);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
    if (!res) return DISP_CHANGE_FAILED;
    RROutput output = DesktopOutput(dpy, root, res);
    XRROutputInfo* info = output ? XRRGetOutputInfo(dpy, res, output) : nullptr;
    long result = DISP_CHANGE_FAILED;
    if (info && info->crtc) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, info->crtc);
        if (crtc) {
            auto old = XSetErrorHandler(ErrorQuietly);
            XGrabServer(dpy);
            const int w = static_cast<int>(best->width), h = static_cast<int>(best->height);
            const int curW = DisplayWidth(dpy, screen), curH = DisplayHeight(dpy, screen);
            const int mmW = DisplayWidthMM(dpy, screen), mmH = DisplayHeightMM(dpy, screen);
            auto setSize = [&](int sw, int sh) {
                if (sw == DisplayWidth(dpy, screen) && sh == DisplayHeight(dpy, screen)) return;
                XRRSetScreenSize(dpy, root, sw, sh, curW ? mmW * sw / curW : mmW,
                                 curH ? mmH * sh / curH : mmH);
            };
            // The screen must hold the CRTC at every step: grow it to hold both the old and
            // the new mode, change the mode, then shrink it to the new size (or back).
            const int bigW = std::max(w, curW), bigH = std::max(h, curH);
            setSize(bigW, bigH);
            Status s = XRRSetCrtcConfig(dpy, res, info->crtc, CurrentTime, crtc->x, crtc->y,
                                        best->id, crtc->rotation, &output, 1);
            if (s == RRSetConfigSuccess)
                setSize(w, h);
            else
                setSize(curW, curH);
            XUngrabServer(dpy);
            XSync(dpy, False);
            XSetErrorHandler(old);
            result = s == RRSetConfigSuccess ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
            XRRFreeCrtcInfo(crtc);
        }
    }
    if (info) XRRFreeOutputInfo(info);
    XRRFreeScreenResources(res);
    return result;
}

}  // namespace kestrone
