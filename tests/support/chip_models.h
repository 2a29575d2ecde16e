#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrone::test {

// A device on an I2C bus as a register file: a register pointer set by a write's first byte,
// bytes written from the pointer on and read from it on. Subclasses answer as a real part.
class BusDevice {
public:
    virtual ~BusDevice() = default;
    // False when the device does not acknowledge the read.
    virtual bool Read(uint8_t reg, uint8_t* value) = 0;
    virtual bool Write(uint8_t reg, uint8_t value) = 0;
    // Every register write that reached the device, identification included.
    int writes = 0;
};

// The devices the tests put at the chip's address:
//   the monitor chips of the table, by their datasheets' identification registers, bank
//   select and HBACS included: "W83781D", "W83782D", "W83783S", "AS99127F", "AS99127F-2",
//   "LM78", "LM78-J", "LM79";
//   parts that must never be taken for one: "LM90" (a temperature sensor: manufacturer id
//   0x01 in 0xFE, die revision in 0xFF, its registers elsewhere), "EEPROM" (a 24C02 with
//   a SPD image: each register reads its byte of the image), "Echo" (answers every read with
//   the register's index, as a device that echoes its pointer does), "AllFF" (answers 0xFF to
//   everything, as a bus with pull-ups and a device that acknowledges);
//   "Unknown": the simulated card's old invented answer, 0x5C in 0x58 and nothing else.
// `address` is the 7-bit address the chip's address register holds where it has one.
std::unique_ptr<BusDevice> MakeBusDevice(const std::string& kind, uint8_t address);

}  // namespace kestrone::test
