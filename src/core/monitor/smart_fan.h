#pragma once

#include <cstdint>
#include <functional>

#include "monitor/monitor_items.h"

namespace kestrone {

// The smart fan: the fan's duty follows the card temperature in three levels (low, middle,
// high), a level changing only once the temperature is beyond a hysteresis band. A duty the
// chip did not take is written again at the next step.
class CSmartFan {
public:
    // Writes a duty register; the bus status (0: the chip took it).
    using DutyWriter = std::function<uint16_t(uint8_t reg, uint8_t duty)>;

    explicit CSmartFan(DutyWriter write) : write_(std::move(write)) {}

    // One step of the controller at `t` °C, writing a new level's duty to `reg`.
    void Step(FanItem* fan, double t, uint8_t reg);
    // Sets the thresholds; switching off runs the fan at full duty (kResultSmartFanOff).
    int Set(FanItem* fan, double hiTemp, double loTemp, bool on);
    int RestoreDefaults(FanItem* fan);

private:
    void WriteDuty(uint8_t reg, uint8_t duty);

    DutyWriter write_;
    // A duty the chip has not taken yet (a failed write), made again at the next step.
    bool dutyPending_ = false;
    uint8_t dutyRegister_ = kFanDutyRegister;
    uint8_t dutyWanted_ = 0xFF;
};

}  // namespace kestrone
