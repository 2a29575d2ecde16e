#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/nvgpio/card_adapters.h"
#include "host/nvgpio/i2c_dev_bridge.h"
#include "monitor/chip_identity.h"

namespace kestrone::nvgpio_host {

// One adapter asked for the chip, and what came of it.
struct AdapterTrial {
    enum class Outcome {
        kAnswered,      // a monitor chip that named itself (`identity`)
        kNoDeviceFile,  // no /dev/i2c-N: the i2c-dev module is not loaded
        kNoPermission,  // the device file may not be opened by this user
        kNoAnswer,      // nothing acknowledged the chip's address
        kOtherChip,     // something answered and did not name itself as a monitor chip
        kDriverBound,   // a kernel driver owns the device at that address: not touched
        kFailed,        // the device file or the transfer failed otherwise
    };
    std::string device;  // "/dev/i2c-3"
    std::string name;    // the adapter's name in sysfs, when it has one
    int number = -1;
    Outcome outcome = Outcome::kFailed;
    std::string group;   // kNoPermission: the group owning the device file, when known
    std::string driver;  // kDriverBound: the driver's name
    ChipIdentification identity;
    int error = 0;  // kFailed: errno

    // "/dev/i2c-3 (NVIDIA i2c adapter 2 at 1:00.0): a Winbond W83782D at address 0x2E".
    std::string Describe() const;
};

struct ProbeResult {
    std::string device;  // the adapter that answered; empty when none did
    std::string name;    // its name in sysfs
    ChipIdentification identity;
    std::vector<AdapterTrial> trials;
    std::string cardFolder;  // where the card's adapters were looked for
};

// Finds the I2C adapter that carries the card's monitor chip. Only the card's own adapters
// are asked (card_adapters.h), only at the chip's one address, and only with reads of the
// chip's identification registers, each a register pointer and one byte read back in one
// transaction as the bus library reads any register. A device a kernel driver has bound is
// not asked at all.
class AdapterProbe {
public:
    // `sysfsRoot`: "/sys" or a test's tree; `devFolder`: where the i2c-dev device files are.
    AdapterProbe(std::string sysfsRoot, std::string devFolder, DeviceIo* io)
        : sysfsRoot_(std::move(sysfsRoot)), devFolder_(std::move(devFolder)), io_(io) {}

    std::vector<CardAdapter> AdaptersOf(const std::string& pciAddress) const {
        return CardAdaptersOf(sysfsRoot_, pciAddress);
    }

    // `pciAddress` as sysfs names it ("0000:01:00.0"); `chipId` the settings' 8-bit bus
    // address; `rule` a board's own identification rule from its settings.
    ProbeResult Find(const std::string& pciAddress, uint8_t chipId,
                     std::optional<CustomChipRule> rule = std::nullopt,
                     const std::string& skipDevice = {}) const;

    // The lines that say why nothing was found: which adapters were tried, and each failure.
    std::vector<std::string> Explain(const ProbeResult& result, const std::string& pciAddress,
                                     uint8_t chipId) const;

    // Asks the one adapter `device` (named in nvgpio.ini) for the chip, the same way; its name
    // comes from the card's adapters when it is one of them.
    AdapterTrial TryDevice(const std::string& pciAddress, const std::string& device,
                           uint8_t chipId, std::optional<CustomChipRule> rule = std::nullopt) const;

    // How to let go of a kernel driver bound to the chip, for the user.
    static std::string LetGoAdvice(const AdapterTrial& trial);

private:
    AdapterTrial Try(const CardAdapter& adapter, uint8_t chipId,
                     const std::optional<CustomChipRule>& rule, std::string device = {}) const;

    std::string sysfsRoot_;
    std::string devFolder_;
    DeviceIo* io_;
};

}  // namespace kestrone::nvgpio_host
