// "libnvgpio.so" for a real machine: the card bus library over Linux i2c-dev. Which
// adapter serves which bus port comes from "nvgpio.ini" beside the library; without it no
// device file is ever opened and every transfer fails.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "machines/host/nvgpio/i2c_dev_bridge.h"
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
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&ConfigText), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "nvgpio.ini";
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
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
