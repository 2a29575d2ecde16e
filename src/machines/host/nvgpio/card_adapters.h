#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrone::nvgpio_host {

// The I2C adapters the card's driver registered under its PCI device, as sysfs shows them.
// Adapter numbers change from boot to boot (and when i2c-dev or the X server's driver comes
// and goes); the card's PCI address and the adapter's name do not, so an adapter is
// remembered as "<PCI address>/<name>" and found again by them.
struct CardAdapter {
    int number = -1;
    std::string folder;  // its sysfs folder
    std::string name;    // "nvkm-0000:01:00.0-bus-0002", "NVIDIA i2c adapter 2 at 1:00.0"
};

// The card's adapters by number: the "i2c-N" folders below its PCI device and up to four
// levels down (DP-AUX channels sit in drm/cardN/cardN-DP-M), never through a link, so
// nothing off the card is reached.
std::vector<CardAdapter> CardAdaptersOf(const std::string& sysfsRoot,
                                        const std::string& pciAddress);

// How nvgpio.ini names an adapter: a device file ("/dev/i2c-3", as users once wrote it by
// hand) or the card and the adapter's name ("0000:01:00.0/NVIDIA i2c adapter 2 at 1:00.0").
struct AdapterRef {
    std::string device;
    std::string pciAddress;
    std::string name;
    bool ByName() const { return device.empty() && !pciAddress.empty(); }
};
AdapterRef ParseAdapterRef(const std::string& value);
std::string AdapterRefText(const std::string& pciAddress, const std::string& name);

// The device file of the adapter `ref` names now; empty when the card has no adapter of
// that name (its driver is not loaded, the X server that brings it is not running).
std::string ResolveAdapter(const std::string& sysfsRoot, const std::string& devFolder,
                           const AdapterRef& ref);

// 3 for "/dev/i2c-3"; -1 for a name that is no adapter's device file.
int AdapterNumberOfDevice(const std::string& device);

// The kernel driver bound to the device at the 7-bit `address` on adapter `number`
// ("w83781d" when sensors-detect's modules are loaded); empty when none is.
std::string BoundDriver(const std::string& sysfsRoot, int number, uint8_t address);

// "3-002e": how the kernel names that device.
std::string I2cDeviceName(int number, uint8_t address);

}  // namespace kestrone::nvgpio_host
