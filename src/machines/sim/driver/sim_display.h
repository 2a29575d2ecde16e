#pragma once

#include <string>
#include <vector>

#include "ports/display.h"

namespace kestrone {

// The simulated desktop: the mode list its driver offers, the mode in force, and a change
// that can be told to fail.
class SimDisplay final : public IDisplay {
public:
    // From [Display] of a machine description: Resolutions (640x480,800x600,...), Depths
    // (8,16,32), Rates (60,75,85; 0 for a driver that gives none), Current
    // (1024x768x32@75), FailChanges (1: every change fails).
    static SimDisplay FromDescription(const std::string& descriptionFile);
    SimDisplay(std::vector<DisplayModeRecord> modes, DisplayModeRecord current);

    bool EnumDisplaySettings(uint32_t index, DisplayModeRecord* mode) override;
    ScreenCaps GetScreenCaps() override;
    long ChangeDisplaySettings(const DisplayModeRecord& mode, uint32_t flags) override;

    void SetFailChanges(bool fail) { failChanges_ = fail; }
    const DisplayModeRecord& current() const { return current_; }
    const std::vector<DisplayModeRecord>& modes() const { return modes_; }
    int changeCount() const { return changes_; }

private:
    std::vector<DisplayModeRecord> modes_;
    DisplayModeRecord current_;
    bool failChanges_ = false;
    int changes_ = 0;
};

// "1024x768x32@75" (the "@rate" part optional) into a record; false when malformed.
bool ParseModeText(const std::string& text, DisplayModeRecord* mode);

}  // namespace kestrone
