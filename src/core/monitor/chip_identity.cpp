/*
 * Decides which hardware monitor chip sits at a bus address, using register reads only.
 * IdentifyChip reads six registers through the caller's function, compares them with the table of
 * known chips and, when none fits, tries the optional rule from the settings. What it read and why
 * it refused a chip are kept as text in the result, which Describe turns into a sentence for the
 * user. Bank and vendor registers are taken as found, since selecting another bank would mean
 * writing to a chip not yet known.
 */
#include "monitor/chip_identity.h"

#include <cstdio>

#include "config/registry_key.h"

namespace kestrone {

namespace {

using Family = KnownChip::Family;

constexpr uint16_t kWinbond = 0x5CA3;
constexpr uint16_t kAsus = 0x12C3;

// The digit count is a minimum, filled with zeros: 5 becomes "0x05". The buffer holds "0x", the
// eight digits of a 32-bit value and the terminator.
std::string Hex(unsigned value, int digits = 2) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

struct IdRegisters {
    uint8_t config = 0, address = 0, nationalId = 0, bank = 0, vendor = 0, winbondId = 0;
};

// For 0x5CA3 the register must read 0x5C when bit 7 of the bank register is set, and 0xA3 when it
// is clear.
bool VendorMatches(const IdRegisters& r, uint16_t vendor) {
    // HBACS (0x4E bit 7) chooses which byte of the vendor id 0x4F shows.
    const uint8_t expected = (r.bank & 0x80) ? vendor >> 8 : vendor & 0xFF;
    return r.vendor == expected;
}

// The vendor the id bytes name, 0 for none of the two makers.
uint16_t VendorOf(const IdRegisters& r) {
    // The two ids differ in both their high and low bytes, so one reading cannot fit both makers.
    for (uint16_t v : {kWinbond, kAsus})
        if (VendorMatches(r, v)) return v;
    return 0;
}

bool InRange(const KnownChip& chip, uint8_t address) {
    return address >= chip.firstAddress && address <= chip.lastAddress;
}

// The mask drops the id bits that vary within a type: a W83781D reading 0x11 passes because 0x11 &
// 0xFE is 0x10. In the Winbond family the low three bank bits must be 0 as well, because the chip
// id counts only when read from bank 0.
bool Matches(const KnownChip& chip, const IdRegisters& r, uint8_t address) {
    if (!InRange(chip, address) || (r.config & 0x80)) return false;
    if (chip.holdsAddress && r.address != address) return false;
    if (chip.family == Family::kWinbond)
        return VendorMatches(r, chip.vendor) && (r.bank & 0x07) == 0 &&
               (r.winbondId & chip.idMask) == chip.idValue;
    // National parts have no vendor register; a Winbond or ITE part answering the same
    // device-id register must not pass as one (lm-sensors rules them out the same way).
    if (r.vendor == 0xA3 || r.vendor == 0x5C || r.winbondId == 0x90) return false;
    return (r.nationalId & chip.idMask) == chip.idValue;
}

// Why a chip that answered is none of the table's, in the words of the first rule it broke.
std::string WhyForeign(const IdRegisters& r, uint8_t address) {
    // The tests run from the most general to the most specific, and their order matters: a
    // selected bank is reported before the chip id, which would mean nothing in that case.
    if (r.config & 0x80)
        return "its configuration register 0x40 reads " + Hex(r.config) +
               ", with bit 7 set, which none of them reads back";
    if (const uint16_t vendor = VendorOf(r)) {
        const std::string name = vendor == kWinbond ? "Winbond" : "Asus";
        if (r.bank & 0x07)
            return "vendor id " + Hex(vendor, 4) + " (" + name + "), but register bank " +
                   std::to_string(r.bank & 0x07) +
                   " is selected, so its chip id cannot be read without writing to it";
        // Only asked of the Winbond vendor id, since the table's entry with the Asus id has no
        // address register to compare.
        if (vendor == kWinbond && r.address != address)
            return "vendor id " + Hex(vendor, 4) + " (" + name +
                   "), but its address register "
                   "0x48 names " +
                   Hex(r.address) + ", not " + Hex(address);
        return "vendor id " + Hex(vendor, 4) + " (" + name + ") with chip id " + Hex(r.winbondId) +
               ", which is not one of the table's at address " + Hex(address);
    }
    if (r.address != address)
        return "its address register 0x48 reads " + Hex(r.address) + ", not " + Hex(address) +
               ", and it gives no Winbond or Asus vendor id";
    return "device id " + Hex(r.nationalId) +
           " in register 0x49 is neither an LM78's nor an "
           "LM79's, and it gives no Winbond or Asus vendor id";
}

}  // namespace

// The fields that decide a match are the id value, the id mask, the vendor, whether register 0x48
// holds the address, and the address range. The two AS99127F entries share chip id 0x31 and are
// told apart by vendor id and address register. The table is built once and lives until the
// program ends, so pointers to its entries stay valid.
const std::vector<KnownChip>& KnownChips() {
    // Facts from the makers' datasheets, as the Linux lm78 and w83781d drivers and
    // lm-sensors' sensors-detect read them.
    static const std::vector<KnownChip> table = {
        {"W83781D", "Winbond", Family::kWinbond, 0x10, 0xFE, kWinbond, true, 0x28, 0x2F,
         "vendor id 0x5CA3 in 0x4F (byte by 0x4E bit 7), chip id 0x10 or 0x11 in 0x58, "
         "own address in 0x48"},
        {"W83782D", "Winbond", Family::kWinbond, 0x30, 0xFF, kWinbond, true, 0x28, 0x2F,
         "vendor id 0x5CA3 in 0x4F (byte by 0x4E bit 7), chip id 0x30 in 0x58, own address "
         "in 0x48"},
        {"W83783S", "Winbond", Family::kWinbond, 0x40, 0xFF, kWinbond, true, 0x2D, 0x2D,
         "vendor id 0x5CA3 in 0x4F (byte by 0x4E bit 7), chip id 0x40 in 0x58; its address "
         "is fixed at 0x2D"},
        {"AS99127F", "Asus", Family::kWinbond, 0x31, 0xFF, kAsus, false, 0x28, 0x2F,
         "vendor id 0x12C3 in 0x4F (byte by 0x4E bit 7), chip id 0x31 in 0x58; no address "
         "register"},
        {"AS99127F rev. 2", "Asus", Family::kWinbond, 0x31, 0xFF, kWinbond, true, 0x28, 0x2F,
         "vendor id 0x5CA3 in 0x4F (byte by 0x4E bit 7), chip id 0x31 in 0x58, own address "
         "in 0x48"},
        {"LM78", "National Semiconductor", Family::kNational, 0x00, 0xDF, 0, true, 0x28, 0x2F,
         "device id 0x00 or 0x20 in 0x49, own address in 0x48, 0x40 bit 7 reads 0"},
        {"LM78-J", "National Semiconductor", Family::kNational, 0x40, 0xFF, 0, true, 0x28, 0x2F,
         "device id 0x40 in 0x49, own address in 0x48, 0x40 bit 7 reads 0"},
        {"LM79", "National Semiconductor", Family::kNational, 0xC0, 0xFE, 0, true, 0x28, 0x2F,
         "device id 0xC0 or 0xC1 in 0x49, own address in 0x48, 0x40 bit 7 reads 0"},
    };
    return table;
}

std::optional<CustomChipRule> ReadCustomChipRule(IRegistryStore* store, HKEY root,
                                                 const std::string& settingsKey) {
    CRegistryKey key(store);
    key.SetRoot(root);
    // 0x100 is one more than a byte can hold, so a value missing from the settings fails the same
    // range check as one that is too large. Both values are needed for a rule; 0 remains a usable
    // setting for either.
    uint32_t reg = 0x100, value = 0x100;
    key.ReadDword(settingsKey, "ChipIDRegister", reg);
    key.ReadDword(settingsKey, "ChipIDValue", value);
    if (reg > 0xFF || value > 0xFF) return std::nullopt;
    return CustomChipRule{static_cast<uint8_t>(reg), static_cast<uint8_t>(value)};
}

std::string ChipAddressText(uint8_t address) {
    return "address " + Hex(address);
}

std::string ChipIdentification::Describe() const {
    const std::string at = ChipAddressText(address);
    switch (outcome) {
        case Outcome::kIdentified:
            // A chip accepted by the settings' rule has no table entry, so the pointer is null and
            // the sentence names the rule and its reading instead.
            if (chip) return std::string("a ") + chip->maker + " " + chip->name + " at " + at;
            return "the chip at " + at + ", by the rule in its settings (" + registers + ")";
        case Outcome::kNoAnswer:
            return "nothing answered at " + at;
        case Outcome::kForeign:
            break;
    }
    return "a chip at " + at + " that is not a monitor chip Kestrone knows: " + why +
           " (registers " + registers + ")";
}

ChipIdentification IdentifyChip(const ChipRegisterRead& read, uint8_t address,
                                std::optional<CustomChipRule> custom) {
    ChipIdentification result;
    result.address = address;
    IdRegisters r;
    // Pairs each register with the field that receives it. The order here is also the order in
    // which the registers are read and listed in the result's text.
    struct {
        uint8_t reg;
        uint8_t* into;
    } const reads[] = {
        {chip_reg::kConfig, &r.config},         {chip_reg::kBusAddress, &r.address},
        {chip_reg::kNationalId, &r.nationalId}, {chip_reg::kBankSelect, &r.bank},
        {chip_reg::kVendorId, &r.vendor},       {chip_reg::kWinbondId, &r.winbondId},
    };
    for (const auto& step : reads) {
        // A chip that stops answering half-way is a bus that cannot be trusted yet.
        if (!read(step.reg, step.into)) return result;
        // Cuts the "0x" off the value and puts a space between entries, so the text grows like
        // "0x4F=A3 0x58=10".
        result.registers +=
            (result.registers.empty() ? "" : " ") + Hex(step.reg) + "=" + Hex(*step.into).substr(2);
    }
    // The first entry that matches wins, and the table comes before the settings' rule, so a rule
    // cannot rename a chip the table knows.
    for (const KnownChip& chip : KnownChips()) {
        if (Matches(chip, r, address)) {
            result.outcome = ChipIdentification::Outcome::kIdentified;
            result.chip = &chip;
            return result;
        }
    }
    if (custom && custom->Usable()) {
        uint8_t value = 0;
        // A failed read here returns as the failed reads above do, with the outcome still at its
        // initial value, and not as a foreign chip.
        if (!read(custom->reg, &value)) return result;
        if (value == custom->value) {
            result.outcome = ChipIdentification::Outcome::kIdentified;
            result.byCustomRule = true;
            // Replaces the list of six registers, because this one reading is what the decision
            // rests on.
            result.registers = Hex(custom->reg) + " reads " + Hex(value);
            return result;
        }
        // Once a usable rule was tried, the reason given is the rule's mismatch; WhyForeign speaks
        // only when there was no such rule.
        result.outcome = ChipIdentification::Outcome::kForeign;
        result.why = "the settings' rule wants " + Hex(custom->value) + " in register " +
                     Hex(custom->reg) + ", which reads " + Hex(value);
        return result;
    }
    result.outcome = ChipIdentification::Outcome::kForeign;
    result.why = WhyForeign(r, address);
    return result;
}

}  // namespace kestrone
