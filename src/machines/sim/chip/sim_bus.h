#pragma once

#include <cstdint>

#include "sim/chip/sim_chip.h"

namespace kestrone::simchip {

// The card's I2C buses as the bus library drives them, byte by byte: ports open and close,
// each byte is sent or received with its start, acknowledge and stop framing. The chip sits
// on its scenario's port; the other ports carry no device, so every address goes
// unacknowledged there.
class SimI2CBus {
public:
    explicit SimI2CBus(SimChip* chip) : chip_(chip) {}

    uint32_t Init(uint16_t argument);
    uint32_t Access(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t flags);
    uint32_t GPIOAccess(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t flags);

    SimChip& chip() { return *chip_; }
    int openCount() const { return openCount_[0] + openCount_[1] + openCount_[2]; }
    bool initialized() const { return initialized_; }

private:

    SimChip* chip_;
    bool initialized_ = false;
    int openCount_[3] = {};
    // The device addressed since the last start on the open port, if any.
    bool addressed_ = false;
    bool reading_ = false;
};

}  // namespace kestrone::simchip
