/*
 * Puts one front on the card and the display modes for the rest of the program. The constructor
 * runs the card's detection once, and the outcome in detected_ decides from then on what the other
 * calls do. Clock and startup calls go to the card's clock object and need a found card; mode
 * calls go to modes_ and are held back only when the card is missing and errors are shown.
 * GetVgaInfo gathers data from both sides into info_.
 */
#include "adapter/vga_adapter.h"

namespace kestrone {

CVgaAdapter::CVgaAdapter(bool showErrors, const Ports& ports, const std::string& makerId)
    : ports_(ports),
      platform_(ports.os),
      modes_(ports, platform_, makerId),
      card_(ports, platform_, makerId),
      showErrors_(showErrors) {
    // Identify succeeds only after it has read a driver version itself, so the result of the
    // second read below is not tested.
    if (card_.Identify()) {
        detected_ = true;
        info_.deviceId = card_.Record()[CDeviceRecord::kDeviceId];
        info_.subsystemDeviceId = card_.Record()[CDeviceRecord::kSubsystemDeviceId];
        card_.ReadDriverVersion(&info_.driverVersion);
        return;
    }
    if (showErrors_ && ports_.messages)
        ports_.messages->MessageBox("Device Detect Error!",
                                    "Device Detect Error!\nDravo Display Card not Found!",
                                    MB_OK | MB_ICONERROR);
    detected_ = false;
}

// The pointer refers to info_, which each call with a detected card refills, so a caller who needs
// the older values must copy them.
const VgaInfo* CVgaAdapter::GetVgaInfo() {
    if (!detected_) return nullptr;
    card_.ReadAdapterInfo();
    info_.modelName = card_.description();
    info_.chipType = card_.chipType();
    info_.memorySize = static_cast<uint16_t>(card_.memorySize());
    info_.memorySizeText = card_.memorySizeText();
    info_.biosVersion = card_.biosVersion();
    modes_.GetCurrentMode(info_.currentWidth, info_.currentHeight, info_.currentBits,
                          info_.currentRefresh);
    return &info_;
}

// Clocks that are not known answer false, with zeros: the readouts show "--" and the page's
// sliders get no range.
bool CVgaAdapter::GetCurrentClocks(uint16_t& core, uint16_t& mem) const {
    // Without a card the caller's variables stay as they were; the zeros are set only for a found
    // card whose clocks are unknown.
    if (!detected_) return false;
    card_.Clocks().GetCurrentClocks(core, mem);
    if (card_.Clocks().CurrentClocksKnown()) return true;
    core = mem = 0;
    return false;
}

bool CVgaAdapter::GetDefaultClocks(uint16_t& core, uint16_t& mem) const {
    if (!detected_) return false;
    card_.Clocks().GetDefaultClocks(core, mem);
    if (card_.Clocks().DefaultClocksKnown()) return true;
    core = mem = 0;
    return false;
}

bool CVgaAdapter::GetClockLimits(uint16_t& coreMax, uint16_t& coreMin, uint16_t& memMax,
                                 uint16_t& memMin) const {
    if (!detected_) return false;
    card_.Clocks().GetClockLimits(coreMax, coreMin, memMax, memMin);
    // The limits have no test of their own and count as known together with the default clocks.
    if (card_.Clocks().DefaultClocksKnown()) return true;
    coreMax = coreMin = memMax = memMin = 0;
    return false;
}

bool CVgaAdapter::SetClocks(uint16_t core, uint16_t mem, bool test) {
    if (!detected_) return false;
    return card_.Clocks().SetClocks(core, mem, test);
}

// The text is built only when a card was found and notTaken holds something, so an empty one is
// not dereferenced.
std::string CVgaAdapter::ClocksNotTakenLine() const {
    const auto& notTaken = card_.Clocks().NotTaken();
    return detected_ && notTaken ? ClocksNotTakenText(*notTaken) : std::string();
}

bool CVgaAdapter::SetLoadOnStartup(bool on) {
    if (!detected_) return false;
    return card_.Clocks().SetLoadOnStartup(on);
}

bool CVgaAdapter::IsLoadOnStartup() const {
    return detected_ && card_.Clocks().IsLoadOnStartup();
}
bool CVgaAdapter::Has3DClocks() const {
    return detected_ && card_.Clocks().Has3DClocks();
}

bool CVgaAdapter::GetCurrentMode(uint16_t& width, uint16_t& height, uint16_t& bits,
                                 int32_t& refresh) {
    // With no card and errors shown, this answers false and leaves the four outputs alone.
    if (!ModesAvailable()) return false;
    return modes_.GetCurrentMode(width, height, bits, refresh);
}

void CVgaAdapter::AttachModeLists(IChoiceList* resolution, IChoiceList* colour,
                                  IChoiceList* refresh) {
    if (ModesAvailable()) modes_.AttachModeLists(resolution, colour, refresh);
}

void CVgaAdapter::OnResolutionChanged() {
    if (ModesAvailable()) modes_.OnResolutionChanged();
}
void CVgaAdapter::OnColourChanged() {
    if (ModesAvailable()) modes_.OnColourChanged();
}
void CVgaAdapter::OnRefreshChanged() {
    if (ModesAvailable()) modes_.OnRefreshChanged();
}

bool CVgaAdapter::ApplySelectedMode() {
    if (!ModesAvailable()) return false;
    return modes_.ApplySelectedMode();
}

}  // namespace kestrone
