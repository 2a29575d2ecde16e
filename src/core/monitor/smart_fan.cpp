/*
 * Drives a fan's duty from a temperature in three levels, with a dead band around each threshold.
 * Step picks the level and sends its duty through WriteDuty, which remembers a failed write so
 * that a later Step without a level change repeats it. Set with `on` false ignores the temperature
 * and forces full duty.
 */
#include "monitor/smart_fan.h"

namespace kestrone {

namespace {

constexpr double kHysteresis = 2.0;
constexpr double kLevelLow = 0.0;
constexpr double kLevelMiddle = 1.0;
constexpr double kLevelHigh = 2.0;

}  // namespace

void CSmartFan::WriteDuty(uint8_t reg, uint8_t duty) {
    dutyRegister_ = reg;
    dutyWanted_ = duty;
    // Only the latest duty is remembered, so a new level replaces one still waiting.
    dutyPending_ = write_(reg, duty) != 0;
}

// With LoTemp 50 and HiTemp 70, a low fan goes to middle above 52 and a high one below 68; high
// needs more than 72, low less than 48.
void CSmartFan::Step(FanItem* fan, double t, uint8_t reg) {
    const double lo = fan->LoTemp;
    const double hi = fan->HiTemp;
    const double level = fan->FanLevel;
    if (t < lo) {
        if (t < lo - kHysteresis && level != kLevelLow) {
            fan->FanLevel = kLevelLow;
            WriteDuty(reg, fan->LoSpeed);
            return;
        }
    } else if (t > hi) {
        if (t > hi + kHysteresis && level != kLevelHigh) {
            fan->FanLevel = kLevelHigh;
            WriteDuty(reg, fan->HiSpeed);
            return;
        }
    } else if (((t > lo + kHysteresis && level == kLevelLow) ||
                (t < hi - kHysteresis && level == kLevelHigh)) &&
               level != kLevelMiddle) {
        fan->FanLevel = kLevelMiddle;
        WriteDuty(reg, fan->MidSpeed);
        return;
    }
    // The level stays; a duty the chip did not take (it was silent) is written again, so the
    // fan runs as the level says once the chip answers.
    if (dutyPending_) WriteDuty(dutyRegister_, dutyWanted_);
}

int CSmartFan::Set(FanItem* fan, double hiTemp, double loTemp, bool on) {
    fan->HiTemp = hiTemp;
    fan->LoTemp = loTemp;
    fan->SmartFAN = on;
    if (on) return 0;
    WriteDuty(kFanDutyRegister, 0xFF);
    // Keeps the level in line with the full duty just requested, since Step compares against it.
    fan->FanLevel = kLevelHigh;
    return kResultSmartFanOff;
}

int CSmartFan::RestoreDefaults(FanItem* fan) {
    fan->EnableWarning = fan->Beep = fan->ShotDown = true;
    fan->HiTemp = fan->DefHiTemp;
    fan->LoTemp = fan->DefLoTemp;
    return Set(fan, fan->DefHiTemp, fan->DefLoTemp, fan->Enable);
}

}  // namespace kestrone
