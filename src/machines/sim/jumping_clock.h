#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ports/clock.h"

namespace kestrone {

// The simulated machine's clock when its description says "[Clock] Waits=jump": a wait
// returns at once and the machine's time moves on by the wait, so the program sees the time
// it waited for pass (counter, time since boot, time of day) without spending it. The fixed
// waits for the driver's component then cost nothing, which is what scripted runs and the
// process tests want; timers outside the clock port (the window's, the headless tick loop's)
// still run on real time.
class JumpingClock final : public IClock {
public:
    explicit JumpingClock(std::unique_ptr<IClock> inner) : inner_(std::move(inner)) {}

    int64_t QueryPerformanceCounter() override;
    int64_t QueryPerformanceFrequency() override { return inner_->QueryPerformanceFrequency(); }
    void Sleep(uint32_t milliseconds) override { jumpedMs_ += milliseconds; }
    LocalTime GetLocalTime() override;
    int64_t SinceBootMillis() override { return inner_->SinceBootMillis() + jumpedMs_; }

    int64_t JumpedMillis() const { return jumpedMs_; }

private:
    std::unique_ptr<IClock> inner_;
    // Waits may come from the driver's threads as well as the program's.
    std::atomic<int64_t> jumpedMs_{0};
};

// Whether a simulated machine's description asks for jumping waits.
bool DescriptionWantsJumpingWaits(const std::string& descriptionFile);

}  // namespace kestrone
