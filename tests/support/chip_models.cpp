#include "support/chip_models.h"

#include "sim/chip/chip_models.h"

namespace kestrone::test {

namespace {

class MonitorChip final : public BusDevice {
public:
    MonitorChip(const simchip::ChipModel& model, uint8_t address) : model_(model) {
        simchip::PowerOnIdentity(model_, address, regs_);
        regs_[0x40] = 0x01;  // monitoring started
        regs_[0x27] = 45;    // a reading, so a test can tell the chip was read
    }
    bool Read(uint8_t reg, uint8_t* value) override {
        *value = simchip::IdentityRead(model_, regs_, reg);
        return true;
    }
    bool Write(uint8_t reg, uint8_t value) override {
        ++writes;
        if (!simchip::IdentityReadOnly(model_, reg)) regs_[reg] = value;
        return true;
    }

private:
    const simchip::ChipModel& model_;
    uint8_t regs_[256] = {};
};

class Lm90 final : public BusDevice {
public:
    Lm90() {
        regs_[0x00] = 38;    // local temperature
        regs_[0x02] = 0x00;  // status
        regs_[0xFE] = 0x01;  // manufacturer: National
        regs_[0xFF] = 0x21;  // die revision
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

class Eeprom final : public BusDevice {
public:
    Eeprom() {
        // The start of a DDR SPD image: 128 bytes used, 256 total, DDR SDRAM, ...
        const uint8_t spd[] = {0x80, 0x08, 0x07, 0x0D, 0x0A, 0x01, 0x40, 0x00,
                               0x04, 0x60, 0x70, 0x00, 0x82, 0x08, 0x00, 0x01};
        for (int i = 0; i < 256; ++i) bytes_[i] = spd[i % sizeof spd] ^ static_cast<uint8_t>(i);
    }
    bool Read(uint8_t reg, uint8_t* value) override {
        *value = bytes_[reg];
        return true;
    }
    bool Write(uint8_t reg, uint8_t value) override {
        ++writes;
        bytes_[reg] = value;
        return true;
    }

private:
    uint8_t bytes_[256] = {};
};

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

std::unique_ptr<BusDevice> MakeBusDevice(const std::string& kind, uint8_t address) {
    if (kind == "LM90") return std::make_unique<Lm90>();
    if (kind == "EEPROM") return std::make_unique<Eeprom>();
    if (kind == "Echo") return std::make_unique<Echo>();
    if (kind == "AllFF") return std::make_unique<AllFF>();
    if (const simchip::ChipModel* model = simchip::FindChipModel(kind))
        return std::make_unique<MonitorChip>(*model, address);
    return nullptr;
}

}  // namespace kestrone::test
