// The last hour of readings: bounded, in order across the wrap, no allocation once full,
// and its export.
#include "monitor/reading_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "alloc_counter.h"
#include "monitor/hardware_monitor.h"

namespace kestrone {
namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

HistoryValues Values(float temperature) {
    HistoryValues v;
    v.fill(kNone);
    v[0] = temperature;
    return v;
}

TEST(ReadingHistory, KeepsTheLastHourInOrderAcrossTheWrap) {
    constexpr std::size_t cap = CReadingHistory::kCapacity;
    for (std::size_t total : {std::size_t{1}, cap - 1, cap, cap + 1, 3 * cap + 17}) {
        CReadingHistory h;
        for (std::size_t i = 0; i < total; ++i)
            h.Record(int64_t(i) * 1000, Values(float(i % 1000)));
        const std::size_t kept = std::min(total, cap);
        ASSERT_EQ(h.Size(), kept) << total;
        const std::size_t first = total - kept;
        for (std::size_t i : {std::size_t{0}, kept / 2, kept - 1}) {
            EXPECT_EQ(h.Millis(i), int64_t(first + i) * 1000) << total << " " << i;
            EXPECT_EQ(h.Value(i, HistorySeries::kTemperature), float((first + i) % 1000));
        }
    }
}

TEST(ReadingHistory, RecordingNeverAllocates) {
    CReadingHistory h;
    const uint64_t before = bench::Allocations();
    for (int i = 0; i < 2 * int(CReadingHistory::kCapacity); ++i) h.Record(i * 1000, Values(40));
    EXPECT_EQ(bench::Allocations(), before);
}

TEST(ReadingHistory, APollGivesNoReadingForDisabledItemsASilentChipOrUnknownClocks) {
    CHardwareMonitor m(Ports{}, "/nonexistent/libnvgpio.so");
    m.Temp[0] = {.Value = 52, .LoLimit = 5, .HiLimit = 90, .Enable = true};
    m.Volt[0] = {.Value = 1.5, .LoLimit = 1.4, .HiLimit = 1.6, .Enable = true};
    m.FAN[1] = {.Value = 3200, .LoLimit = 3000, .Enable = false};
    struct Case {
        bool chip;
        uint16_t core;
        float temperature, agp, core_;
    } cases[] = {{true, 250, 52, 1.5f, 250}, {false, 0, kNone, kNone, kNone}};
    for (const Case& c : cases) {
        CReadingHistory h;
        m.ChipResponding = c.chip;
        h.RecordPoll(1000, m, c.core, c.core);
        auto same = [](float a, float b) { return std::isnan(a) ? std::isnan(b) : a == b; };
        EXPECT_TRUE(same(h.Value(0, HistorySeries::kTemperature), c.temperature));
        EXPECT_TRUE(same(h.Value(0, HistorySeries::kAgpVddq), c.agp));
        EXPECT_TRUE(same(h.Value(0, HistorySeries::kCoreClock), c.core_));
        EXPECT_TRUE(std::isnan(h.Value(0, HistorySeries::kFan2)));
        // The temperature warns only above: its low setting is no limit line.
        EXPECT_TRUE(std::isnan(h.Limits(HistorySeries::kTemperature).low));
        EXPECT_EQ(h.Limits(HistorySeries::kTemperature).high, 90.0f);
        EXPECT_EQ(h.Limits(HistorySeries::kFan2).low, 3000.0f);
        EXPECT_TRUE(std::isnan(h.Limits(HistorySeries::kFan2).high));
    }
}

// The range and HasData, kept as points come and go, against a look over the kept points,
// at every point of runs that wrap the hour several times.
TEST(ReadingHistory, TheRangeFollowsThePointsThatComeAndGo) {
    constexpr std::size_t cap = CReadingHistory::kCapacity;
    struct Case {
        const char* name;
        float (*value)(std::size_t i);
    } cases[] = {
        // Each point a new lowest one: every point that leaves was the last at its end.
        {"falling", [](std::size_t i) { return -float(i); }},
        {"rising", [](std::size_t i) { return float(i); }},
        // Few values, each held many times at both ends.
        {"repeating", [](std::size_t i) { return float((i * 7919) % 5); }},
        {"wave with gaps",
         [](std::size_t i) {
             return (i / 900) % 3 == 1 ? kNone : float(std::lround(50 * std::sin(i / 400.0)));
         }},
        {"one spike", [](std::size_t i) { return i == 100 ? 99.f : 40.f; }},
        // A reading that stops: the hour runs empty, then it comes back.
        {"stops and returns",
         [](std::size_t i) { return i < cap / 2 || i > 2 * cap ? 7.f : kNone; }},
        {"never", [](std::size_t) { return kNone; }},
    };
    for (const Case& c : cases) {
        CReadingHistory h;
        HistoryRange run;  // every value ever recorded, the hour's leavers included
        for (std::size_t i = 0; i < 3 * cap + 5; ++i) {
            h.Record(int64_t(i) * 1000, Values(c.value(i)));
            if (const float v = c.value(i); !std::isnan(v)) {
                run.lo = run.any ? std::min(run.lo, v) : v;
                run.hi = run.any ? std::max(run.hi, v) : v;
                run.any = true;
            }
            // Asked at every point for a while, as the open window asks every second, and
            // otherwise now and then, as a window opened now and then asks.
            if (i % 97 != 0 && (i < 2 * cap || i >= 2 * cap + 300) && i < 3 * cap) continue;
            HistoryRange want;
            for (std::size_t k = 0; k < h.Size(); ++k) {
                const float v = h.Value(k, HistorySeries::kTemperature);
                if (std::isnan(v)) continue;
                want.lo = want.any ? std::min(want.lo, v) : v;
                want.hi = want.any ? std::max(want.hi, v) : v;
                want.any = true;
            }
            const HistoryRange got = h.Range(HistorySeries::kTemperature);
            ASSERT_EQ(got.any, want.any) << c.name << " at " << i;
            ASSERT_EQ(h.HasData(HistorySeries::kTemperature), want.any) << c.name << " at " << i;
            if (want.any) {
                ASSERT_EQ(got.lo, want.lo) << c.name << " at " << i;
                ASSERT_EQ(got.hi, want.hi) << c.name << " at " << i;
            }
        }
        EXPECT_FALSE(h.HasData(HistorySeries::kFan2)) << c.name;
        const HistoryRange session = h.SessionRange(HistorySeries::kTemperature);
        ASSERT_EQ(session.any, run.any) << c.name;
        if (run.any) {
            EXPECT_EQ(session.lo, run.lo) << c.name;
            EXPECT_EQ(session.hi, run.hi) << c.name;
        }
        h.Clear();
        EXPECT_FALSE(h.Range(HistorySeries::kTemperature).any) << c.name;
        EXPECT_FALSE(h.SessionRange(HistorySeries::kTemperature).any) << c.name;
        h.Record(0, Values(-3));
        EXPECT_EQ(h.Range(HistorySeries::kTemperature).lo, -3.f) << c.name;
        EXPECT_EQ(h.Range(HistorySeries::kTemperature).hi, -3.f) << c.name;
    }
}

TEST(ReadingHistory, CsvHasTheReadingsWithDataAndLocalTimes) {
    CReadingHistory h;
    HistoryValues v;
    v.fill(kNone);
    v[size_t(HistorySeries::kTemperature)] = 45;
    v[size_t(HistorySeries::kNvvdd)] = 1.396f;
    h.Record(10'000, v);
    v[size_t(HistorySeries::kNvvdd)] = kNone;  // no reading: an empty cell
    h.Record(11'000, v);
    v[size_t(HistorySeries::kTemperature)] = 46;
    h.Record(12'000, v);
    // The last point is 300 ms old at 00:00:00.100 on the first day of the year: the earlier
    // ones fall into the year before.
    std::ostringstream out;
    h.WriteCsv(out, 12'300, LocalTime{2027, 1, 1, 5, 0, 0, 0, 100});
    EXPECT_EQ(out.str(),
              "Time,Temperature (\xC2\xB0"
              "C),NVVDD (V)\r\n"
              "2026-12-31 23:59:57,45,1.396\r\n"
              "2026-12-31 23:59:58,45,\r\n"
              "2026-12-31 23:59:59,46,\r\n");
}

}  // namespace
}  // namespace kestrone
