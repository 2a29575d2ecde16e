#pragma once

#include <string>

#include "monitor/monitor_items.h"
#include "ports/registry_store.h"

namespace kestrone {

// The monitor's settings in the settings tree: the chip-wide values in the settings key and
// one subkey per item ("FAN1" to "FAN3", "Temp1", "Volt1" to "Volt3", names compared with
// case); the factory values in the "Default" key beside it. Voltages are stored as counts
// through the item's own divider.
class CMonitorSettings {
public:
    explicit CMonitorSettings(IRegistryStore* store) : store_(store) {}

    // True: failed (no settings key). Subkeys of other names are not read.
    bool Load(HKEY root, const std::string& path, MonitorItems& items) const;
    // Writes every item's settings in one transaction: all of them or none. True: saved.
    bool Save(HKEY root, const std::string& path, const MonitorItems& items) const;
    // The factory thresholds and limits from "<path without \save>\Default"; false when
    // there are none.
    bool LoadDefaults(HKEY root, const std::string& path, MonitorItems& items) const;

private:
    IRegistryStore* store_;
};

}  // namespace kestrone
