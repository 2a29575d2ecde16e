#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "adapter/nv_tweak_keys.h"
#include "config/os_version.h"
#include "ports/ports.h"

namespace kestrone {

// What detection learnt about the card's device.
struct CDeviceRecord {
    enum Field {
        kVendorId,
        kDeviceId,
        kSubsystemVendorId,
        kSubsystemDeviceId,
        kClass,
        kClassGuid,
        kDeviceDesc,
        kDriver,
        kHwRevision,
        kMfg,
        kInstancePath,
        kFieldCount
    };
    std::array<std::string, kFieldCount> fields;

    const std::string& operator[](Field f) const { return fields[f]; }
    std::string& operator[](Field f) { return fields[f]; }
};

// One clock with its allowed range, in MHz.
struct CClockRange {
    uint16_t value = 0, maximum = 0, minimum = 0;
};

// The configuration manager's list of present devices (Windows 9x/Me, HKEY_DYN_DATA):
// the first "HardWareKey" naming an NVIDIA PCI device with the maker id and no "BUS_".
bool FindConfigManagerPath(IRegistryStore* store, const std::string& makerId, std::string* path);

// The card: its identifiers, driver, tweak keys and clock state.
class CVgaCard {
public:
    CVgaCard(const Ports& ports, const CPlatformInfo& platform, std::string makerId);

    // Finds the card, reads its Enum values and driver version, and sets up the clock state.
    bool Identify();

    // The driver version text from the version resource of "nvcpl.dll", else of
    // "nvopengl.dll", in the system folder.
    bool ReadDriverVersion(std::string* text) const;
    // Chip type, memory size and BIOS version of the card (NT family only).
    void ReadAdapterInfo();

    const CDeviceRecord& Record() const { return record_; }
    void SetRecord(const CDeviceRecord& record) { record_ = record; }

    // Clock state.
    void SetDefaults(uint16_t core, uint16_t mem);
    void GetCurrentClocks(uint16_t& core, uint16_t& mem) const;
    void GetDefaultClocks(uint16_t& core, uint16_t& mem) const;
    void GetClockLimits(uint16_t& coreMax, uint16_t& coreMin, uint16_t& memMax,
                        uint16_t& memMin) const;
    // False, with nothing changed, when the clocks are unknown or outside the limits; false
    // after a roll-back when the test countdown could not be shown.
    bool SetClocks(uint16_t core, uint16_t mem, bool test);
    // False, with nothing changed, when the current clocks are unknown.
    bool SetLoadOnStartup(bool on);
    // Whether the clocks could be learnt from the driver (or the table): without the
    // driver's "Homer" they decode to nonsense, and a clock of 0 MHz is none.
    bool CurrentClocksKnown() const { return currentKnown_; }
    bool DefaultClocksKnown() const { return defaultsKnown_; }
    bool WithinLimits(uint16_t core, uint16_t mem) const;
    bool IsLoadOnStartup() const { return loadOnStartup_; }
    bool Has3DClocks() const { return has3D_; }
    bool UsesIniDefaults() const { return iniDefaults_; }

    uint32_t Encode(uint16_t core, uint16_t mem, uint32_t key) const {
        return EncodeClocks(core, mem, key, deviceNumber_);
    }
    void Decode(uint32_t value, uint32_t key, uint16_t* core, uint16_t* mem) const {
        DecodeClocks(value, key, deviceNumber_, core, mem);
    }

    uint16_t deviceNumber() const { return deviceNumber_; }
    uint16_t driverVersion() const { return driverVersion_; }
    const std::string& hardwarePath() const { return hardwarePath_; }
    const std::string& driverKey() const { return driverKey_; }
    const std::string& description() const { return description_; }
    const std::string& chipType() const { return chipType_; }
    const std::string& memorySizeText() const { return memorySizeText_; }
    const std::string& biosVersion() const { return biosVersion_; }
    int32_t memorySize() const { return memorySize_; }
    const std::string& driverFilePath() const { return driverFilePath_; }
    CNvTweakKeys& Keys() { return keys_; }
    const CNvTweakKeys& Keys() const { return keys_; }

    // The program's folder with a trailing separator, and the clock table in it.
    std::string ProgramFolder() const;
    std::string TorvelPath() const { return ProgramFolder() + "Torvel.ini"; }

private:
    bool FindSetupInterfacePath(std::string* path) const;
    void InitClockState();
    void ReadTorvel();
    void LoadFromTorvel();
    void LoadFromDriver();
    void Apply(uint16_t core, uint16_t mem);
    // Restarts the component with the user-clock value set to these clocks, so that the
    // card runs what the program shows after the start-up restarts (which ran without the
    // user's value); the registry is left as it was.
    void LeaveCardOn(uint16_t core, uint16_t mem);
    void SetCurrent(uint16_t core, uint16_t mem) {
        currentCore_.value = core;
        currentMem_.value = mem;
        currentKnown_ = core != 0 && mem != 0;
    }
    // Reads the five values; when "Homer" is missing restarts the component once and
    // reads them again.
    void ReadClockValuesWithHomer(NvClockValues* values);
    void Sleep(uint32_t ms) const;
    const char* DefaultName() const { return has3D_ ? "Bart3D" : "Bart"; }
    const char* UserName() const { return has3D_ ? "Krusty3D" : "Krusty"; }
    static uint32_t DefaultValue(const NvClockValues& v, bool has3D) {
        return has3D ? v.bart3D : v.bart;
    }
    static uint32_t UserValue(const NvClockValues& v, bool has3D) {
        return has3D ? v.krusty3D : v.krusty;
    }

    Ports ports_;
    CPlatformInfo platform_;
    std::string makerId_;
    CDeviceRecord record_;
    CNvTweakKeys keys_;

    uint16_t deviceNumber_ = 0;
    uint16_t driverVersion_ = 0;
    std::string hardwarePath_;
    std::string driverKey_;
    std::string description_;
    std::string driverFilePath_;  // system folder + "nvcpl.dll"

    std::string chipType_, memorySizeText_, biosVersion_;
    int32_t memorySize_ = 0;

    // Current core, current memory, default core, default memory.
    CClockRange currentCore_, currentMem_, defaultCore_, defaultMem_;
    bool loadOnStartup_ = false;
    bool has3D_ = false;
    bool iniDefaults_ = false;
    bool currentKnown_ = false;
    bool defaultsKnown_ = false;
    uint16_t iniCore_ = 0, iniCore3D_ = 0, iniMemory_ = 0, iniMemory3D_ = 0;
};

// The system folder of a machine: the Windows folder + "/system32" on the NT family,
// "/system" on Windows 9x/Me, with a trailing separator.
std::string SystemFolder(IOSIdentity* os, const CPlatformInfo& platform);

}  // namespace kestrone
