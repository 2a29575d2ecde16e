#pragma once

// The card bus library "libnvgpio.so": its three C entry points and the values that pass
// across them. The program loads the library at run time; the simulated card and the
// Linux i2c-dev bridge both implement it.

#include <cstdint>

namespace kestrone::nvgpio {

// nvuI2CInit(argument): nonzero low 16 bits on success.
using I2CInitFn = uint32_t (*)(uint16_t argument);
// nvuI2CAccess32(handle, command, data, flags): low 16 bits 0 on success.
using I2CAccess32Fn = uint32_t (*)(uint32_t* handle, uint32_t command, uint32_t* data,
                                   uint32_t flags);
// nvuGPIOAccess32: same shape; the program resolves it but never calls it.
using GPIOAccess32Fn = uint32_t (*)(uint32_t* handle, uint32_t command, uint32_t* data,
                                    uint32_t flags);

inline constexpr const char* kInitName = "nvuI2CInit";
inline constexpr const char* kAccessName = "nvuI2CAccess32";
inline constexpr const char* kGPIOName = "nvuGPIOAccess32";
inline constexpr const char* kLibraryFile = "libnvgpio.so";

// Commands of nvuI2CAccess32.
inline constexpr uint32_t kOpen = 1;     // data: 0; flags: the port value; fills *handle
inline constexpr uint32_t kClose = 2;    // data: 0; handle: a copy of the open handle
inline constexpr uint32_t kSend = 3;     // data: the byte, zero-extended
inline constexpr uint32_t kReceive = 4;  // data: receives the byte in its low 8 bits

// Flags: the port value in the top bits of the low byte, the byte's framing below it.
inline constexpr uint32_t kPortMask = 0xC0;
inline constexpr uint32_t kPortPrimary = 0x80;    // port mode 0
inline constexpr uint32_t kPortSecondary = 0x40;  // port mode 2: the card's monitor bus

// The slot a port value names in a library's table of buses (the driver's own default
// port 0, the secondary and the primary), or -1 for a port the library does not know.
inline constexpr int NvPortSlot(uint32_t port) {
    return port == 0x00 ? 0 : port == kPortSecondary ? 1 : port == kPortPrimary ? 2 : -1;
}
inline constexpr uint32_t kStart = 0x01;          // send: a (repeated) start comes before the byte
inline constexpr uint32_t kStop = 0x02;           // a stop follows the byte
inline constexpr uint32_t kAck = 0x04;            // send: the device must acknowledge;
                                                  // receive: acknowledge, more bytes follow

// Status values (low 16 bits of the result).
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kNoAck = 1;        // nobody acknowledged the byte
inline constexpr uint32_t kBadHandle = 2;    // the port is not open
inline constexpr uint32_t kBadArgument = 3;  // unknown command, port or framing
inline constexpr uint32_t kBusError = 4;     // the adapter failed the transfer
inline constexpr uint32_t kNoPort = 5;       // the port does not exist or did not open

}  // namespace kestrone::nvgpio
