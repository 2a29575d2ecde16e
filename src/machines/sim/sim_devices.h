#pragma once

#include <string>

#include "ports/device_list.h"
#include "ports/registry_store.h"

namespace kestrone {

// The present devices of the simulated machine, as Windows keeps them: every instance key
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum\<enumerator>\<device>\<instance>, with
// its "HardwareID" list (REG_MULTI_SZ). An instance without that value is a device without
// the property. `failAt` (from [Devices] FailAt of the description, -1 for none) makes the
// device at that index report a read error.
class SimDeviceList final : public IDeviceList {
public:
    SimDeviceList(IRegistryStore* store, int failAt = -1) : store_(store), failAt_(failAt) {}
    std::optional<std::vector<PresentDevice>> PresentDevices() override;

private:
    IRegistryStore* store_;
    int failAt_;
};

// A REG_MULTI_SZ value's strings.
std::vector<std::string> SplitMultiString(const std::vector<uint8_t>& data);

}  // namespace kestrone
