// "libnvgpio.so" for a real machine: the card bus library over Linux i2c-dev. Which
// adapter serves which bus port comes from "nvgpio.ini": beside the library in a program
// folder of one's own; for an installed (shared, read-only) library in the service's
// configuration folder (/etc/kestrone) or the user's (~/.config/kestrone). Without it no
// device file is ever opened and every transfer fails.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/nvgpio/i2c_dev_bridge.h"
#include "ports/nvgpio.h"

namespace {

using namespace kestrone::nvgpio_host;

class LinuxDeviceIo final : public DeviceIo {
public:
    int Open(const std::string& path) override { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }
    int Transfer(int fd, i2c_msg* messages, uint32_t count) override {
        i2c_rdwr_ioctl_data request{messages, count};
        return ::ioctl(fd, I2C_RDWR, &request);
    }
    void Close(int fd) override { ::close(fd); }
};

std::string ConfigText() {
    std::vector<std::string> candidates;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ConfigText), &info) && info.dli_fname) {
        const std::string path = info.dli_fname;
        candidates.push_back(path.substr(0, path.rfind('/') + 1) + "nvgpio.ini");
    }
    // systemd's ConfigurationDirectory=: the first of its folders.
    if (const char* dir = std::getenv("CONFIGURATION_DIRECTORY"); dir && *dir == '/') {
        const std::string first(dir, std::strcspn(dir, ":"));
        candidates.push_back(first + "/nvgpio.ini");
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        candidates.push_back(std::string(xdg) + "/kestrone/nvgpio.ini");
    else if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(std::string(home) + "/.config/kestrone/nvgpio.ini");
    for (const std::string& path : candidates) {
        std::ifstream f(path);
        if (!f) continue;
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    return {};
}

I2cDevBridge& Bridge() {
    static LinuxDeviceIo io;
    static I2cDevBridge bridge(ParseBridgeConfig(ConfigText()), &io);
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

__attribute__((visibility("default"))) uint32_t nvuGPIOAccess32(uint32_t*, uint32_t, uint32_t*,
                                                                uint32_t) {
    return kestrone::nvgpio::kBadArgument;  // GPIO lines are not reachable through i2c-dev
}

}  // extern "C"
