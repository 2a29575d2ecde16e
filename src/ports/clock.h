#pragma once

#include <cstdint>

namespace kestrone {

struct LocalTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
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
};

}  // namespace kestrone
