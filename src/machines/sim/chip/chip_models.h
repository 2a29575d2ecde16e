#pragma once

#include <cstdint>
#include <string>

namespace kestrone::simchip {

// How a monitor chip of the card's era names itself at power-on, from its maker's datasheet:
// the National parts by a device id in 0x49 and their bus address in 0x48; the Winbond-type
// parts by a 16-bit vendor id in 0x4F (the high byte while 0x4E bit 7 is set, as it is at
// power-on, else the low byte), a chip id in 0x58 of register bank 0 and, most of them,
// their bus address in 0x48.
struct ChipModel {
    const char* type;
    bool winbond;
    uint8_t nationalId;  // 0x49 of a National part
    uint16_t vendor;     // Winbond-type: 0x5CA3 Winbond, 0x12C3 Asus
    uint8_t winbondId;   // Winbond-type: 0x58 in bank 0
    bool holdsAddress;   // 0x48 holds the bus address
};

// "W83781D", "W83782D", "W83783S", "AS99127F", "AS99127F-2" (the second revision, with a
// Winbond vendor id and an address register), "LM78", "LM78-J", "LM79", and "Unknown" (a
// chip of no maker that answers 0x5C in 0x58); case does not matter. Null for any other.
const ChipModel* FindChipModel(const std::string& type);

// The model's identification registers on a register file of 256 bytes, for a chip at the
// 7-bit `address`.
void PowerOnIdentity(const ChipModel& model, uint8_t address, uint8_t regs[256]);

// What the chip answers in `index` given its register file: the vendor byte follows the
// bank register, the chip id is in bank 0 only; other registers as the file holds them.
uint8_t IdentityRead(const ChipModel& model, const uint8_t regs[256], uint8_t index);

// Registers the chip does not let the bus change.
bool IdentityReadOnly(const ChipModel& model, uint8_t index);

}  // namespace kestrone::simchip
