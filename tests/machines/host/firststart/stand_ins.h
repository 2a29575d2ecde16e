#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/first_start.h"
#include "host/nvgpio/i2c_dev_bridge.h"
#include "support/chip_models.h"
#include "support/temp_dir.h"

namespace kestrone::test {

// The I2C adapters of a machine as the probe meets them, by device file: what opening the file
// gives, and the device at the chip's address, a register file that answers as the part it
// models (support/chip_models.h). Records every open and every transaction
// ("/dev/i2c-3 W2E:58/1 R2E:1").
class FakeAdapters final : public nvgpio_host::DeviceIo {
public:
    struct Adapter {
        int openError = 0;                    // errno of the open; 0: it opens
        int transferError = 0;                // errno of a transfer; 0: a chip answers
        std::string chip = "W83782D";         // what answers there
        uint8_t address = 0x2E;               // where the chip answers (7-bit)
        std::shared_ptr<BusDevice> device{};  // made from `chip` when first asked
    };

    int Open(const std::string& path) override;
    int Transfer(int fd, i2c_msg* messages, uint32_t count) override;
    void Close(int fd) override;

    std::map<std::string, Adapter> adapters;  // by device file
    // Register writes that reached any chip.
    int ChipWrites() const;
    std::vector<std::string> opened;
    std::vector<std::string> transactions;
    int openFiles = 0;

private:
    std::map<int, std::string> files_;
    int next_ = 100;
};

// A computer with the maker's card at 0000:01:00.0 (subsystem KESTRONE_SUBSYSTEM_ID), another
// maker's NVIDIA card at 0000:02:00.0, each with I2C adapters in a sysfs tree of its own, the
// device files as plain files, and a user's folders for the store and nvgpio.ini.
class StandInComputer {
public:
    StandInComputer();

    // Adds the adapter i2c-N below the card's sysfs folder (`subfolder` relative to it) with a
    // device file, behaving as `adapter` does.
    void AddAdapter(int number, FakeAdapters::Adapter adapter, const std::string& subfolder = {},
                    const std::string& name = {});
    // Nouveau's three buses of an NV3x card, as it names them, numbered from `first`.
    void AddNouveauAdapters(int first, FakeAdapters::Adapter monitorBus);
    // The motherboard's SMBus (not the card's), with `adapter` at the chip's address.
    void AddMotherboardSmbus(int number, FakeAdapters::Adapter adapter);
    // A kernel driver bound at the 7-bit `address` of adapter `number`.
    void BindDriver(int number, uint8_t address, const std::string& driver);
    // Moves adapter `from` (sysfs folder, device file, chip) to number `to`, as a reboot may.
    void Renumber(int from, int to);
    std::string Device(int number) const {
        return dir.path() + "/dev/i2c-" + std::to_string(number);
    }

    HostCardPlaces Places();

    TempDir dir;
    std::string cardFolder;       // the card's folder in the fake sysfs
    std::string otherCardFolder;  // the other card's
    std::string userConfig;       // the user's nvgpio.ini
    FakeAdapters io;
};

}  // namespace kestrone::test
