#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ports/ports.h"

namespace kestrone {

// Where the display driver keeps its tweak values.
enum NvKeyId : int {
    kNvKeyHardware = 13,  // per-device tweak values ("Homer", "Bart", "Krusty", ...)
    kNvKeyGlobal = 16,    // global tweak switch ("CoolBits")
    kNvKeyRun = 23,       // programs run at Windows start
    kNvKeyOptions = 26,   // tweak options ("PerfLevel")
};

struct NvKeyLocation {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string path;
    bool operator==(const NvKeyLocation&) const = default;
};

// The five encoded clock values of the driver; 0 stands for a missing value.
struct NvClockValues {
    uint32_t homer = 0, bart = 0, krusty = 0, bart3D = 0, krusty3D = 0;
};

// The driver's clock encoding, keyed by "Homer" and the device number.
uint32_t EncodeClocks(uint16_t core, uint16_t mem, uint32_t key, uint16_t deviceNumber);
void DecodeClocks(uint32_t value, uint32_t key, uint16_t deviceNumber, uint16_t* core,
                  uint16_t* mem);

// The program's whole interface to the driver's tweak values: where each lives for the
// system and driver version, reading and writing them, and restarting the driver's
// control-panel component so that it picks them up.
class CNvTweakKeys {
public:
    CNvTweakKeys(const Ports& ports, bool is9x);

    void SetUp(uint16_t driverVersion, const std::string& driverKey,
               const std::string& deviceSubkey);
    bool IsReady() const { return ready_; }
    // Windows 9x/Me with a driver below version 2500.
    bool IsOldDriver() const { return is9x_ && driverVersion_ < 2500; }
    const std::string& DeviceSubkey() const { return deviceSubkey_; }

    std::optional<NvKeyLocation> Resolve(int keyId) const;

    bool ReadDword(int keyId, const std::string& name, uint32_t& target) const;
    bool WriteDword(int keyId, const std::string& name, uint32_t value);
    bool WriteString(int keyId, const std::string& name, const std::string& text);
    bool DeleteValue(int keyId, const std::string& name);

    // "Homer", "Bart", "Krusty", "Bart3D", "Krusty3D" into `values` (which the caller has
    // cleared); a missing value leaves its target alone.
    void ReadClockValues(NvClockValues* values) const;
    void DeleteClockValues();
    // A non-zero value is written, a zero deletes the value.
    void PutBackClockValue(const std::string& name, uint32_t value);
    void PutBackClockValues(const NvClockValues& values);

    // Starts the driver's control-panel component again and waits for its "Homer"; with
    // `registerRun` also registers it to start with Windows. Waits 1.1 to 3.9 seconds, or
    // nothing when the component cannot be started on this machine.
    void RestartNvPanel(bool registerRun);
    // Asks the shell to start the component ("rundll32.exe" with these parameters). A start
    // the shell refuses (no such program: the host has no NVIDIA driver component) marks the
    // component missing for the run, and no later start is tried. True when started.
    bool StartPanel(const std::string& parameters);
    bool ComponentMissing() const { return componentMissing_; }

    // Finds the revision whose per-device key holds the driver's values, starting from the
    // hardware path's own; restarts the component once when none has them.
    void FindDeviceSubkey(const std::string& hardwarePath);

    // The component's start parameters and Run registration for this driver.
    std::string PanelStartParameters() const;
    std::string RunName() const;
    std::string RunCommand() const;

private:
    bool SearchFrom(const std::string& base);
    void SetSubkeyFor(const std::string& base);

    Ports ports_;
    bool is9x_ = false;
    bool ready_ = false;
    bool componentMissing_ = false;
    uint16_t driverVersion_ = 0;
    std::string driverKey_;
    std::string deviceSubkey_;
};

// "Devices\" + base + "&INST00".
std::string DeviceSubkeyOf(const std::string& base);

}  // namespace kestrone
