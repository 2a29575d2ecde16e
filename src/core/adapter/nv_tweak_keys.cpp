/*
 * Finds, reads and writes the NVIDIA tweak values in the registry, whose place depends on the
 * driver generation and, for newer drivers, on a subkey per device. SetUp has to come first, since
 * Resolve turns a key number into a root and path from the state it stores, and the read, write
 * and delete methods go through Resolve. FindDeviceSubkey tries revision after revision until
 * "Homer" can be read, and starts the driver's panel component once if none has it.
 */
#include "adapter/nv_tweak_keys.h"

#include "adapter/hardware_id.h"
#include "config/registry_key.h"

namespace kestrone {

namespace {
constexpr uint32_t kNvMagic = 0x4E56;
// StepRevision comes round after 160 steps, so 161 tries cover the whole cycle from any two-digit
// start.
constexpr int kRevisionTries = 161;
}  // namespace

uint32_t EncodeClocks(uint16_t core, uint16_t mem, uint32_t key, uint16_t deviceNumber) {
    const uint32_t dev = deviceNumber;
    // Each half is mixed with the device number, the constant and the key shifted a different way.
    // Core 300, mem 600, key 2 and device 0x0322 give low 0x4C5C and high 0x4F2D, together
    // 0x4F2D4C5C.
    uint32_t low = (core ^ (key << 1) ^ dev ^ kNvMagic) & 0xFFFF;
    uint32_t high = (mem ^ (key >> 1) ^ dev ^ kNvMagic) & 0xFFFF;
    return high * 65536u + low;
}

// XOR undoes itself, so the same key and device number give the clocks back. A wrong key raises no
// error and just yields other numbers.
void DecodeClocks(uint32_t value, uint32_t key, uint16_t deviceNumber, uint16_t* core,
                  uint16_t* mem) {
    const uint32_t dev = deviceNumber;
    *core = static_cast<uint16_t>((value ^ (key << 1) ^ dev ^ kNvMagic) & 0xFFFF);
    *mem = static_cast<uint16_t>(((value >> 16) ^ (key >> 1) ^ dev ^ kNvMagic) & 0xFFFF);
}

std::string DeviceSubkeyOf(const std::string& base) {
    return "Devices\\" + base + "&INST00";
}

CNvTweakKeys::CNvTweakKeys(const Ports& ports, bool is9x) : ports_(ports), is9x_(is9x) {}

void CNvTweakKeys::SetUp(uint16_t driverVersion, const std::string& driverKey,
                         const std::string& deviceSubkey) {
    driverVersion_ = driverVersion;
    driverKey_ = driverKey;
    deviceSubkey_ = deviceSubkey;
    ready_ = true;
}

// Gives nothing before SetUp or for an unknown key number, and the callers then return false
// without touching the registry. deviceSubkey_ enters just the newer drivers' hardware path; for
// old ones the search below reads the same key each time.
std::optional<NvKeyLocation> CNvTweakKeys::Resolve(int keyId) const {
    if (!ready_) return std::nullopt;
    const bool old = IsOldDriver();
    switch (keyId) {
        case kNvKeyHardware:
            if (old)
                return NvKeyLocation{HKEY_LOCAL_MACHINE,
                                     driverKey_ + "\\NVIDIA\\NVTweak\\Hardware"};
            return NvKeyLocation{
                HKEY_CURRENT_USER,
                "Software\\NVIDIA Corporation\\Global\\NVtweak\\" + deviceSubkey_ + "\\Hardware"};
        case kNvKeyGlobal:
            return NvKeyLocation{HKEY_LOCAL_MACHINE,
                                 "Software\\NVIDIA Corporation\\Global\\NVTweak"};
        case kNvKeyRun:
            return NvKeyLocation{HKEY_LOCAL_MACHINE,
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"};
        case kNvKeyOptions:
            if (old) return NvKeyLocation{HKEY_LOCAL_MACHINE, driverKey_ + "\\NVIDIA\\NVTweak"};
            return NvKeyLocation{HKEY_CURRENT_USER,
                                 "Software\\NVIDIA Corporation\\Global\\NVtweak"};
        default:
            return std::nullopt;
    }
}

bool CNvTweakKeys::ReadDword(int keyId, const std::string& name, uint32_t& target) const {
    auto where = Resolve(keyId);
    if (!where) return false;
    CRegistryKey key(ports_.store);
    key.SetRoot(where->root);
    uint32_t value = 0;
    if (!key.ReadDword(where->path, name, value)) return false;
    // The target is assigned on success alone, so a missing value leaves the caller's number as it
    // was. ReadClockValues passes this on for each field.
    target = value;
    return true;
}

bool CNvTweakKeys::WriteDword(int keyId, const std::string& name, uint32_t value) {
    auto where = Resolve(keyId);
    if (!where) return false;
    CRegistryKey key(ports_.store);
    key.SetRoot(where->root);
    return key.WriteDword(where->path, name, value);
}

bool CNvTweakKeys::WriteString(int keyId, const std::string& name, const std::string& text) {
    auto where = Resolve(keyId);
    if (!where) return false;
    CRegistryKey key(ports_.store);
    key.SetRoot(where->root);
    // The length includes the terminating zero, as registry strings are stored with it.
    return key.WriteString(where->path, name, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

bool CNvTweakKeys::DeleteValue(int keyId, const std::string& name) {
    auto where = Resolve(keyId);
    if (!where) return false;
    CRegistryKey key(ports_.store);
    key.SetRoot(where->root);
    return key.DeleteValue(where->path, name);
}

void CNvTweakKeys::ReadClockValues(NvClockValues* v) const {
    ReadDword(kNvKeyHardware, "Homer", v->homer);
    ReadDword(kNvKeyHardware, "Bart", v->bart);
    ReadDword(kNvKeyHardware, "Krusty", v->krusty);
    ReadDword(kNvKeyHardware, "Bart3D", v->bart3D);
    ReadDword(kNvKeyHardware, "Krusty3D", v->krusty3D);
}

void CNvTweakKeys::DeleteClockValues() {
    for (const char* name : {"Homer", "Bart", "Krusty", "Bart3D", "Krusty3D"})
        DeleteValue(kNvKeyHardware, name);
}

// Zero stands for a value that was not there, so it is deleted instead of being written as 0.
void CNvTweakKeys::PutBackClockValue(const std::string& name, uint32_t value) {
    if (value != 0)
        WriteDword(kNvKeyHardware, name, value);
    else
        DeleteValue(kNvKeyHardware, name);
}

void CNvTweakKeys::PutBackClockValues(const NvClockValues& v) {
    PutBackClockValue("Homer", v.homer);
    PutBackClockValue("Bart", v.bart);
    PutBackClockValue("Krusty", v.krusty);
    PutBackClockValue("Bart3D", v.bart3D);
    PutBackClockValue("Krusty3D", v.krusty3D);
}

std::string CNvTweakKeys::PanelStartParameters() const {
    return IsOldDriver() ? "NvQtwk,NvXTInit" : "NvCpl.dll,NvStartup";
}
std::string CNvTweakKeys::RunName() const {
    return IsOldDriver() ? "NvInitialize" : "NvCplDaemon";
}
std::string CNvTweakKeys::RunCommand() const {
    return IsOldDriver() ? "RUNDLL32.EXE NvQTwk.dll,NvXTInit" : "RUNDLL32.EXE NvCpl.dll,NvStartup";
}

bool CNvTweakKeys::StartPanel(const std::string& parameters) {
    // One failed start is remembered for the life of the object, so later calls return at once. A
    // missing command port counts as file not found, which is also below the limit of 32.
    if (componentMissing_) return false;
    const intptr_t result =
        ports_.commands
            ? ports_.commands->ShellExecute("open", "rundll32.exe", parameters, "", SW_SHOWNORMAL)
            : SE_ERR_FNF;
    // Results up to 32 are the shell's errors: nothing was started, and waiting for the
    // component's values would only waste seconds at every call.
    if (result <= 32) componentMissing_ = true;
    return !componentMissing_;
}

void CNvTweakKeys::RestartNvPanel(bool registerRun) {
    WriteDword(kNvKeyGlobal, "CoolBits", 3);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!StartPanel(PanelStartParameters())) return;
        if (ports_.clock) ports_.clock->Sleep(1000);
        if (registerRun) WriteString(kNvKeyRun, RunName(), RunCommand());
        uint32_t homer = 0;
        for (int read = 0; read < 3; ++read) {
            ReadDword(kNvKeyHardware, "Homer", homer);
            if (ports_.clock) ports_.clock->Sleep(100);
            if (homer != 0) break;
        }
        if (homer != 0) break;
    }
}

// Passes the stored version and driver key back in, so only the subkey changes.
void CNvTweakKeys::SetSubkeyFor(const std::string& base) {
    SetUp(driverVersion_, driverKey_, DeviceSubkeyOf(base));
}

// Tries the given revision first, then its successors. On success the subkey that matched stays
// set; on failure the last one tried does, so the caller has to reset it.
bool CNvTweakKeys::SearchFrom(const std::string& base) {
    SetSubkeyFor(base);
    uint32_t homer = 0;
    if (ReadDword(kNvKeyHardware, "Homer", homer)) return true;
    std::string working = base;
    for (int i = 0; i < kRevisionTries; ++i) {
        StepRevision(working);
        SetSubkeyFor(working);
        if (ReadDword(kNvKeyHardware, "Homer", homer)) return true;
    }
    return false;
}

void CNvTweakKeys::FindDeviceSubkey(const std::string& hardwarePath) {
    const std::string base = HardwarePathBase(hardwarePath);
    if (SearchFrom(base)) return;
    // Wait for the component's values under the device's own revision, not under the last
    // one the search tried.
    SetSubkeyFor(base);
    RestartNvPanel(false);
    // The panel may have written its values under another revision, so the whole search runs
    // again. If that fails too, the device's own subkey is left set for later writes.
    if (SearchFrom(base)) return;
    SetSubkeyFor(base);
}

}  // namespace kestrone
