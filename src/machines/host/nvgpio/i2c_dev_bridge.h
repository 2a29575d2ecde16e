#pragma once

#include <linux/i2c.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kestrone::nvgpio_host {

// The file calls the bridge makes; the library uses the real ones, tests a fake device.
class DeviceIo {
public:
    virtual ~DeviceIo() = default;
    // A file descriptor, or -1 with errno set.
    virtual int Open(const std::string& path) = 0;
    // ioctl(fd, I2C_RDWR): the messages as one transaction; -1 with errno set on failure.
    virtual int Transfer(int fd, i2c_msg* messages, uint32_t count) = 0;
    virtual void Close(int fd) = 0;
};

// The real device files.
DeviceIo& SystemDeviceIo();

// Which i2c-dev adapter serves each bus port value (0x00, 0x40, 0x80), as nvgpio.ini names
// it: a device file or "<card's PCI address>/<adapter name>" (card_adapters.h); empty: none.
struct BridgeConfig {
    std::string devices[3];
    const std::string& DeviceFor(uint32_t port) const;
};

// "nvgpio.ini": section [Ports] with keys 0x00, 0x40, 0x80 (the device file of each port)
// and Default (for a port not listed). Lines starting with ";" are comments.
BridgeConfig ParseBridgeConfig(const std::string& text);

// The byte-level bus protocol of the card bus library over Linux i2c-dev. Bytes from a
// start to the stop are collected into i2c messages (one per start) and run as one I2C_RDWR
// transaction, so the adapter produces the same start, repeated start and stop. A write
// phase is therefore checked when its stop (or the read that follows it) is sent: its
// acknowledge status comes with that call. A read phase is fetched at its first receive:
// one byte when that receive ends it, else up to 32 bytes read ahead in the same message.
//
// An adapter named by the card and its name is looked up in sysfs when first used, and
// again (at most once a minute) while it is missing, since its number changes when i2c-dev or
// the display driver comes back. A device that a kernel driver has bound at an address is
// that driver's: transfers to it fail as if nothing answered.
class I2cDevBridge {
public:
    using Millis = std::function<int64_t()>;
    I2cDevBridge(BridgeConfig config, DeviceIo* io, std::string sysfsRoot = "/sys",
                 std::string devFolder = "/dev", Millis now = {});
    ~I2cDevBridge();

    uint32_t Init(uint16_t argument);
    uint32_t Access(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t flags);

    // The program's own word on a port's adapter, over what nvgpio.ini says: the adapter it
    // found the monitor chip on (by name or device file), or empty for none.
    void UseAdapter(uint32_t port, const std::string& value);
    // Asked, at most once a minute, for a port whose adapter is missing: where it is now
    // (empty while it is nowhere), so a bus that appears during the run is found.
    using Finder = std::function<std::string(uint32_t port)>;
    void SetFinder(Finder finder);

private:
    static constexpr uint32_t kMaxMessages = 8;
    static constexpr uint16_t kMaxBytes = 64;
    static constexpr uint16_t kReadAhead = 32;

    struct Message {
        uint16_t address = 0;  // 7-bit
        bool read = false;
        uint16_t length = 0;
        uint8_t bytes[kMaxBytes] = {};
    };

    static constexpr int64_t kLookAgainMs = 60'000;

    uint32_t Run(uint32_t count);
    void Reset();
    // The device file serving `port` now; empty while its adapter is missing.
    std::string DeviceOf(uint32_t port);
    // Whether a kernel driver owns the device at the 7-bit `address` of the open adapter.
    bool OwnedByDriver(uint8_t address);

    BridgeConfig config_;
    DeviceIo* io_;
    std::string sysfsRoot_;
    std::string devFolder_;
    Millis now_;
    struct Resolved {
        std::string device;
        bool tried = false;
        int64_t atMs = 0;
    };
    Resolved resolved_[3];
    Finder finder_;
    int64_t lastFindMs_ = 0;
    std::string openDevice_;
    struct DriverCheck {
        bool owned = false;
        int64_t atMs = 0;
    };
    std::map<std::string, DriverCheck> drivers_;  // by kernel device name ("3-002e")
    bool initialized_ = false;
    uint32_t port_ = 0;
    int fd_ = -1;
    int opens_ = 0;

    Message messages_[kMaxMessages];
    uint32_t pending_ = 0;  // messages collected since the start
    bool fetched_ = false;  // the read message's bytes came from the adapter
    uint16_t served_ = 0;   // bytes of it handed out
};

}  // namespace kestrone::nvgpio_host
