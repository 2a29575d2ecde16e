/*
 * Gives the simulated monitor chip its identity from a constant table of models. A model is found
 * by name, its identity bytes are written into the caller's register file, and identity reads then
 * go through a function that works out the banked answers from the bank register's current value.
 * No state is kept here, so a change to 0x4E in the caller's registers alters what later reads
 * return.
 */
#include "sim/chip/chip_models.h"

#include <cctype>

namespace kestrone::simchip {

namespace {

constexpr uint8_t kBusAddress = 0x48, kNationalId = 0x49, kBank = 0x4E, kVendor = 0x4F,
                  kWinbondId = 0x58;

constexpr ChipModel kModels[] = {
    {"W83781D", true, 0, 0x5CA3, 0x10, true},    {"W83782D", true, 0, 0x5CA3, 0x30, true},
    {"W83783S", true, 0, 0x5CA3, 0x40, true},    {"AS99127F", true, 0, 0x12C3, 0x31, false},
    {"AS99127F-2", true, 0, 0x5CA3, 0x31, true}, {"LM78", false, 0x20, 0, 0, true},
    {"LM78-J", false, 0x40, 0, 0, true},         {"LM79", false, 0xC0, 0, 0, true},
    {"Unknown", false, 0, 0, 0, false},
};

bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    // Both names must end together: "LM78" against "LM78-J" stops at i = 4 with '-' left over, so
    // it is no match.
    return i == a.size() && !b[i];
}

}  // namespace

const ChipModel* FindChipModel(const std::string& type) {
    for (const ChipModel& m : kModels)
        if (SameName(type, m.type)) return &m;
    return nullptr;
}

void PowerOnIdentity(const ChipModel& model, uint8_t address, uint8_t regs[256]) {
    regs[kBusAddress] = model.holdsAddress ? address : 0;
    regs[kNationalId] = model.nationalId;
    regs[kBank] = model.winbond ? 0x80 : 0;  // bank 0, vendor id high byte
    regs[kVendor] = 0;
    regs[kWinbondId] = model.winbond ? model.winbondId : 0;
    // The invented answer of a chip that is none of the makers' parts.
    if (SameName("Unknown", model.type)) regs[kWinbondId] = 0x5C;
}

// For vendor 0x5CA3, a read of 0x4F gives 0x5C while 0x4E holds 0x80 and 0xA3 once bit 7 is
// cleared.
uint8_t IdentityRead(const ChipModel& model, const uint8_t regs[256], uint8_t index) {
    if (!model.winbond) return regs[index];
    if (index == kVendor)
        return (regs[kBank] & 0x80) ? static_cast<uint8_t>(model.vendor >> 8)
                                    : static_cast<uint8_t>(model.vendor & 0xFF);
    // 0x50-0x5F are banked; only bank 0 is modelled.
    if (index >= 0x50 && index <= 0x5F && (regs[kBank] & 0x07) != 0) return 0x00;
    return regs[index];
}

bool IdentityReadOnly(const ChipModel& model, uint8_t index) {
    return index == kNationalId || (model.winbond && (index == kVendor || index == kWinbondId));
}

}  // namespace kestrone::simchip
