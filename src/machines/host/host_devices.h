#pragma once

#include <string>

#include "ports/device_list.h"
#include "ports/registry_store.h"

namespace kestrone {

// The machine's PCI devices through libpci, each with the hardware-ID list Windows would
// give it (PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssSSSS&REV_rr first). Display controllers are
// also entered under HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum of the store (Class,
// DeviceDesc, Mfg) when missing there, as the Windows device manager would have done.
class HostDeviceList final : public IDeviceList {
public:
    explicit HostDeviceList(IRegistryStore* store) : store_(store) {}
    std::optional<std::vector<PresentDevice>> PresentDevices() override;

private:
    IRegistryStore* store_;
};

// The hardware-ID list of a PCI function.
std::vector<std::string> PciHardwareIds(unsigned vendor, unsigned device, unsigned subVendor,
                                        unsigned subDevice, unsigned revision, unsigned classCode);

}  // namespace kestrone
