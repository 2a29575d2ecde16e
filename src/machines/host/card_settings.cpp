/*
 * Turns a card's PCI subsystem id into the path of its settings tree, reads the chip's address and
 * identification rule back from that tree, and writes the built-in factory text when the card has
 * no tree yet. The path from CardSettingsTree is what both readers expect, and they look in the
 * "save" key below it. The store belongs to the caller and nothing is kept here between calls.
 */
#include "host/card_settings.h"

#include <cstdio>
#include <cstdlib>

#include "adapter/build_settings.h"
#include "common/store/reg_text.h"
#include "config/registry_key.h"

namespace kestrone {

namespace {
constexpr const char kPlaceholder[] = "@SUBSYSTEM_ID@";

// Either letter case passes, so "1a2F" is accepted as well as "1A2F"; "12G4" and "012F3" are
// refused.
bool IsSubsystemId(const std::string& id) {
    if (id.size() != 4) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}
}  // namespace

unsigned MakerPciId() {
    return static_cast<unsigned>(std::strtoul(kMakerId, nullptr, 16));
}

std::string SubsystemIdText(unsigned subsystemDevice) {
    // The mask bounds the value to four digits, which fit with their terminator: 0x1A2F gives
    // "1A2F" and 0x2F gives "002F".
    char text[8];
    std::snprintf(text, sizeof text, "%04X", subsystemDevice & 0xFFFF);
    return text;
}

uint8_t ChipIdOf(IRegistryStore& store, const std::string& tree) {
    CRegistryKey key(&store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    uint32_t id = kSimulatedChipId;
    key.ReadDword(tree + "\\save", "ChipID", id);
    return static_cast<uint8_t>(id);
}

std::optional<CustomChipRule> ChipRuleOf(IRegistryStore& store, const std::string& tree) {
    return ReadCustomChipRule(&store, HKEY_LOCAL_MACHINE, tree + "\\save");
}

std::string CardSettingsTree(const std::string& subsystemId) {
    return "Software\\Dravo\\Ostrevan\\" + subsystemId;
}

std::string FactorySettingsFor(const std::string& subsystemId) {
    std::string text = kFactorySettingsText;
    const std::string placeholder = kPlaceholder;
    // The search goes on behind the inserted id, so text that was just put in is not scanned
    // again.
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + subsystemId.size()))
        text.replace(at, placeholder.size(), subsystemId);
    return text;
}

FirstStart WriteFactorySettings(IRegistryStore& store, const std::string& storeName,
                                const std::string& subsystemId, std::string* said) {
    const std::string tree = CardSettingsTree(subsystemId);
    // Never a key name made of whatever the bus reported.
    if (!IsSubsystemId(subsystemId)) {
        if (said)
            *said =
                "the card's subsystem id \"" + subsystemId + "\" is not four hexadecimal digits";
        return FirstStart::kFailed;
    }
    if (store.KeyExists(HKEY_LOCAL_MACHINE, tree)) return FirstStart::kPresent;
    RegTextError error;
    if (!ImportRegText(store, FactorySettingsFor(subsystemId), &error)) {
        if (said)
            *said = "could not write the card's factory settings (HKEY_LOCAL_MACHINE\\" + tree +
                    ") into " + storeName + ": " + error.message;
        return FirstStart::kFailed;
    }
    if (said)
        *said = "wrote the card's factory settings (HKEY_LOCAL_MACHINE\\" + tree + ") into " +
                storeName;
    return FirstStart::kWritten;
}

}  // namespace kestrone
