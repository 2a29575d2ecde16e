#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ports/registry_store.h"

namespace kestrone {

// The monitor chips whose register map the settings tree drives (readings 0x20-0x2A,
// limits 0x2B-0x3D, fan divisor 0x47), and how each names itself. A chip is taken only when
// it answers as one of these (or as the rule its settings name): nothing is ever written
// to a chip that has not named itself.

// Where the identification registers sit in every chip of the family.
namespace chip_reg {
inline constexpr uint8_t kConfig = 0x40;      // bit 7: initialisation, reads back 0
inline constexpr uint8_t kBusAddress = 0x48;  // the chip's own 7-bit serial bus address
inline constexpr uint8_t kNationalId = 0x49;  // National parts: device id (and VID bit 0)
inline constexpr uint8_t kBankSelect = 0x4E;  // Winbond parts: bits 2:0 bank, bit 7 HBACS
inline constexpr uint8_t kVendorId = 0x4F;    // Winbond parts: vendor id, byte chosen by HBACS
inline constexpr uint8_t kWinbondId = 0x58;   // Winbond parts: chip id (bank 0)
}  // namespace chip_reg

struct KnownChip {
    enum class Family { kNational, kWinbond };
    const char* name;   // "W83782D"
    const char* maker;  // "Winbond"
    Family family;
    // National: register 0x49 under `idMask`; Winbond: register 0x58 in bank 0.
    uint8_t idValue;
    uint8_t idMask;
    // Winbond: the 16-bit vendor id whose bytes 0x4F gives (0x5CA3 Winbond, 0x12C3 Asus).
    uint16_t vendor;
    // Register 0x48 holds the chip's bus address and must name the address asked.
    bool holdsAddress;
    // The bus addresses (7-bit) such boards give the chip.
    uint8_t firstAddress, lastAddress;
    // The datasheet fact the rule rests on, for the diagnosis and the record.
    const char* fact;
};

// The table, in the order rules are tried.
const std::vector<KnownChip>& KnownChips();

// A board's own rule from its settings key: the chip is taken when register `reg` reads
// `value`. A rule that any missing chip would meet (0xFF, which an empty bus reads) is not
// a rule.
struct CustomChipRule {
    uint8_t reg = 0;
    uint8_t value = 0;
    bool Usable() const { return value != 0xFF; }
};

// The rule a settings key names beside "ChipID" ("ChipIDRegister", "ChipIDValue"); none when
// either is missing or not a byte.
std::optional<CustomChipRule> ReadCustomChipRule(IRegistryStore* store, HKEY root,
                                                 const std::string& settingsKey);

// "address 0x2E" for the 7-bit address.
std::string ChipAddressText(uint8_t address);

// One register read: true with the byte when the chip answered the transfer.
using ChipRegisterRead = std::function<bool(uint8_t reg, uint8_t* value)>;

struct ChipIdentification {
    enum class Outcome {
        kIdentified,  // a chip of the table, or the settings' rule
        kNoAnswer,    // nothing acknowledged the address
        kForeign,     // something answered, and is none of them
    };
    Outcome outcome = Outcome::kNoAnswer;
    const KnownChip* chip = nullptr;  // kIdentified by the table
    bool byCustomRule = false;        // kIdentified by the settings' rule
    uint8_t address = 0;              // 7-bit
    // The identification registers as read ("0x40=01 0x48=2E ..."), for a refused chip.
    std::string registers;
    std::string why;  // kForeign: what ruled it out

    bool Identified() const { return outcome == Outcome::kIdentified; }
    // "a Winbond W83782D at address 0x2E"; "nothing answered at address 0x2E"; "a chip at
    // address 0x2E that is no monitor chip Kestrone knows (vendor id ...): registers ...".
    std::string Describe() const;
};

// Reads the identification registers of the chip at the 7-bit `address` (reads only) and
// names it by the table, else by `custom`.
ChipIdentification IdentifyChip(const ChipRegisterRead& read, uint8_t address,
                                std::optional<CustomChipRule> custom = std::nullopt);

}  // namespace kestrone
