#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ports/device_list.h"
#include "ports/registry_store.h"

namespace kestrone {

// The machine's PCI devices through libpci, each with the hardware-ID list Windows would
// give it (PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssSSSS&REV_rr first). Display controllers are
// also entered under HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum of the store (Class,
// DeviceDesc, Mfg) when missing there, as the Windows device manager would have done.
// libpci is loaded at the first scan; without it the devices are unknown, after one line
// through `report`.
class HostDeviceList final : public IDeviceList {
public:
    using Report = std::function<void(const std::string&)>;
    explicit HostDeviceList(IRegistryStore* store, Report report = {});
    ~HostDeviceList() override;
    std::optional<std::vector<PresentDevice>> PresentDevices() override;

    struct Pci;

private:
    IRegistryStore* store_;
    Report report_;
    std::unique_ptr<Pci> pci_;
};

// The hardware-ID list of a PCI function.
std::vector<std::string> PciHardwareIds(unsigned vendor, unsigned device, unsigned subVendor,
                                        unsigned subDevice, unsigned revision, unsigned classCode);

}  // namespace kestrone
