#pragma once

#include <cstdint>
#include <string>

#include "ports/nvgpio.h"
#include "ports/ports.h"

namespace kestrone {

// The display card's own I2C bus, reached through the card bus library "libnvgpio.so" in
// the program folder. Loaded once at construction; a library that fails to load stays
// unloaded for the run and every transfer then fails.
class CCardBus {
public:
    // Status of a transfer that could not reach the bus at all (no library, or the request
    // is one the bus does not support); the library's own statuses are small numbers.
    static constexpr uint16_t kNotDone = 0xFFFF;

    // The library at `libraryPath` (absolute), with the given ports.
    CCardBus(const Ports& ports, const std::string& libraryPath);
    ~CCardBus();
    CCardBus(const CCardBus&) = delete;
    CCardBus& operator=(const CCardBus&) = delete;

    bool IsLoaded() const { return m_hLibrary != nullptr; }

    void Close();
    // Start, the device address, the sub-address bytes, the data bytes, stop.
    uint16_t WriteBytes(uint8_t device, uint16_t subAddrLen, const uint8_t* subAddr,
                        uint16_t dataLen, const uint8_t* data);
    // Start, the device address and the sub-address byte (when given), a repeated start
    // with the read address, the data bytes, stop. At most one sub-address byte; dataLen
    // at least 1. A failed read leaves `dest` as it was.
    uint16_t ReadBytes(uint8_t device, uint16_t subAddrLen, const uint8_t* subAddr,
                       uint16_t dataLen, uint8_t* dest);

    // The port value of every call: mode 0 gives 0x80, mode 2 0x40, any other 0.
    uint32_t PortValue() const;

    // Fields in the order the bus library's conventions introduce them.
    uint32_t m_Handle = 0;
    uint16_t m_InitArg = 0;
    int32_t m_PortMode = 2;
    nvgpio::I2CInitFn m_pI2CInit = nullptr;
    nvgpio::GPIOAccess32Fn m_pGPIOAccess = nullptr;
    nvgpio::I2CAccess32Fn m_pI2CAccess = nullptr;
    void* m_hLibrary = nullptr;

private:
    bool LoadLibrary(const std::string& path);
    uint16_t Call(uint32_t command, uint32_t* data, uint32_t flags);
    uint16_t OpenPort();
    void ClosePort();
    uint16_t Send(uint8_t byte, uint32_t framing);
    uint16_t Receive(uint8_t* byte, uint32_t framing);
    void Debug(const char* text);

    Ports ports_;
};

// Absolute path of the card bus library in the program folder of the running program.
std::string ProgramFolderBusLibrary(const Ports& ports);

}  // namespace kestrone
