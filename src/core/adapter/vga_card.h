#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "adapter/card_clocks.h"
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

// The configuration manager's list of present devices (Windows 9x/Me, HKEY_DYN_DATA):
// the first "HardWareKey" naming an NVIDIA PCI device with the maker id and no "BUS_".
bool FindConfigManagerPath(IRegistryStore* store, const std::string& makerId, std::string* path);

// The card: what it is (its identifiers, device record, driver and adapter information),
// found by detection; it owns the driver's tweak keys and the clock state (CCardClocks).
class CVgaCard {
public:
    CVgaCard(const Ports& ports, const CPlatformInfo& platform, std::string makerId);
    CVgaCard(const CVgaCard&) = delete;
    CVgaCard& operator=(const CVgaCard&) = delete;

    // Finds the card, reads its Enum values and driver version, sets up its tweak keys and
    // then the clock state.
    bool Identify();

    // The driver version text from the version resource of "nvcpl.dll", else of
    // "nvopengl.dll", in the system folder.
    bool ReadDriverVersion(std::string* text) const;
    // Chip type, memory size and BIOS version of the card (NT family only).
    void ReadAdapterInfo();

    const CDeviceRecord& Record() const { return record_; }
    void SetRecord(const CDeviceRecord& record) { record_ = record; }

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
    CCardClocks& Clocks() { return clocks_; }
    const CCardClocks& Clocks() const { return clocks_; }

    // The program's folder with a trailing separator, and the clock table in it.
    std::string ProgramFolder() const;
    std::string TorvelPath() const { return ProgramFolder() + "Torvel.ini"; }

private:
    bool FindSetupInterfacePath(std::string* path) const;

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

    // After the keys: the clock state refers to them.
    CCardClocks clocks_;
};

// The system folder of a machine: the Windows folder + "/system32" on the NT family,
// "/system" on Windows 9x/Me, with a trailing separator.
std::string SystemFolder(IOSIdentity* os, const CPlatformInfo& platform);

}  // namespace kestrone
