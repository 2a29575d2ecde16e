#include "host/nv_control_driver.h"

#include <cstdio>

#include "adapter/hardware_id.h"
#include "adapter/nv_tweak_keys.h"
#include "common/store/reg_text.h"
#include "config/registry_key.h"

namespace kestrone {

namespace {

// The component's start parameters the driver knows, in any letter case.
bool IsPanelStart(const std::string& verb, const std::string& file, const std::string& parameters) {
    if (!verb.empty() && UpperAscii(verb) != "OPEN") return false;
    if (UpperAscii(file) != "RUNDLL32.EXE") return false;
    const std::string p = UpperAscii(parameters);
    return p == "NVCPL.DLL,NVSTARTUP" || p == "NVQTWK,NVXTINIT" || p == "NVQTWK,NVHWCTL";
}

// The card code's limits, with its arithmetic: 70 % and 130 % of the default, rounded down.
bool WithinLimits(uint16_t value, uint16_t def) {
    return value >= uint32_t{def} * 7 / 10 && value <= uint32_t{def} * 130 / 100;
}

bool Usable(int packed) {
    return nvctrl::CoreOf(packed) != 0 && nvctrl::MemoryOf(packed) != 0;
}

std::string Mhz(int packed) {
    char text[64];
    std::snprintf(text, sizeof text, "core %u MHz / memory %u MHz", nvctrl::CoreOf(packed),
                  nvctrl::MemoryOf(packed));
    return text;
}

uint16_t DeviceNumberOfKey(const std::string& key) {
    const size_t devices = key.find("\\Devices\\");
    return DeviceNumberOf(
        ParseHardwarePath(devices == std::string::npos ? key : key.substr(devices)).deviceId);
}

}  // namespace

NvControlDriver::NvControlDriver(IRegistryStore* store, KeyFinder hardwareKey, NvControlPaths paths,
                                 Report report)
    : store_(store),
      hardwareKey_(std::move(hardwareKey)),
      control_(std::move(paths)),
      report_(std::move(report)) {}

void NvControlDriver::Say(const std::string& line) {
    if (line == said_) return;
    said_ = line;
    if (report_) report_(line);
}

intptr_t NvControlDriver::ShellExecute(const std::string& verb, const std::string& file,
                                       const std::string& parameters, const std::string& directory,
                                       int show) {
    if (!IsPanelStart(verb, file, parameters))
        return others_.ShellExecute(verb, file, parameters, directory, show);
    const bool ran = Run();
    control_.Close();
    return ran ? kShellStarted : SE_ERR_FNF;
}

bool NvControlDriver::Run() {
    if (control_.Open() != NvControl::State::kReady) {
        Say(control_.Why());
        return false;
    }
    int default2D = 0, default3D = 0;
    if (!control_.Query(nvctrl::kDefault2DClockFreqs, &default2D) ||
        !control_.Query(nvctrl::kDefault3DClockFreqs, &default3D) || !Usable(default2D) ||
        !Usable(default3D)) {
        Say("clocks: the NVIDIA X driver gives no default clocks for this card: its clock "
            "control is not for this card");
        return false;
    }
    // The device list scans the PCI bus: once for the run.
    if (fullKey_.empty() && hardwareKey_) fullKey_ = hardwareKey_();
    const std::string& fullKey = fullKey_;
    HKEY root;
    std::string path;
    if (fullKey.empty() || !store_ || !SplitKeyName(fullKey, &root, &path)) {
        Say("clocks: no NVIDIA display controller in this machine's PCI devices");
        return false;
    }
    const uint16_t device = DeviceNumberOfKey(fullKey);
    CRegistryKey key(store_);
    key.SetRoot(root);
    uint32_t homer = 0;
    if (!key.ReadDword(path, "Homer", homer) || homer == 0) {
        homer = kHomer;
        key.WriteDword(path, "Homer", homer);
    }
    auto encode = [&](int packed) {
        return EncodeClocks(nvctrl::CoreOf(packed), nvctrl::MemoryOf(packed), homer, device);
    };
    // The card code loads its state with a start for the 3D values alone: it clears "Homer",
    // "Bart3D" and "Krusty3D" and keeps "Bart". Only that start is told the clocks the card
    // is set to; at any other start a "Krusty3D" would be kept as the user's clocks to load.
    uint32_t kept = 0;
    const bool stateLoad = key.ReadDword(path, "Bart", kept) && kept != 0 &&
                           !(key.ReadDword(path, "Bart3D", kept) && kept != 0);
    key.WriteDword(path, "Bart", encode(default2D));
    key.WriteDword(path, "Bart3D", encode(default3D));

    int set3D = 0;
    if (!ApplyUserClocks(path, root, homer, device, default3D) && stateLoad &&
        control_.Query(nvctrl::k3DClockFreqs, &set3D) && Usable(set3D) && set3D != default3D)
        key.WriteDword(path, "Krusty3D", encode(set3D));
    // What the card is set to now, read back, so the card code sees clocks it did not take.
    int running = 0;
    if (control_.Query(nvctrl::k3DClockFreqs, &running) && Usable(running))
        key.WriteDword(path, "Running3D", encode(running));
    return true;
}

// The card code keeps the page's clocks in "Krusty3D" whenever the driver has 3D defaults
// (always, here); its "Krusty" then carries the 3D defaults and is not the user's 2D choice.
bool NvControlDriver::ApplyUserClocks(const std::string& path, HKEY root, uint32_t homer,
                                      uint16_t device, int defaults) {
    CRegistryKey key(store_);
    key.SetRoot(root);
    uint32_t value = 0;
    if (!key.ReadDword(path, "Krusty3D", value) || value == 0) return false;
    uint16_t core = 0, mem = 0;
    DecodeClocks(value, homer, device, &core, &mem);
    const int wanted = nvctrl::Pack(core, mem);
    if (!WithinLimits(core, nvctrl::CoreOf(defaults)) ||
        !WithinLimits(mem, nvctrl::MemoryOf(defaults))) {
        Say("clocks: refused " + Mhz(wanted) + ": outside 70-130 % of the defaults (" +
            Mhz(defaults) + ")");
        return true;
    }
    int state = 0;
    if (!control_.Query(nvctrl::kOverclockingState, &state) ||
        state != nvctrl::kOverclockingManual) {
        if (!control_.Set(nvctrl::kOverclockingState, nvctrl::kOverclockingManual)) {
            Say("clocks: the NVIDIA X driver does not switch to manual clock control");
            return true;
        }
    }
    int now = 0;
    if (control_.Query(nvctrl::k3DClockFreqs, &now) && now == wanted) return true;
    // The driver tests new clocks itself and refuses what the card does not run.
    if (!control_.Set(nvctrl::k3DClockFreqs, wanted))
        Say("clocks: the NVIDIA X driver did not take " + Mhz(wanted));
    return true;
}

std::string NvidiaHardwareKey(IDeviceList* devices) {
    if (!devices) return {};
    auto list = devices->PresentDevices();
    if (!list) return {};
    for (const PresentDevice& d : *list) {
        if (d.status != PresentDevice::Status::kOk || d.hardwareIds.empty()) continue;
        const std::string& id = d.hardwareIds.front();
        if (id.rfind("PCI\\VEN_10DE&", 0) != 0) continue;
        bool display = false;
        for (const std::string& other : d.hardwareIds) display |= other.ends_with("&CC_0300");
        if (!display) continue;
        return "HKEY_CURRENT_USER\\Software\\NVIDIA Corporation\\Global\\NVtweak\\" +
               DeviceSubkeyOf(HardwarePathBase(id + "\\")) + "\\Hardware";
    }
    return {};
}

}  // namespace kestrone
