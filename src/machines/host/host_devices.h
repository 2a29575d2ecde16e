#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ports/device_list.h"
#include "ports/registry_store.h"

namespace kestrone {

// The machine's PCI devices through libpci, each with the hardware-ID list Windows would
// give it (PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssSSSS&REV_rr first). Display controllers are
// also entered under HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum of the store (Class,
// DeviceDesc, Mfg) when missing there, as the Windows device manager would have done.
class HostDeviceList final : public IDeviceList {
public:
    // `pciDump`: a libpci dump file in place of the PCI bus.
    explicit HostDeviceList(IRegistryStore* store, std::string pciDump = {})
        : store_(store), pciDump_(std::move(pciDump)) {}
    std::optional<std::vector<PresentDevice>> PresentDevices() override;

private:
    IRegistryStore* store_;
    std::string pciDump_;
};

// A PCI function as libpci reports it.
struct PciFunctionInfo {
    std::string address;  // sysfs's name of it: "0000:01:00.0"
    unsigned vendor = 0, device = 0, subVendor = 0, subDevice = 0, classCode = 0;
    std::string name;
};
// The machine's PCI functions, or those of a libpci dump file (the text "lspci -x" prints)
// when one is given; nothing when libpci cannot be used.
std::optional<std::vector<PciFunctionInfo>> ScanPciFunctions(const std::string& dumpFile = {});
// The maker's card among them: an NVIDIA display controller whose subsystem vendor is the
// maker, the device the card detection looks for.
std::optional<PciFunctionInfo> FindMakersCard(const std::vector<PciFunctionInfo>& functions,
                                              unsigned makerId);

// The hardware-ID list of a PCI function.
std::vector<std::string> PciHardwareIds(unsigned vendor, unsigned device, unsigned subVendor,
                                        unsigned subDevice, unsigned revision, unsigned classCode);

}  // namespace kestrone
