#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "ports/clock.h"

namespace kestrone {

class CHardwareMonitor;

// The readings the history keeps, in the order they are shown and exported.
enum class HistorySeries : uint8_t {
    kTemperature,
    kAgpVddq,
    kNvvdd,
    kVolt3,
    kFan2,
    kFan3,
    kCoreClock,
    kMemoryClock,
};
inline constexpr std::size_t kHistorySeriesCount = 8;

struct HistorySeriesInfo {
    const char* name;  // "Temperature"
    const char* unit;  // "°C" in UTF-8
    int decimals;      // how the value is written
};
const HistorySeriesInfo& SeriesInfo(HistorySeries series);

// One second of readings; NaN where there was no reading (item disabled, chip silent,
// clocks unknown).
using HistoryValues = std::array<float, kHistorySeriesCount>;

// The lowest and highest value of a reading over the kept hour; `any` false when it has none.
struct HistoryRange {
    bool any = false;
    float lo = 0, hi = 0;
};

// A limit line of a reading; NaN when the reading has none on that side.
struct HistoryLimits {
    float low = 0, high = 0;
};

// The last hour of readings, one point a second: a ring of fixed capacity allocated once,
// so recording never allocates and the memory stays bounded however long the program runs.
class CReadingHistory {
public:
    static constexpr std::size_t kCapacity = 3600;

    CReadingHistory();

    // Appends a point taken at `millis` on a monotonic clock; the oldest goes when full.
    void Record(int64_t millis, const HistoryValues& values);
    void SetLimits(HistorySeries series, HistoryLimits limits);
    // The values and limits of one poll of `monitor`, with the clocks (0: unknown).
    void RecordPoll(int64_t millis, const CHardwareMonitor& monitor, uint16_t coreMHz,
                    uint16_t memoryMHz);

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // Point i, 0 the oldest.
    int64_t Millis(std::size_t i) const { return millis_[Slot(i)]; }
    float Value(std::size_t i, HistorySeries s) const { return values_[Slot(i)][Index(s)]; }
    HistoryLimits Limits(HistorySeries s) const { return limits_[Index(s)]; }
    // Whether any kept point has a value of `s`.
    bool HasData(HistorySeries s) const { return extent_[Index(s)].count > 0; }
    // The hour's range of `s`, kept as points come and go: a point that leaves costs a look
    // over the hour only when it was the last one at the lowest or the highest value.
    HistoryRange Range(HistorySeries s) const;
    // The lowest and highest value of `s` since the history began (or was cleared), points
    // that left the hour included.
    HistoryRange SessionRange(HistorySeries s) const { return session_[Index(s)]; }
    void Clear();

    // Comma-separated text: a header line, then one line per point, oldest first, with its
    // local time (taken back from `now`, the local time at `nowMillis`) and one column per
    // reading that has data; an empty cell where there was no reading.
    void WriteCsv(std::ostream& out, int64_t nowMillis, const LocalTime& now) const;

private:
    static std::size_t Index(HistorySeries s) { return static_cast<std::size_t>(s); }
    std::size_t Slot(std::size_t i) const {
        const std::size_t slot = head_ + i;
        return slot >= kCapacity ? slot - kCapacity : slot;
    }

    // Per reading: how many kept points have a value, and the range with how many points
    // sit at each end; `known` is false once the last point at an end left, until asked.
    struct Extent {
        std::size_t count = 0;
        bool known = true;
        float lo = 0, hi = 0;
        std::size_t atLo = 0, atHi = 0;
        void Add(float v);
        void Remove(float v);
    };
    void Rescan(HistorySeries s) const;

    std::vector<int64_t> millis_;
    std::vector<HistoryValues> values_;
    std::array<HistoryLimits, kHistorySeriesCount> limits_{};
    // Found again inside the const Range(): the history belongs to the thread recording it.
    mutable std::array<Extent, kHistorySeriesCount> extent_{};
    std::array<HistoryRange, kHistorySeriesCount> session_{};
    std::size_t head_ = 0;  // slot of the oldest point
    std::size_t size_ = 0;
};

}  // namespace kestrone
