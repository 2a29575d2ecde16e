// "libnvgpio.so" for a real machine: the card bus library over Linux i2c-dev. Which
// adapter serves which bus port comes from "nvgpio.ini": beside the library in a program
// folder of one's own; for an installed (shared, read-only) library in the service's
// configuration folder (/etc/kestrone) or the user's (~/.config/kestrone), where the program
// writes the adapter it found at first start; each port from the first file that names it.
// Without any no device file is ever opened and every transfer fails. An adapter is named by
// the card's PCI address and its own name and looked up in sysfs, so a renumbering between
// boots does not matter; a device a kernel driver owns is left to that driver.

#include <dlfcn.h>

#include <string>

#include "host/nvgpio/bus_config.h"
#include "host/nvgpio/i2c_dev_bridge.h"
#include "ports/nvgpio.h"

namespace {

using namespace kestrone::nvgpio_host;

// The folder this library was loaded from.
std::string LibraryFolder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

I2cDevBridge& Bridge() {
    static I2cDevBridge bridge(ReadBridgeConfig(BridgeConfigFiles(LibraryFolder())),
                               &SystemDeviceIo());
    return bridge;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t nvuI2CInit(uint16_t argument) {
    return Bridge().Init(argument);
}

__attribute__((visibility("default"))) uint32_t nvuI2CAccess32(uint32_t* handle, uint32_t command,
                                                               uint32_t* data, uint32_t flags) {
    return Bridge().Access(handle, command, data, flags);
}

// The program's own entry points: the adapter it found the chip on, and who to ask where the
// bus is while it is missing. Not part of the driver's library, so nothing else calls them.
__attribute__((visibility("default"))) void nvgpioHostUseAdapter(uint32_t port, const char* value) {
    Bridge().UseAdapter(port, value ? value : "");
}

__attribute__((visibility("default"))) void nvgpioHostSetFinder(const char* (*finder)(uint32_t)) {
    if (!finder) {
        Bridge().SetFinder({});
        return;
    }
    Bridge().SetFinder([finder](uint32_t port) {
        const char* found = finder(port);
        return std::string(found ? found : "");
    });
}

__attribute__((visibility("default"))) uint32_t nvuGPIOAccess32(uint32_t*, uint32_t, uint32_t*,
                                                                uint32_t) {
    return kestrone::nvgpio::kBadArgument;  // GPIO lines are not reachable through i2c-dev
}

}  // extern "C"
