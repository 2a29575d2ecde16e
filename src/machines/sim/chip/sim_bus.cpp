/*
 * Emulates the card's I2C port calls on top of one SimChip. Init must come first, then Access
 * opens a port and hands out a handle that later sends, receives and closes present again. A send
 * with a start flag addresses the chip and sets the shared addressed_ and reading_ state, which
 * decides whether the following bytes reach the chip. A stop flag or the port's last close ends
 * the transfer.
 */
#include "sim/chip/sim_bus.h"

#include "ports/nvgpio.h"

namespace kestrone::simchip {

using namespace kestrone::nvgpio;

namespace {
// Handles name their port, so a copy of the handle closes the same port.
constexpr uint32_t kHandleTag = 0x4E560000u;
}  // namespace

uint32_t SimI2CBus::Init(uint16_t /*argument*/) {
    initialized_ = true;
    return 1;
}

uint32_t SimI2CBus::Access(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t flags) {
    if (!initialized_) return kNoPort;
    if (!handle || !data) return kBadArgument;
    if (command == kOpen) {
        int slot = NvPortSlot(flags & 0xFF);
        // A negative slot means no such port; stray bits in the low flag byte are refused too, so
        // a mistyped port is not rounded to a valid one.
        if (slot < 0 || (flags & ~kPortMask & 0xFF) != 0) return kBadArgument;
        ++openCount_[slot];
        *handle = kHandleTag | (flags & kPortMask);
        return kOk;
    }
    if ((*handle & 0xFFFFFF00u) != kHandleTag) return kBadHandle;
    const uint32_t port = *handle & kPortMask;
    const int slot = NvPortSlot(port);
    // The handle holds no state of its own, so the open count decides whether it is still valid.
    if (slot < 0 || openCount_[slot] == 0) return kBadHandle;
    const bool chipPort = port == chip_->port();

    switch (command) {
        case kClose:
            --openCount_[slot];
            // Opens are counted, so one user closing does not cut off another on the same port.
            if (openCount_[slot] == 0 && addressed_) {
                chip_->Stop();  // a port closed mid-transfer ends it
                addressed_ = false;
            }
            return kOk;
        case kSend: {
            if ((flags & kPortMask) != port) return kBadArgument;
            const uint8_t byte = static_cast<uint8_t>(*data);
            bool acked;
            if (flags & kStart) {
                // The chip sees a start only on its own port; elsewhere acked stays false and
                // later bytes fail as well.
                acked = chipPort && chip_->Start(byte);
                addressed_ = acked;
                // Bit 0 of the address byte is the direction: 1 reads, 0 writes.
                reading_ = acked && (byte & 1);
            } else {
                acked = addressed_ && !reading_ && chip_->WriteByte(byte);
            }
            if (flags & kStop) {
                // A refused start left nothing to end, so the chip gets no stop for it.
                if (addressed_) chip_->Stop();
                addressed_ = false;
            }
            return acked ? kOk : kNoAck;
        }
        case kReceive: {
            // A start has to carry an address byte, so it belongs to a send and is refused here.
            if ((flags & kPortMask) != port || (flags & kStart)) return kBadArgument;
            if (!addressed_ || !reading_) {
                *data = (*data & ~0xFFu) | 0xFF;  // nobody drives the line
                return kNoAck;
            }
            const uint8_t byte = chip_->ReadByte((flags & kAck) != 0);
            *data = (*data & ~0xFFu) | byte;
            if (flags & kStop) {
                chip_->Stop();
                addressed_ = false;
            }
            return kOk;
        }
        default:
            return kBadArgument;
    }
}

uint32_t SimI2CBus::GPIOAccess(uint32_t* /*handle*/, uint32_t /*command*/, uint32_t* /*data*/,
                               uint32_t /*flags*/) {
    return kBadArgument;  // the card's GPIO lines are not simulated
}

}  // namespace kestrone::simchip
