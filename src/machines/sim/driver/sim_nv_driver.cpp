/*
 * Plays the part of a display driver's start component that works through the registry.
 * ShellExecute recognises the component's command lines and queues a due time, Pump runs the
 * starts that are due, and Run fills in missing values, chooses the clocks and publishes them.
 * StartWindows takes the same path directly when the component is registered to start with the
 * system. The applied clocks are kept in members and, if a file is named, written there too.
 */
#include "sim/driver/sim_nv_driver.h"

#include <algorithm>
#include <cstdlib>

#include "adapter/hardware_id.h"
#include "adapter/nv_tweak_keys.h"
#include "common/store/reg_text.h"
#include "config/profile_file.h"
#include "config/registry_key.h"
#include "common/host_files.h"

namespace kestrone {

namespace {

uint32_t Number(const CProfileFile& ini, const char* key, uint32_t def) {
    std::string text = ini.ReadString("Driver", key);
    if (text.empty()) return def;
    // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "0x10" is 16 and "010" is
    // 8. Text that is not a number gives 0, not the default.
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

// The component's start parameters the driver knows, in any letter case.
bool IsPanelStart(const std::string& file, const std::string& parameters) {
    // Letter case is ignored but the rest must match exactly; an extra space after the comma makes
    // the start unknown.
    if (UpperAscii(file) != "RUNDLL32.EXE") return false;
    const std::string p = UpperAscii(parameters);
    return p == "NVCPL.DLL,NVSTARTUP" || p == "NVQTWK,NVXTINIT" || p == "NVQTWK,NVHWCTL";
}

}  // namespace

SimDriverSettings LoadSimDriverSettings(const std::string& descriptionFile) {
    CProfileFile ini(descriptionFile, &PlainFiles());
    SimDriverSettings s;
    s.hardwareKey = ini.ReadString("Driver", "HardwareKey");
    // The setting's initial value serves as the default, so a missing key leaves it unchanged.
    s.deviceNumber = static_cast<uint16_t>(Number(ini, "DeviceNumber", s.deviceNumber));
    s.homer = Number(ini, "Homer", s.homer);
    s.core = static_cast<uint16_t>(Number(ini, "Core", s.core));
    s.memory = static_cast<uint16_t>(Number(ini, "Memory", s.memory));
    s.core3D = static_cast<uint16_t>(Number(ini, "Core3D", s.core3D));
    s.memory3D = static_cast<uint16_t>(Number(ini, "Memory3D", s.memory3D));
    s.writesDefaults = Number(ini, "WritesDefaults", s.writesDefaults ? 1 : 0) != 0;
    s.delayMs = Number(ini, "DelayMs", s.delayMs);
    s.takesClocks = Number(ini, "TakesClocks", 1) != 0;
    s.maxCore = static_cast<uint16_t>(Number(ini, "MaxCore", 0));
    s.maxMemory = static_cast<uint16_t>(Number(ini, "MaxMemory", 0));
    return s;
}

SimNvDriver::SimNvDriver(IRegistryStore* store, IClock* clock, SimDriverSettings settings)
    : store_(store), clock_(clock), settings_(std::move(settings)) {}

int64_t SimNvDriver::Now() const {
    return clock_ ? clock_->QueryPerformanceCounter() : 0;
}

intptr_t SimNvDriver::ShellExecute(const std::string& verb, const std::string& file,
                                   const std::string& parameters, const std::string&, int) {
    // Recorded before any check, so refused starts appear in the list as well.
    starts_.push_back({file, parameters});
    if (UpperAscii(verb) != "OPEN" && !verb.empty()) return SE_ERR_NOASSOC;
    if (!IsPanelStart(file, parameters)) return SE_ERR_FNF;
    const int64_t frequency = clock_ ? clock_->QueryPerformanceFrequency() : 1000;
    // Converts the delay to clock ticks, widened to 64 bits before multiplying: 250 ms at
    // 1,000,000 ticks a second is 250,000.
    pending_.push_back(Now() + int64_t{settings_.delayMs} * frequency / 1000);
    // Without a delay the registry is already updated when the call returns.
    if (settings_.delayMs == 0) Pump();
    return kShellStarted;
}

void SimNvDriver::Pump() {
    const int64_t now = Now();
    auto due =
        std::remove_if(pending_.begin(), pending_.end(), [&](int64_t t) { return t <= now; });
    // Counted before the erase, which invalidates the iterator. The entries are gone before Run is
    // called, so each start runs once.
    const long count = pending_.end() - due;
    pending_.erase(due, pending_.end());
    for (long i = 0; i < count; ++i) Run();
}

void SimNvDriver::Run() {
    HKEY root;
    std::string path;
    // Without a store or a valid key name nothing is applied or recorded.
    if (!store_ || !SplitKeyName(settings_.hardwareKey, &root, &path)) return;
    CRegistryKey key(store_);
    key.SetRoot(root);

    uint32_t homer = 0;
    // This value enters every encoding and decoding below, so it is settled and stored first;
    // missing and zero are treated alike.
    if (!key.ReadDword(path, "Homer", homer) || homer == 0) {
        homer = settings_.homer;
        key.WriteDword(path, "Homer", homer);
    }
    const bool has3D = settings_.core3D != 0;
    const uint16_t dev = settings_.deviceNumber;
    uint32_t value = 0;
    if (settings_.writesDefaults) {
        // Existing non-zero defaults are kept; only a missing or zero value is filled in.
        if (!key.ReadDword(path, "Bart", value) || value == 0)
            key.WriteDword(path, "Bart",
                           EncodeClocks(settings_.core, settings_.memory, homer, dev));
        if (has3D && (!key.ReadDword(path, "Bart3D", value) || value == 0))
            key.WriteDword(path, "Bart3D",
                           EncodeClocks(settings_.core3D, settings_.memory3D, homer, dev));
    }

    // The clocks the card runs at: the user's, else the defaults.
    uint16_t core = has3D ? settings_.core3D : settings_.core;
    uint16_t mem = has3D ? settings_.memory3D : settings_.memory;
    value = 0;
    // A missing or zero user value means the defaults chosen above apply.
    if (key.ReadDword(path, has3D ? "Krusty3D" : "Krusty", value) && value != 0) {
        uint16_t c = 0, m = 0;
        // Both clocks must lie between half and one and a half times their defaults, plus 1 for
        // integer rounding. A default core of 200 accepts 100 to 301; if either clock falls
        // outside, both defaults stay.
        DecodeClocks(value, homer, dev, &c, &m);
        // A value encoded with another key decodes to nonsense; the driver ignores it.
        if (settings_.takesClocks && c >= core * 5 / 10 && c <= core * 15 / 10 + 1 &&
            m >= mem * 5 / 10 && m <= mem * 15 / 10 + 1)
            core = c, mem = m;
    }
    // The cap comes after the choice, so it limits defaults as well as user clocks; 0 means no
    // cap.
    if (settings_.maxCore != 0 && core > settings_.maxCore) core = settings_.maxCore;
    if (settings_.maxMemory != 0 && mem > settings_.maxMemory) mem = settings_.maxMemory;
    RecordApplied(core, mem);
    // What the card runs at, as the component reads it back for the card code.
    key.WriteDword(path, has3D ? "Running3D" : "Running", EncodeClocks(core, mem, homer, dev));
}

void SimNvDriver::RecordApplied(uint16_t core, uint16_t mem) {
    appliedCore_ = core;
    appliedMemory_ = mem;
    // With no file named, the clocks are kept in the members only.
    if (!settings_.appliedClocksFile.empty()) {
        CProfileFile record(settings_.appliedClocksFile, &PlainFiles());
        record.WriteString("Clocks", "Core", std::to_string(core));
        record.WriteString("Clocks", "Memory", std::to_string(mem));
    }
}

void SimNvDriver::StartWindows() {
    CRegistryKey run(store_);
    run.SetRoot(HKEY_LOCAL_MACHINE);
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // Either autostart value is enough, and its content is not examined. Run is called directly,
    // without the configured delay.
    if (!run.ReadString(key, "NvCplDaemon").empty() ||
        !run.ReadString(key, "NvInitialize").empty()) {
        Run();
        return;
    }
    const bool has3D = settings_.core3D != 0;
    // With no component registered, the user's clocks are not read and the card stays at its
    // default pair; the registry is left untouched.
    RecordApplied(has3D ? settings_.core3D : settings_.core,
                  has3D ? settings_.memory3D : settings_.memory);
}

}  // namespace kestrone
