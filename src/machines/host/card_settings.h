#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "monitor/chip_identity.h"
#include "ports/nvgpio.h"
#include "ports/registry_store.h"

namespace kestrone {

// The card's factory settings tree as the installation leaves it: the registry text of the
// simulated card's factory file, built in, with "@SUBSYSTEM_ID@" where the card's subsystem
// id goes.
extern const char* const kFactorySettingsText;

// "Software\Dravo\Ostrevan\<id>": the tree whose "save" and "Default" keys the card's
// settings live in.
std::string CardSettingsTree(const std::string& subsystemId);

// The monitor chip sits on the card's secondary port (the bus's port mode 2).
inline constexpr uint32_t kMonitorPort = nvgpio::kPortSecondary;

// The maker's PCI subsystem vendor id, the one the card detection looks for.
unsigned MakerPciId();

// A subsystem id as the settings tree names it: four upper-case hexadecimal digits.
std::string SubsystemIdText(unsigned subsystemDevice);

// The simulated card's chip id, taken where the settings do not name one.
inline constexpr uint8_t kSimulatedChipId = 0x5C;

// The settings' "ChipID" under `tree`: the chip's 8-bit bus address, which its id register
// repeats; kSimulatedChipId for a tree that does not say.
uint8_t ChipIdOf(IRegistryStore& store, const std::string& tree);

// A board's own identification rule beside "ChipID" ("ChipIDRegister", "ChipIDValue"), for a
// chip that is not in the table of known chips; none when either is missing or not a byte.
std::optional<CustomChipRule> ChipRuleOf(IRegistryStore& store, const std::string& tree);

// The factory text for the card `subsystemId` (four hexadecimal digits).
std::string FactorySettingsFor(const std::string& subsystemId);

enum class FirstStart { kPresent, kWritten, kFailed };

// The installation's part on a real machine: writes the factory settings tree of the card
// `subsystemId` into `store` when the store holds no tree for that card. A tree that is there,
// even one without its "save" key, is never touched. `said` gets one line for the user when
// something was written or could not be (naming the store `storeName`).
FirstStart WriteFactorySettings(IRegistryStore& store, const std::string& storeName,
                                const std::string& subsystemId, std::string* said);

}  // namespace kestrone
