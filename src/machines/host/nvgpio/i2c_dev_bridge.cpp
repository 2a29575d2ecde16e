/*
 * Turns a byte-by-byte bus protocol into whole I2C_RDWR transactions on an i2c-dev file. Init must
 * come first; an open then picks the port's device through DeviceOf and hands out a handle, and
 * sends and receives work on the messages collected in messages_. A start byte adds a message, a
 * stop or the first receive runs them through Run, and Reset empties the collection. One
 * descriptor is shared by the opens of a port and closed with the last of them. Adapter lookups,
 * finder calls and driver checks are limited by the same one-minute interval, measured on now_.
 */
#include "host/nvgpio/i2c_dev_bridge.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <sstream>

#include "host/nvgpio/card_adapters.h"

#include "ports/nvgpio.h"

namespace kestrone::nvgpio_host {

using namespace kestrone::nvgpio;

namespace {

// The low byte is left clear for the port, so port 0x40 gets the handle 0x4C580040.
constexpr uint32_t kHandleTag = 0x4C580000u;

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

uint32_t StatusOfErrno(int error) {
    // Adapters report a missing acknowledge as ENXIO or EREMOTEIO.
    return (error == ENXIO || error == EREMOTEIO) ? kNoAck : kBusError;
}

class LinuxDeviceIo final : public DeviceIo {
public:
    // i2c-dev never waits on an open; a FIFO in a device file's place would.
    int Open(const std::string& path) override {
        return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    int Transfer(int fd, i2c_msg* messages, uint32_t count) override {
        i2c_rdwr_ioctl_data request{messages, count};
        return ::ioctl(fd, I2C_RDWR, &request);
    }
    void Close(int fd) override { ::close(fd); }
};

}  // namespace

DeviceIo& SystemDeviceIo() {
    static LinuxDeviceIo io;
    return io;
}

const std::string& BridgeConfig::DeviceFor(uint32_t port) const {
    // The result is a reference, so the empty string for an unknown port has to outlive the call.
    static const std::string kNone;
    int slot = NvPortSlot(port);
    return slot < 0 ? kNone : devices[slot];
}

BridgeConfig ParseBridgeConfig(const std::string& text) {
    BridgeConfig config;
    std::string fallback;
    bool inPorts = false;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // For "[Ports]" the bracket is at 6, so five characters are taken. Without a closing
            // bracket the rest of the line is the name.
            std::string name = line.substr(1, line.find(']') - 1);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            inPorts = name == "ports";
            continue;
        }
        size_t eq = line.find('=');
        if (!inPorts || eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A repeated key overwrites the earlier value. The fallback is applied only after the
        // loop, so Default may stand before or after the port keys, and a key with an empty value
        // gets it too.
        if (key == "default") fallback = value;
        if (key == "0x00" || key == "0") config.devices[0] = value;
        if (key == "0x40") config.devices[1] = value;
        if (key == "0x80") config.devices[2] = value;
    }
    for (auto& d : config.devices)
        if (d.empty()) d = fallback;
    return config;
}

I2cDevBridge::I2cDevBridge(BridgeConfig config, DeviceIo* io, std::string sysfsRoot,
                           std::string devFolder, Millis now)
    : config_(std::move(config)),
      io_(io),
      sysfsRoot_(std::move(sysfsRoot)),
      devFolder_(std::move(devFolder)),
      now_(std::move(now)) {
    if (!now_)
        now_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
}

void I2cDevBridge::UseAdapter(uint32_t port, const std::string& value) {
    const int slot = NvPortSlot(port);
    if (slot < 0) return;
    config_.devices[slot] = value;
    // Forgetting the old lookup lets the next DeviceOf search at once instead of waiting out the
    // interval. A descriptor that is already open stays in use until its last close.
    resolved_[slot] = {};
}

void I2cDevBridge::SetFinder(Finder finder) {
    finder_ = std::move(finder);
    // The program has just looked itself.
    lastFindMs_ = now_();
}

// Tries the configured adapter first and the finder second. The port must already have passed
// NvPortSlot, as Access ensures, because the slot is used as an index unchecked.
std::string I2cDevBridge::DeviceOf(uint32_t port) {
    const int slot = NvPortSlot(port);
    Resolved& r = resolved_[slot];
    const int64_t now = now_();
    AdapterRef ref = ParseAdapterRef(config_.DeviceFor(port));
    // A device once found is reused without another search. After a failed search at 5000 ms the
    // next one happens at 65000 ms or later; tried tells a port that was not yet searched from one
    // searched at time 0.
    if (ref.ByName() && r.device.empty() && (!r.tried || now - r.atMs >= kLookAgainMs)) {
        r.device = ResolveAdapter(sysfsRoot_, devFolder_, ref);
        r.tried = true;
        r.atMs = now;
    }
    const std::string device = ref.ByName() ? r.device : ref.device;
    if (!device.empty() || !finder_ || now - lastFindMs_ < kLookAgainMs) return device;
    // The time is shared by the ports, so asking for one port also holds back the question for the
    // others. It is set before the call, so an empty answer counts as well.
    lastFindMs_ = now;
    const std::string found = finder_(port);
    if (found.empty()) return {};
    UseAdapter(port, found);
    ref = ParseAdapterRef(found);
    if (!ref.ByName()) return ref.device;
    // UseAdapter has just cleared this slot; storing the result, even an empty one, starts a new
    // waiting interval.
    resolved_[slot] = {ResolveAdapter(sysfsRoot_, devFolder_, ref), true, now};
    return resolved_[slot].device;
}

bool I2cDevBridge::OwnedByDriver(uint8_t address) {
    const int number = AdapterNumberOfDevice(openDevice_);
    // A device file not named "i2c-N" gives no adapter number to look up, so it counts as not
    // owned.
    if (number < 0) return false;
    DriverCheck& check = drivers_[I2cDeviceName(number, address)];
    const int64_t now = now_();
    if (check.atMs == 0 || now - check.atMs >= kLookAgainMs) {
        check.owned = !BoundDriver(sysfsRoot_, number, address).empty();
        // Zero in atMs means not yet checked, so a check made at time 0 is recorded as 1. An
        // answer is reused for up to a minute.
        check.atMs = now == 0 ? 1 : now;
    }
    return check.owned;
}

I2cDevBridge::~I2cDevBridge() {
    // Covers a bridge destroyed while still open; io_ is not owned and must outlive it.
    if (fd_ >= 0) io_->Close(fd_);
}

uint32_t I2cDevBridge::Init(uint16_t /*argument*/) {
    initialized_ = true;
    return 1;
}

void I2cDevBridge::Reset() {
    // Only the counters are cleared: a start sets a message's address, direction and length anew,
    // so old bytes are not sent.
    pending_ = 0;
    fetched_ = false;
    served_ = 0;
}

uint32_t I2cDevBridge::Run(uint32_t count) {
    i2c_msg msgs[kMaxMessages];
    for (uint32_t i = 0; i < count; ++i) {
        msgs[i].addr = messages_[i].address;
        msgs[i].flags = messages_[i].read ? I2C_M_RD : 0;
        msgs[i].len = messages_[i].length;
        // The adapter reads straight into messages_, so a receive can take its bytes from there
        // after the run.
        msgs[i].buf = messages_[i].bytes;
    }
    if (io_->Transfer(fd_, msgs, count) < 0) return StatusOfErrno(errno);
    return kOk;
}

uint32_t I2cDevBridge::Access(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t flags) {
    if (!initialized_) return kNoPort;
    if (!handle || !data) return kBadArgument;
    if (command == kOpen) {
        const uint32_t port = flags & 0xFF;
        if (NvPortSlot(port) < 0) return kBadArgument;
        if (opens_ > 0 && port != port_) return kBadArgument;  // one port at a time
        if (fd_ < 0) {
            const std::string device = DeviceOf(port);
            if (device.empty()) return kNoPort;
            fd_ = io_->Open(device);
            if (fd_ < 0) {
                // Renumbered or gone: look the adapter up again later.
                Resolved& r = resolved_[NvPortSlot(port)];
                // The time of the last search stays, so the new one waits until the interval since
                // then is over. A directly named device file is not held here and is simply opened
                // again next time.
                if (r.device == device) r.device.clear();
                return kNoPort;
            }
            openDevice_ = device;
            port_ = port;
        }
        ++opens_;
        *handle = kHandleTag | port_;
        return kOk;
    }
    if (*handle != (kHandleTag | port_) || opens_ == 0) return kBadHandle;
    switch (command) {
        case kClose:
            // Messages still waiting for their stop are dropped with the last close, not run.
            if (--opens_ == 0) {
                io_->Close(fd_);
                fd_ = -1;
                Reset();
            }
            return kOk;
        case kSend: {
            if ((flags & kPortMask) != port_) return kBadArgument;
            const uint8_t byte = static_cast<uint8_t>(*data);
            if (flags & kStart) {
                // Without this the finished read would be run again as part of the next
                // transaction.
                if (pending_ > 0 && messages_[pending_ - 1].read) Reset();  // read phase ended
                if (OwnedByDriver(static_cast<uint8_t>(byte >> 1))) {
                    Reset();
                    return kNoAck;
                }
                if (pending_ == kMaxMessages) {
                    Reset();
                    return kBadArgument;
                }
                Message& m = messages_[pending_++];
                // The first byte carries the 7-bit address above the direction bit: 0x5D is a read
                // from 0x2e, 0x5C a write to it.
                m.address = byte >> 1;
                m.read = byte & 1;
                m.length = 0;
                fetched_ = false;
                served_ = 0;
            } else {
                if (pending_ == 0 || messages_[pending_ - 1].read) return kBadArgument;
                Message& m = messages_[pending_ - 1];
                if (m.length == kMaxBytes) return kBadArgument;
                m.bytes[m.length++] = byte;
            }
            if (!(flags & kStop)) return kOk;
            // The stop ends the transaction: run what was collected.
            uint32_t status = kOk;
            if (messages_[pending_ - 1].read) {
                status = kBadArgument;  // a read phase ends with a receive, not a send
            } else {
                status = Run(pending_);
            }
            // Done whether or not the run succeeded, so a failed transaction leaves nothing for
            // the next one.
            Reset();
            return status;
        }
        case kReceive: {
            if ((flags & kPortMask) != port_ || (flags & kStart)) return kBadArgument;
            if (pending_ == 0 || !messages_[pending_ - 1].read) return kBadArgument;
            Message& m = messages_[pending_ - 1];
            const bool last = (flags & kStop) != 0;
            // After a write of one register byte and a read start, pending_ is 2, and the first
            // receive runs both messages as one transaction with a repeated start.
            if (!fetched_ || served_ == m.length) {
                // A further chunk of a long read runs as a read of its own.
                uint32_t first = fetched_ ? pending_ - 1 : 0;
                if (fetched_) {
                    // Run starts at messages_[0], so the read is moved there alone and the earlier
                    // write phases are not sent again.
                    messages_[0] = m;
                    pending_ = 1;
                    first = 0;
                }
                Message& r = messages_[pending_ - 1];
                // In a 33-byte read the first receive fetches 32 bytes and the last one, carrying
                // the stop, fetches a single byte.
                r.length = last ? 1 : kReadAhead;
                uint32_t status = Run(pending_ - first);
                // On failure the low byte becomes 0xFF, the upper bits of the caller's word are
                // kept, and the whole transaction is dropped.
                if (status != kOk) {
                    *data = (*data & ~0xFFu) | 0xFF;
                    Reset();
                    return status;
                }
                fetched_ = true;
                served_ = 0;
            }
            Message& r = messages_[pending_ - 1];
            *data = (*data & ~0xFFu) | r.bytes[served_++];
            if (last) Reset();
            return kOk;
        }
        default:
            return kBadArgument;
    }
}

}  // namespace kestrone::nvgpio_host
