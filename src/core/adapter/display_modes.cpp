/*
 * Collects the display driver's modes, folds them into fixed-size tables and lets the user switch
 * the desktop through them. The constructor reads the current mode, the sorted records and the
 * tables by resolution, colour depth and refresh rate, then the registry's rates on the 9x family,
 * and adds two special rates last. The choice lists show these tables row for row, so a list
 * position doubles as a table index. A mode change writes the registry, switches, asks, and puts
 * current_ back unless the answer is yes.
 */
#include "adapter/display_modes.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>

#include "adapter/vga_card.h"
#include "config/registry_key.h"

namespace kestrone {

namespace {

constexpr const char kDisplaySettings[] = "Config\\0001\\Display\\Settings";
constexpr const char kNtDefaults[] =
    "System\\CurrentControlSet\\Hardware "
    "Profiles\\Current\\System\\CurrentControlSet\\Services\\NV\\DEVICE0";
constexpr const char kClassPrefix[] = "System\\CurrentControlSet\\Services\\Class\\";

// Windows reports 0 or 1 for the hardware's default rate, so both pass beside real rates from 60
// Hz. 1024x768 at 56 Hz is left out, and so is any 4-bit mode.
bool Qualifies(const DisplayModeRecord& m) {
    const int32_t refresh = static_cast<int32_t>(m.dmDisplayFrequency);
    return m.dmPelsWidth >= 640 && m.dmBitsPerPel >= 8 &&
           (refresh == 0 || refresh == 1 || refresh >= 60);
}

// An optional minus sign and the leading decimal digits.
int32_t SignedDecimal(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') negative = true, ++i;
    int64_t value = 0;
    // The bound is tested before each step, so value is at most 99,999,999 going in and
    // 999,999,999 coming out, which fits int32_t. Text with no digits gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000; ++i)
        value = value * 10 + (text[i] - '0');
    return static_cast<int32_t>(negative ? -value : value);
}

std::string Number(int64_t n) {
    return std::to_string(n);
}

// Selects `noted` again in a refilled list, or its last entry when `noted` lies beyond it.
void Reselect(IChoiceList* list, int noted) {
    const int count = list->GetCount();
    // Position 4 in a list refilled with 3 entries becomes 2; no earlier selection, or an empty
    // list, gives -1.
    list->SetCurSel(noted < 0 || count == 0 ? -1 : (noted < count ? noted : count - 1));
}

}  // namespace

CDisplayModes::CDisplayModes(const Ports& ports, const CPlatformInfo& platform,
                             const std::string& makerId)
    : ports_(ports), is9x_(platform.isWindowsFamily()) {
    std::string driver;
    std::string path;
    if (FindConfigManagerPath(ports_.store, makerId, &path)) {
        CRegistryKey key(ports_.store);
        key.SetRoot(HKEY_LOCAL_MACHINE);
        driver = key.ReadString("Enum\\" + path, "Driver");
    }
    driverModeKey_ = kClassPrefix + driver;

    GetCurrentMode(current_.width, current_.height, current_.bits, current_.refresh);
    EnumerateModes();
    BuildTables();
    // The registry rates overwrite each refresh list from its start, so the special entries have
    // to go in after them.
    if (is9x_) ReadRegistryRefreshLists();
    AddSpecialEntries();
}

void CDisplayModes::Sleep(uint32_t ms) {
    if (ports_.clock) ports_.clock->Sleep(ms);
}

// Besides filling the four outputs it replaces current_, the mode ChangeMode falls back to; a call
// while the question is open would lose the old mode.
bool CDisplayModes::GetCurrentMode(uint16_t& width, uint16_t& height, uint16_t& bits,
                                   int32_t& refresh) {
    ScreenCaps caps;
    if (ports_.display) caps = ports_.display->GetScreenCaps();
    DisplayMode mode;
    mode.width = static_cast<uint16_t>(caps.horzRes);
    mode.height = static_cast<uint16_t>(caps.vertRes);
    mode.bits = static_cast<uint16_t>(caps.bitsPixel);
    mode.refresh = caps.vRefresh;
    // On 9x a rate of 0 or less is replaced by the stored one: "75" gives 75, "-1" gives Optimal,
    // and text without digits gives 0, Adapter Default.
    if (is9x_ && mode.refresh <= 0) {
        CRegistryKey key(ports_.store);
        key.SetRoot(HKEY_LOCAL_MACHINE);
        mode.refresh = SignedDecimal(key.ReadString(kDisplaySettings, "RefreshRate"));
    }
    current_ = mode;
    width = mode.width;
    height = mode.height;
    bits = mode.bits;
    refresh = mode.refresh;
    return true;
}

void CDisplayModes::EnumerateModes() {
    records_.clear();
    if (!ports_.display) return;
    const int limit = is9x_ ? 200 : 1000;
    DisplayModeRecord m;
    // counter is the index of the last qualifying mode, so -1 means none. The loop runs while it
    // is at most limit and can therefore reach limit + 1: with 200 it stops at 201, and room
    // becomes 202.
    int counter = -1;
    for (uint32_t index = 0; counter <= limit; ++index) {
        if (!ports_.display->EnumDisplaySettings(index, &m)) break;
        if (Qualifies(m)) ++counter;
    }
    if (counter == -1) return;
    const size_t room = static_cast<size_t>(counter) + 1;
    records_.reserve(room);
    for (uint32_t index = 0; records_.size() < room; ++index) {
        if (!ports_.display->EnumDisplaySettings(index, &m)) break;
        if (!Qualifies(m)) continue;
        DisplayMode mode{
            static_cast<uint16_t>(m.dmPelsWidth), static_cast<uint16_t>(m.dmPelsHeight),
            static_cast<uint16_t>(m.dmBitsPerPel), static_cast<int32_t>(m.dmDisplayFrequency)};
        // A default-rate record is dropped when it repeats the size and depth of records_[0],
        // which before sorting is the first qualifying mode the driver listed.
        if ((mode.refresh == 0 || mode.refresh == 1) && !records_.empty() &&
            mode.width == records_[0].width && mode.height == records_[0].height &&
            mode.bits == records_[0].bits)
            continue;
        records_.push_back(mode);
    }
    // BuildTables and AddResolution compare with the preceding entry alone, so equal sizes and
    // depths have to lie side by side. Within such a group the rates ascend.
    std::sort(records_.begin(), records_.end(), [](const DisplayMode& a, const DisplayMode& b) {
        return std::tie(a.width, a.height, a.bits, a.refresh) <
               std::tie(b.width, b.height, b.bits, b.refresh);
    });
}

// Returns the row for the size, or -1 when all 50 rows are taken. Looking at the last row is
// enough because the records arrive sorted by width and height.
int CDisplayModes::AddResolution(uint16_t width, uint16_t height) {
    if (resolutionCount_ > 0 && resolutions_[resolutionCount_ - 1].width == width &&
        resolutions_[resolutionCount_ - 1].height == height)
        return resolutionCount_ - 1;
    if (resolutionCount_ == kMaxResolutions) return -1;
    resolutions_[resolutionCount_] = {width, height};
    colourCount_[resolutionCount_] = 0;
    return resolutionCount_++;
}

void CDisplayModes::BuildTables() {
    // Where the records of the group being filled go; -1 while a group is being dropped
    // because a table is full.
    int res = -1, colour = -1;
    const DisplayMode* previous = nullptr;
    for (DisplayMode& mode : records_) {
        if (mode.refresh == 1) mode.refresh = 0;
        // On 9x each record opens its own group and gets its rates later from the registry.
        // Elsewhere 800x600 at 16 bits with 60, 75 and 85 Hz makes one group with three rates.
        const bool newGroup = is9x_ || !previous || previous->width != mode.width ||
                              previous->height != mode.height || previous->bits != mode.bits;
        previous = &mode;
        if (newGroup) {
            res = colour = -1;
            if (groupCount_ == kMaxGroups) continue;
            int r = AddResolution(mode.width, mode.height);
            if (r < 0 || colourCount_[r] == kMaxColours) continue;
            groups_[groupCount_++] = {mode.width, mode.height, mode.bits};
            res = r;
            colour = colourCount_[r]++;
            colours_[res][colour] = mode.bits;
            refreshCount_[res][colour] = 0;
        }
        if (res < 0 || is9x_) continue;
        int& count = refreshCount_[res][colour];
        // Two of the 50 slots stay free for AddSpecialEntries, so a list takes 48 rates here and
        // further ones are left out.
        if (count < kMaxRefresh - 2) refresh_[res][colour][count++] = mode.refresh;
    }
}

// Cuts the text at its commas and keeps the pieces that start with a digit after any spaces: "60,
// 72,x,85Hz" gives 60, 72 and 85. Rejected pieces count toward the limit of 20 too.
std::vector<int32_t> CDisplayModes::ParseRefreshList(const std::string& text) {
    if (text.empty()) return {60};
    std::vector<int32_t> rates;
    size_t pos = 0;
    for (int piece = 0; piece < kMaxRegistryRates && pos <= text.size(); ++piece) {
        size_t comma = text.find(',', pos);
        std::string part =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (part.size() > 15) part.resize(15);
        size_t digits = part.find_first_not_of(' ');
        if (digits != std::string::npos && part[digits] >= '0' && part[digits] <= '9')
            rates.push_back(SignedDecimal(part.substr(digits)));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return rates;
}

void CDisplayModes::ReadRegistryRefreshLists() {
    CRegistryKey key(ports_.store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    for (int r = 0; r < resolutionCount_; ++r) {
        for (int c = 0; c < colourCount_[r]; ++c) {
            DisplayMode mode{resolutions_[r].width, resolutions_[r].height, colours_[r][c], 0};
            std::string text = key.ReadString(ModeKey(mode), "");
            if (text.size() > 255) text.resize(255);
            std::vector<int32_t> rates = ParseRefreshList(text);
            int& count = refreshCount_[r][c];
            count = 0;
            for (int32_t rate : rates)
                if (count < kMaxRefresh - 2) refresh_[r][c][count++] = rate;
        }
    }
}

void CDisplayModes::AddSpecialEntries() {
    for (int r = 0; r < resolutionCount_; ++r) {
        for (int c = 0; c < colourCount_[r]; ++c) {
            auto& list = refresh_[r][c];
            int& count = refreshCount_[r][c];
            // The ranges overlap, so the copy runs from the back to avoid overwriting rates not
            // yet moved. {60, 75} becomes {0, -1, 60, 75}. A second run would add the pair again.
            std::copy_backward(list.begin(), list.begin() + count, list.begin() + count + 2);
            list[0] = 0;
            list[1] = -1;
            count += 2;
        }
    }
}

std::string CDisplayModes::ResolutionLabel(uint16_t width, uint16_t height) {
    return Number(width) + "x" + Number(height);
}

std::string CDisplayModes::ColourLabel(uint16_t bits) {
    switch (bits) {
        case 4:
            return "16 Colors";
        case 8:
            return "256 Colors";
        case 16:
            return "High Color(16 bit)";
        case 24:
            return "True Color(24 bit)";
        case 32:
            return "True Color(32 bit)";
        case 12:
        case 20:
        case 28:
            return "";
        default:
            return Number(bits) + " bit";
    }
}

std::string CDisplayModes::RefreshLabel(int32_t refresh) {
    if (refresh == 0) return "Adapter Default";
    if (refresh == -1) return "Optimal";
    return Number(refresh) + "Hz";
}

// Selects the current mode from left to right, since each list's content depends on the choice in
// the one before. The colour and refresh lists may be null; without a resolution list nothing is
// filled.
void CDisplayModes::AttachModeLists(IChoiceList* resolution, IChoiceList* colour,
                                    IChoiceList* refresh) {
    resolutionList_ = resolution;
    colourList_ = colour;
    refreshList_ = refresh;
    if (!resolutionList_) return;
    resolutionList_->Clear();
    for (int r = 0; r < resolutionCount_; ++r)
        resolutionList_->AddString(ResolutionLabel(resolutions_[r].width, resolutions_[r].height));

    int r = -1;
    for (int i = 0; i < resolutionCount_; ++i)
        if (resolutions_[i].width == current_.width && resolutions_[i].height == current_.height) {
            r = i;
            break;
        }
    resolutionList_->SetCurSel(r);
    OnResolutionChanged();
    int c = -1;
    if (r >= 0)
        for (int i = 0; i < colourCount_[r]; ++i)
            if (colours_[r][i] == current_.bits) {
                c = i;
                break;
            }
    if (colourList_) colourList_->SetCurSel(c);
    OnColourChanged();
    int f = -1;
    if (r >= 0 && c >= 0)
        for (int i = 0; i < refreshCount_[r][c]; ++i)
            if (refresh_[r][c][i] == current_.refresh) {
                f = i;
                break;
            }
    // A current rate that the table lacks leaves f at -1, so SelectedMode returns false until a
    // refresh entry is chosen.
    if (refreshList_) refreshList_->SetCurSel(f);
    refreshSel_ = f;
}

void CDisplayModes::OnResolutionChanged() {
    if (!resolutionList_ || !colourList_) return;
    resSel_ = resolutionList_->GetCurSel();
    if (resSel_ < 0 || resSel_ >= resolutionCount_) {
        resSel_ = -1;
        return;
    }
    // Read before Clear empties the list. The position is kept, not the depth: row 1 may be 16 bit
    // for one resolution and 32 bit for the next.
    const int noted = colourList_->GetCurSel();
    colourList_->Clear();
    for (int c = 0; c < colourCount_[resSel_]; ++c)
        colourList_->AddString(ColourLabel(colours_[resSel_][c]));
    Reselect(colourList_, noted);
    OnColourChanged();
}

void CDisplayModes::OnColourChanged() {
    if (!colourList_ || !refreshList_) return;
    const int noted = refreshList_->GetCurSel();
    refreshList_->Clear();
    colourSel_ = colourList_->GetCurSel();
    if (colourSel_ < 0 || resSel_ < 0 || colourSel_ >= colourCount_[resSel_]) {
        colourSel_ = -1;
        refreshSel_ = -1;
        return;
    }
    for (int i = 0; i < refreshCount_[resSel_][colourSel_]; ++i)
        refreshList_->AddString(RefreshLabel(refresh_[resSel_][colourSel_][i]));
    Reselect(refreshList_, noted);
    refreshSel_ = refreshList_->GetCurSel();
}

void CDisplayModes::OnRefreshChanged() {
    if (!refreshList_) return;
    refreshSel_ = refreshList_->GetCurSel();
}

// Each test guards an index that the next one uses, and *mode is written after all three pass, so
// a false return leaves it untouched.
bool CDisplayModes::SelectedMode(DisplayMode* mode) const {
    if (resSel_ < 0 || resSel_ >= resolutionCount_) return false;
    if (colourSel_ < 0 || colourSel_ >= colourCount_[resSel_]) return false;
    if (refreshSel_ < 0 || refreshSel_ >= refreshCount_[resSel_][colourSel_]) return false;
    *mode = {resolutions_[resSel_].width, resolutions_[resSel_].height,
             colours_[resSel_][colourSel_], refresh_[resSel_][colourSel_][refreshSel_]};
    return true;
}

bool CDisplayModes::ApplySelectedMode() {
    DisplayMode mode;
    if (!SelectedMode(&mode)) return false;
    return ChangeMode(mode);
}

// Width 0 stands for the current mode. For 1024x768 at 16 bits the key ends in \MODES\16\1024,768.
std::string CDisplayModes::ModeKey(const DisplayMode& mode) const {
    const DisplayMode& m = mode.width == 0 ? current_ : mode;
    return driverModeKey_ + "\\MODES\\" + Number(m.bits) + "\\" + Number(m.width) + "," +
           Number(m.height);
}

void CDisplayModes::WriteRegistryDefaults(const DisplayMode& mode) {
    CRegistryKey key(ports_.store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    if (!is9x_) {
        key.WriteDword(kNtDefaults, "DefaultSettings.XResolution", mode.width);
        key.WriteDword(kNtDefaults, "DefaultSettings.YResolution", mode.height);
        key.WriteDword(kNtDefaults, "DefaultSettings.BitsPerPixel", mode.bits);
        key.WriteDword(kNtDefaults, "DefaultSettings.VRefresh",
                       static_cast<uint32_t>(mode.refresh));
        // The driver mode key of the NT family is the bare class prefix and Windows of that
        // family keeps no refresh rate under "Config": the writes below would only leave
        // stray keys there.
        return;
    }
    key.WriteString(kDisplaySettings, "Resolution", Number(mode.width) + "," + Number(mode.height));
    key.WriteString(kDisplaySettings, "BitsPerPixel", Number(mode.bits));

    int32_t r = mode.refresh;
    // Real rates under 60 are raised, so 56 is written as 60; 0 and -1 are kept because they
    // choose the cases below.
    if (r != 0 && r != -1 && r < 60) r = 60;
    const std::string modeKey = ModeKey(mode);
    int32_t defaultEntry = 0;
    // Adapter Default is expressed by absence: both rates are deleted, and the Default key gets 0.
    if (r == 0) {
        key.DeleteValue(modeKey, "RefreshRate");
        key.DeleteValue(kDisplaySettings, "RefreshRate");
    } else if (r == -1) {
        // Optimal is stored as -1 in the display settings and under Default, while the mode's own
        // key loses any fixed rate left from before.
        key.DeleteValue(modeKey, "RefreshRate");
        key.WriteNumberString(kDisplaySettings, "RefreshRate", -1);
        defaultEntry = -1;
    } else {
        key.WriteNumberString(modeKey, "RefreshRate", r);
        key.WriteNumberString(kDisplaySettings, "RefreshRate", r);
    }
    key.WriteNumberString(driverModeKey_ + "\\Default", "RefreshRate", defaultEntry);
}

bool CDisplayModes::ChangeMode(const DisplayMode& mode) {
    auto change = [this](const DisplayMode& m) -> long {
        if (!ports_.display) return DISP_CHANGE_FAILED;
        DisplayModeRecord record;
        record.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
        record.dmPelsWidth = m.width;
        record.dmPelsHeight = m.height;
        record.dmBitsPerPel = m.bits;
        record.dmDisplayFrequency = static_cast<uint32_t>(m.refresh);
        // CDS_UPDATEREGISTRY makes Windows store the mode as well as switch to it, and CDS_RESET
        // applies it even when it equals the one in use, as the old mode may after a refusal.
        return ports_.display->ChangeDisplaySettings(record, CDS_UPDATEREGISTRY | CDS_RESET);
    };

    // The new mode's own refresh value (Windows 9x/Me) is the one place the old mode's
    // values do not cover; it is noted to be put back if the display refuses the mode.
    const std::string newModeKey = ModeKey(mode);
    // Has to be read before WriteRegistryDefaults overwrites or deletes the value. If it is empty
    // after a refusal, the entry is deleted again.
    std::optional<RegValue> newModeRate;
    if (is9x_ && ports_.store)
        newModeRate = ports_.store->GetValue(HKEY_LOCAL_MACHINE, newModeKey, "RefreshRate");

    WriteRegistryDefaults(mode);
    if (change(mode) != DISP_CHANGE_SUCCESSFUL) {
        // Refused (or only after a restart): there is nothing on the screen to keep, so
        // nothing is asked; the old values go back, so the next boot does not try the mode.
        const DisplayMode old = current_;
        WriteRegistryDefaults(old);
        // When both modes share a key, as with a change of rate alone, the call above has already
        // written the old rate there, and putting newModeRate back could undo it.
        if (is9x_ && ports_.store && ModeKey(old) != newModeKey) {
            if (newModeRate)
                ports_.store->SetValue(HKEY_LOCAL_MACHINE, newModeKey, "RefreshRate",
                                       newModeRate->type, newModeRate->data.data(),
                                       newModeRate->data.size());
            else
                ports_.store->DeleteValue(HKEY_LOCAL_MACHINE, newModeKey, "RefreshRate");
        }
        change(old);  // undoes Windows' own record of the mode, if the change left one
        return false;
    }
    Sleep(500);
    CountdownRequest request;
    request.title = "Verify Dialog";
    request.message = "Your desktop has been reconfigured.\nDo you want to keep these settings?";
    // Without a question port the result is kCountdownFailed, so a mode nobody could confirm is
    // not kept.
    const int answer = ports_.question ? ports_.question->Run(request) : kCountdownFailed;
    if (answer == kCountdownYes) {
        current_ = mode;
        return true;
    }
    // current_ is replaced on a yes alone, so it still names the mode to return to.
    const DisplayMode old = current_;
    WriteRegistryDefaults(old);
    change(old);
    Sleep(500);
    return false;
}

}  // namespace kestrone
