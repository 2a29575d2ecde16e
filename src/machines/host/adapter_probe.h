#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/nvgpio/i2c_dev_bridge.h"

namespace kestrone::nvgpio_host {

// The monitor chip answers its own bus address (the settings' "ChipID") in this register.
inline constexpr uint8_t kChipIdRegister = 0x58;

// One adapter asked for the chip, and what came of it.
struct AdapterTrial {
    enum class Outcome {
        kAnswered,      // the chip, with the expected id
        kNoDeviceFile,  // no /dev/i2c-N: the i2c-dev module is not loaded
        kNoPermission,  // the device file may not be opened by this user
        kNoAnswer,      // nothing acknowledged the chip's address
        kOtherChip,     // something answered, with another id
        kFailed,        // the device file or the transfer failed otherwise
    };
    std::string device;  // "/dev/i2c-3"
    std::string name;    // the adapter's name in sysfs, when it has one
    Outcome outcome = Outcome::kFailed;
    std::string group;  // kNoPermission: the group owning the device file, when known
    uint8_t id = 0;     // kOtherChip: the id that came back
    int error = 0;      // kFailed: errno

    // "/dev/i2c-3 (NVIDIA i2c adapter 2 at 1:00.0): nothing answered at address 0x2E".
    std::string Describe(uint8_t chipId) const;
};

struct ProbeResult {
    std::string device;  // the adapter that answered; empty when none did
    std::string name;    // its name in sysfs
    std::vector<AdapterTrial> trials;
    std::string cardFolder;  // where the card's adapters were looked for
};

// Finds the I2C adapter that carries the card's monitor chip. Only the card's own adapters are
// asked (the "i2c-N" folders its driver registered under its PCI device in sysfs: nvidia and
// nouveau put them there, some drivers in subfolders), only at the chip's one address, and only
// with a read of the chip's id register: a register pointer and one byte read back in one
// transaction, as the bus library reads any register.
class AdapterProbe {
public:
    // `sysfsRoot`: "/sys" or a test's tree; `devFolder`: where the i2c-dev device files are.
    AdapterProbe(std::string sysfsRoot, std::string devFolder, DeviceIo* io)
        : sysfsRoot_(std::move(sysfsRoot)), devFolder_(std::move(devFolder)), io_(io) {}

    // The card's adapters by number: their numbers and sysfs folders.
    struct Adapter {
        int number;
        std::string folder;
    };
    std::vector<Adapter> AdaptersOf(const std::string& pciAddress) const;

    // `pciAddress` as sysfs names it ("0000:01:00.0"); `chipId` the settings' 8-bit bus
    // address, which the chip also answers in its id register.
    ProbeResult Find(const std::string& pciAddress, uint8_t chipId) const;

    // The lines that say why nothing was found: which adapters were tried, and each failure.
    std::vector<std::string> Explain(const ProbeResult& result, const std::string& pciAddress,
                                     uint8_t chipId) const;

    // Asks the one adapter `device` (a device file named in nvgpio.ini) for the chip, the same
    // way; its name comes from the card's adapters when it is one of them.
    AdapterTrial TryDevice(const std::string& pciAddress, const std::string& device,
                           uint8_t chipId) const;

private:
    AdapterTrial Try(const Adapter& adapter, uint8_t chipId, std::string device = {}) const;

    std::string sysfsRoot_;
    std::string devFolder_;
    DeviceIo* io_;
};

}  // namespace kestrone::nvgpio_host
