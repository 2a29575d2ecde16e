/*
 * Adds the waits summed up so far to the wrapped clock's readings: the counter in ticks, the time
 * of day through the C library's calendar conversion.
 */
#include "sim/jumping_clock.h"

#include <ctime>

#include "common/host_files.h"
#include "common/this_computer.h"
#include "config/profile_file.h"

namespace kestrone {

int64_t JumpingClock::QueryPerformanceCounter() {
    const int64_t freq = inner_->QueryPerformanceFrequency();
    const int64_t jumped = jumpedMs_;
    // Whole seconds and leftover milliseconds are scaled apart to keep the products small: 2500 ms
    // at 1000000 ticks a second gives 2000000 + 500000.
    return inner_->QueryPerformanceCounter() + jumped / 1000 * freq + jumped % 1000 * freq / 1000;
}

LocalTime JumpingClock::GetLocalTime() {
    const LocalTime now = inner_->GetLocalTime();
    const int64_t jumped = jumpedMs_;
    if (jumped == 0) return now;
    std::tm t{};
    t.tm_year = now.year - 1900;
    t.tm_mon = now.month - 1;
    t.tm_mday = now.day;
    t.tm_hour = now.hour;
    t.tm_min = now.minute;
    t.tm_sec = now.second;
    t.tm_isdst = -1;
    // The jump can carry into seconds: 900 ms plus 2300 ms is 3200, so 3 s are added and 200 ms
    // stay.
    const int64_t ms = now.milliseconds + jumped;
    const std::time_t moved = std::mktime(&t) + static_cast<std::time_t>(ms / 1000);
    std::tm out{};
    localtime_r(&moved, &out);
    return LocalTimeOf(out, static_cast<int>(ms % 1000));
}

bool DescriptionWantsJumpingWaits(const std::string& descriptionFile) {
    return CProfileFile(descriptionFile, &PlainFiles()).ReadString("Clock", "Waits", "real") ==
           "jump";
}

}  // namespace kestrone
