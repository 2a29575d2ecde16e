#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/os_version.h"
#include "ports/choice_list.h"
#include "ports/ports.h"

namespace kestrone {

// A desktop mode; refresh 0 is "Adapter Default", -1 "Optimal", else Hz.
struct DisplayMode {
    uint16_t width = 0, height = 0, bits = 0;
    int32_t refresh = 0;
    bool operator==(const DisplayMode&) const = default;
};

// The modes the desktop can use, as three linked lists (screen area, colours for it,
// refresh rates for both), and the mode change with its countdown.
class CDisplayModes {
public:
    static constexpr int kMaxGroups = 200;
    static constexpr int kMaxResolutions = 50;
    static constexpr int kMaxColours = 5;
    static constexpr int kMaxRefresh = 50;  // the two special entries included
    static constexpr int kMaxRegistryRates = 20;

    // Builds the tables from the driver's modes (and, on Windows 9x/Me, its registry).
    CDisplayModes(const Ports& ports, const CPlatformInfo& platform, const std::string& makerId);

    bool GetCurrentMode(uint16_t& width, uint16_t& height, uint16_t& bits, int32_t& refresh);
    const DisplayMode& CurrentMode() const { return current_; }

    void AttachModeLists(IChoiceList* resolution, IChoiceList* colour, IChoiceList* refresh);
    void OnResolutionChanged();
    void OnColourChanged();
    void OnRefreshChanged();

    // The mode at the current selection; false when one of the three is missing.
    bool SelectedMode(DisplayMode* mode) const;
    bool ApplySelectedMode();
    // Changes to `mode` under the 15-second countdown; true when the user kept it.
    bool ChangeMode(const DisplayMode& mode);
    // Writes where the driver and Windows keep the default mode and refresh rate.
    void WriteRegistryDefaults(const DisplayMode& mode);

    // Tables, for the lists and for tests.
    int ResolutionCount() const { return resolutionCount_; }
    DisplayMode Resolution(int r) const {
        return {resolutions_[r].width, resolutions_[r].height, 0, 0};
    }
    int ColourCount(int r) const { return colourCount_[r]; }
    uint16_t Colour(int r, int c) const { return colours_[r][c]; }
    int RefreshCount(int r, int c) const { return refreshCount_[r][c]; }
    int32_t Refresh(int r, int c, int i) const { return refresh_[r][c][i]; }
    int GroupCount() const { return groupCount_; }
    size_t RecordCount() const { return records_.size(); }
    const std::string& DriverModeKey() const { return driverModeKey_; }
    int resolutionSelection() const { return resSel_; }
    int colourSelection() const { return colourSel_; }
    int refreshSelection() const { return refreshSel_; }

    static std::string ResolutionLabel(uint16_t width, uint16_t height);
    static std::string ColourLabel(uint16_t bits);
    static std::string RefreshLabel(int32_t refresh);
    // A registry refresh list ("60,72,75,85") as rates; empty text gives {60}.
    static std::vector<int32_t> ParseRefreshList(const std::string& text);

private:
    void EnumerateModes();
    void BuildTables();
    void ReadRegistryRefreshLists();
    void AddSpecialEntries();
    int AddResolution(uint16_t width, uint16_t height);
    void Sleep(uint32_t ms);
    std::string ModeKey(const DisplayMode& mode) const;

    struct Size {
        uint16_t width = 0, height = 0;
    };
    struct Group {
        uint16_t width = 0, height = 0, bits = 0;
    };

    Ports ports_;
    bool is9x_ = false;
    DisplayMode current_;
    std::vector<DisplayMode> records_;  // sorted
    std::array<Group, kMaxGroups> groups_{};
    int groupCount_ = 0;
    std::array<Size, kMaxResolutions> resolutions_{};
    int resolutionCount_ = 0;
    std::array<std::array<uint16_t, kMaxColours>, kMaxResolutions> colours_{};
    std::array<int, kMaxResolutions> colourCount_{};
    std::array<std::array<std::array<int32_t, kMaxRefresh>, kMaxColours>, kMaxResolutions>
        refresh_{};
    std::array<std::array<int, kMaxColours>, kMaxResolutions> refreshCount_{};
    std::string driverModeKey_;

    int resSel_ = -1, colourSel_ = -1, refreshSel_ = -1;
    IChoiceList* resolutionList_ = nullptr;
    IChoiceList* colourList_ = nullptr;
    IChoiceList* refreshList_ = nullptr;
};

}  // namespace kestrone
