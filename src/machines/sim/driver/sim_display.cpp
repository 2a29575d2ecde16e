/*
 * Models a desktop whose display modes come from a machine description. FromDescription combines
 * the listed depths, resolutions and rates into mode records through ParseModeText and picks the
 * mode in force. Callers then enumerate the list by index and request changes, which are matched
 * against that same list and replace the current mode only on success.
 */
#include "sim/driver/sim_display.h"

#include <cstdio>
#include <sstream>

#include "config/profile_file.h"
#include "common/host_files.h"

namespace kestrone {

namespace {
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ','))
        if (!part.empty()) parts.push_back(part);
    return parts;
}
}  // namespace

bool ParseModeText(const std::string& text, DisplayModeRecord* mode) {
    unsigned w = 0, h = 0, b = 0, r = 0;
    char tail = 0;
    // The count of converted fields tells the forms apart. "1024x768x32@75" converts four;
    // "1024x768@75" stops after two here and is scanned again below, which yields 32 bits and 75
    // Hz. Without a rate the frequency stays 0.
    int n = std::sscanf(text.c_str(), " %ux%ux%u@%u %c", &w, &h, &b, &r, &tail);
    if (n < 3 || n > 4) {
        n = std::sscanf(text.c_str(), " %ux%u@%u %c", &w, &h, &r, &tail);
        if (n < 2 || n > 3) return false;
        b = 32;
    }
    *mode = DisplayModeRecord();
    mode->dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    mode->dmPelsWidth = w;
    mode->dmPelsHeight = h;
    mode->dmBitsPerPel = b;
    mode->dmDisplayFrequency = r;
    return true;
}

SimDisplay SimDisplay::FromDescription(const std::string& descriptionFile) {
    CProfileFile ini(descriptionFile, &PlainFiles());
    auto resolutions =
        Split(ini.ReadString("Display", "Resolutions", "640x480,800x600,1024x768,1280x1024"));
    auto depths = Split(ini.ReadString("Display", "Depths", "8,16,32"));
    auto rates = Split(ini.ReadString("Display", "Rates", "60,75,85"));
    std::vector<DisplayModeRecord> modes;
    // Drivers list their modes depth by depth.
    for (const auto& depth : depths)
        for (const auto& res : resolutions)
            for (const auto& rate : rates) {
                DisplayModeRecord m;
                // Builds texts such as "640x480x8@60"; a combination that does not parse is left
                // out of the list. The default lists give 3 * 4 * 3 = 36 modes.
                if (ParseModeText(res + "x" + depth + "@" + rate, &m)) modes.push_back(m);
            }
    DisplayModeRecord current;
    // An unreadable current mode falls back to the first listed one. This has to happen before the
    // list is moved into the display below.
    if (!ParseModeText(ini.ReadString("Display", "Current", "1024x768x32@75"), &current) &&
        !modes.empty())
        current = modes.front();
    SimDisplay display(std::move(modes), current);
    display.SetFailChanges(ini.ReadInt("Display", "FailChanges", 0) != 0);
    return display;
}

SimDisplay::SimDisplay(std::vector<DisplayModeRecord> modes, DisplayModeRecord current)
    : modes_(std::move(modes)), current_(current) {}

bool SimDisplay::EnumDisplaySettings(uint32_t index, DisplayModeRecord* mode) {
    // Returning false past the end is how a caller enumerating from 0 learns that the list is
    // finished.
    if (index >= modes_.size()) return false;
    *mode = modes_[index];
    return true;
}

ScreenCaps SimDisplay::GetScreenCaps() {
    return {static_cast<int>(current_.dmPelsWidth), static_cast<int>(current_.dmPelsHeight),
            static_cast<int>(current_.dmBitsPerPel), static_cast<int>(current_.dmDisplayFrequency)};
}

long SimDisplay::ChangeDisplaySettings(const DisplayModeRecord& wanted, uint32_t) {
    // Counts attempts, including those that fail.
    ++changes_;
    if (failChanges_) return DISP_CHANGE_FAILED;
    const DisplayModeRecord* best = nullptr;
    const uint32_t rate = wanted.dmDisplayFrequency;
    // Size and depth must match exactly; the requested rate then selects among the rest. With 60,
    // 75 and 85 listed, 0 or 1 takes the first, 0xFFFFFFFF takes 85, and 70 finds nothing.
    for (const auto& m : modes_) {
        if (m.dmPelsWidth != wanted.dmPelsWidth || m.dmPelsHeight != wanted.dmPelsHeight ||
            m.dmBitsPerPel != wanted.dmBitsPerPel)
            continue;
        if (rate == 0 || rate == 1) {  // the driver's default: its first rate
            if (!best) best = &m;
        } else if (rate == 0xFFFFFFFFu) {  // optimal: the highest rate
            if (!best || m.dmDisplayFrequency > best->dmDisplayFrequency) best = &m;
        } else if (m.dmDisplayFrequency == rate) {
            best = &m;
        }
    }
    if (!best) {
        // A driver that lists no rates (Windows 9x drivers often do not) takes any rate the
        // monitor is set up for.
        for (const auto& m : modes_)
            if (m.dmPelsWidth == wanted.dmPelsWidth && m.dmPelsHeight == wanted.dmPelsHeight &&
                m.dmBitsPerPel == wanted.dmBitsPerPel && m.dmDisplayFrequency == 0) {
                current_ = m;
                // The listed rate is 0 here, so the requested one is recorded as the rate in
                // force.
                if (rate != 0xFFFFFFFFu && rate != 1) current_.dmDisplayFrequency = rate;
                return DISP_CHANGE_SUCCESSFUL;
            }
        return DISP_CHANGE_BADMODE;
    }
    current_ = *best;
    return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace kestrone
