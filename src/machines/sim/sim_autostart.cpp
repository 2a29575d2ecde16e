/*
 * Keeps the program's start with Windows as a single value in the simulated registry; reading it
 * back goes by the value's presence alone, whatever command line it holds.
 */
#include "sim/sim_autostart.h"

#include "config/registry_key.h"

namespace kestrone {

namespace {

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Kestrone";

CRegistryKey MachineKey(IRegistryStore* store) {
    CRegistryKey key(store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    return key;
}

}  // namespace

bool SimAutostart::Read() const {
    // Without a store the answer is false, as for a missing value.
    return store_ && store_->GetValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue).has_value();
}

bool SimAutostart::Set(const std::string& commandLine, std::string*) {
    MachineKey(store_).WriteString(kRunKey, kRunValue, commandLine);
    return true;
}

bool SimAutostart::Clear(std::string*) {
    MachineKey(store_).DeleteValue(kRunKey, kRunValue);
    return true;
}

}  // namespace kestrone
