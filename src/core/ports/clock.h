#pragma once

#include <cstdint>

namespace kestrone {

struct LocalTime {
    int year = 0;
    int month = 0;      // 1..12
    int day = 0;        // 1..31
    int dayOfWeek = 0;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    // A monotonic counter and its ticks per second.
    virtual int64_t QueryPerformanceCounter() = 0;
    virtual int64_t QueryPerformanceFrequency() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    virtual LocalTime GetLocalTime() = 0;
    // Milliseconds on a clock that goes on counting while the computer is suspended, for
    // time stamps that must stay true to the wall clock (the history). Where no such clock
    // exists, the counter above.
    virtual int64_t SinceBootMillis() {
        const int64_t count = QueryPerformanceCounter();
        const int64_t freq = QueryPerformanceFrequency();
        if (freq <= 0) return 0;
        // Split so that a large count times 1000 cannot overflow.
        return count / freq * 1000 + count % freq * 1000 / freq;
    }
};

}  // namespace kestrone
