#include "support/chip_models.h"

#include "sim/chip/chip_models.h"

namespace kestrone::test {

namespace {

class MonitorChip final : public BusDevice {
public:
    MonitorChip(const simchip::ChipModel& model, uint8_t address) : model_(model) {
        simchip::PowerOnIdentity(model_, address, regs_);
        // Set after PowerOnIdentity, so these two values win over whatever it put in the same
        // registers.
        regs_[0x40] = 0x01;  // monitoring started
        regs_[0x27] = 45;    // a reading, so a test can tell the chip was read
    }
    bool Read(uint8_t reg, uint8_t* value) override {
        *value = simchip::IdentityRead(model_, regs_, reg);
        return true;
    }
    bool Write(uint8_t reg, uint8_t value) override {
        ++writes;
        // A write to a read-only register is counted and acknowledged but leaves the old value.
        if (!simchip::IdentityReadOnly(model_, reg)) regs_[reg] = value;
        return true;
    }

private:
    const simchip::ChipModel& model_;
    uint8_t regs_[256] = {};
};

// A device whose registers read back what they hold: an image given at power-on.
class PlainRegisters final : public BusDevice {
public:
    explicit PlainRegisters(const uint8_t (&image)[256]) {
        for (int i = 0; i < 256; ++i) regs_[i] = image[i];
    }
    bool Read(uint8_t reg, uint8_t* value) override {
        *value = regs_[reg];
        return true;
    }
    bool Write(uint8_t reg, uint8_t value) override {
        ++writes;
        regs_[reg] = value;
        return true;
    }

private:
    uint8_t regs_[256] = {};
};

std::unique_ptr<BusDevice> Lm90() {
    uint8_t image[256] = {};
    image[0x00] = 38;    // local temperature
    image[0xFE] = 0x01;  // manufacturer: National
    image[0xFF] = 0x21;  // die revision
    return std::make_unique<PlainRegisters>(image);
}

std::unique_ptr<BusDevice> Eeprom() {
    // The start of a DDR SPD image (128 bytes used, 256 total, DDR SDRAM, ...), repeated.
    const uint8_t spd[] = {0x80, 0x08, 0x07, 0x0D, 0x0A, 0x01, 0x40, 0x00,
                           0x04, 0x60, 0x70, 0x00, 0x82, 0x08, 0x00, 0x01};
    uint8_t image[256] = {};
    // The XOR with the index keeps the sixteen-byte rows from being equal: register 0x00 holds
    // 0x80, register 0x10 holds 0x80 ^ 0x10 = 0x90.
    for (int i = 0; i < 256; ++i) image[i] = spd[i % sizeof spd] ^ static_cast<uint8_t>(i);
    return std::make_unique<PlainRegisters>(image);
}

class Echo final : public BusDevice {
public:
    bool Read(uint8_t reg, uint8_t* value) override {
        *value = reg;
        return true;
    }
    bool Write(uint8_t, uint8_t) override {
        ++writes;
        return true;
    }
};

class AllFF final : public BusDevice {
public:
    bool Read(uint8_t, uint8_t* value) override {
        *value = 0xFF;
        return true;
    }
    bool Write(uint8_t, uint8_t) override {
        ++writes;
        return true;
    }
};

}  // namespace

// The fixed kinds are compared first and ignore the address. A name that the table lacks too gives
// null, so callers must check.
std::unique_ptr<BusDevice> MakeBusDevice(const std::string& kind, uint8_t address) {
    if (kind == "LM90") return Lm90();
    if (kind == "EEPROM") return Eeprom();
    if (kind == "Echo") return std::make_unique<Echo>();
    if (kind == "AllFF") return std::make_unique<AllFF>();
    if (const simchip::ChipModel* model = simchip::FindChipModel(kind))
        return std::make_unique<MonitorChip>(*model, address);
    return nullptr;
}

}  // namespace kestrone::test
