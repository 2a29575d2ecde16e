/*
 * Keeps the latest readings of each series in a ring of fixed capacity and answers range queries
 * and CSV export from it. RecordPoll turns the monitor's state into one row, with NaN for whatever
 * was not read, and passes it to Record, which overwrites the oldest row once the ring is full.
 * Each series has an extent, updated as points enter and leave, so that Range seldom has to scan
 * the ring. A separate session range keeps growing until Clear and does not shrink when old points
 * drop out.
 */
#include "monitor/reading_history.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "monitor/hardware_monitor.h"

namespace kestrone {

namespace {

// Marks a missing reading or limit. NaN compares unequal even to itself, so it has to be tested
// with std::isnan.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// Indexed by HistorySeries, so the rows must keep that enum's order. The last field is the number
// of decimals in the CSV. The degree sign is a separate literal because the "C" would otherwise be
// taken as another hex digit of the escape.
constexpr std::array<HistorySeriesInfo, kHistorySeriesCount> kSeries = {{
    {"Temperature",
     "\xC2\xB0"
     "C",
     0},
    {"AGP VDDQ", "V", 3},
    {"NVVDD", "V", 3},
    {"3.3 V", "V", 3},
    {"Fan 2", "RPM", 0},
    {"Fan 3", "RPM", 0},
    {"Core clock", "MHz", 0},
    {"Memory clock", "MHz", 0},
}};

float Reading(bool present, double value) {
    return present ? static_cast<float>(value) : kNone;
}

HistoryLimits LimitsOf(double low, double high) {
    return {static_cast<float>(low), static_cast<float>(high)};
}

}  // namespace

const HistorySeriesInfo& SeriesInfo(HistorySeries series) {
    return kSeries[static_cast<std::size_t>(series)];
}

CReadingHistory::CReadingHistory() : millis_(kCapacity), values_(kCapacity) {
    for (HistoryLimits& l : limits_) l = {kNone, kNone};
}

void CReadingHistory::Record(int64_t millis, const HistoryValues& values) {
    std::size_t slot;
    if (size_ < kCapacity) {
        slot = Slot(size_);
        ++size_;
    } else {
        // The ring is full, so the oldest point gives up its slot and the next oldest becomes the
        // head. Its values must leave the extents before they are overwritten below.
        slot = head_;
        head_ = Slot(1);
        for (std::size_t s = 0; s < kHistorySeriesCount; ++s) extent_[s].Remove(values_[slot][s]);
    }
    millis_[slot] = millis;
    values_[slot] = values;
    for (std::size_t s = 0; s < kHistorySeriesCount; ++s) {
        extent_[s].Add(values[s]);
        HistoryRange& r = session_[s];
        if (std::isnan(values[s])) continue;
        r.lo = r.any ? std::min(r.lo, values[s]) : values[s];
        r.hi = r.any ? std::max(r.hi, values[s]) : values[s];
        r.any = true;
    }
}

// atLo and atHi count the points equal to the lowest and highest value. For 50, 52, 52 they are 1
// and 2. While the extent is not known, only count is kept up; the first point after an empty
// state makes it known again.
void CReadingHistory::Extent::Add(float v) {
    if (std::isnan(v)) return;
    if (++count == 1) {
        known = true;
        lo = hi = v;
        atLo = atHi = 1;
        return;
    }
    if (!known) return;
    if (v < lo) {
        // The tally restarts at 0 because the comparison at the end counts v itself.
        lo = v;
        atLo = 0;
    }
    if (v > hi) {
        hi = v;
        atHi = 0;
    }
    atLo += v == lo;
    atHi += v == hi;
}

void CReadingHistory::Extent::Remove(float v) {
    if (std::isnan(v)) return;
    --count;
    if (!known) return;
    // When the last point at an extreme leaves, the new extreme can't be told without a scan, so
    // the extent becomes unknown: taking 50 from 50, 52, 52 does this. A tally left undecremented
    // by the short circuit does no harm, since Rescan recounts both. With no points left there is
    // nothing to scan for, so it stays known.
    if ((v == lo && --atLo == 0) || (v == hi && --atHi == 0)) known = count == 0;
}

// Rebuilds the extremes and their tallies from the stored points; a tally of 0 means no point has
// been seen yet. count is left alone because Add and Remove maintain it even while the extent is
// unknown.
void CReadingHistory::Rescan(HistorySeries s) const {
    Extent& e = extent_[Index(s)];
    e.known = true;
    e.atLo = e.atHi = 0;
    for (std::size_t i = 0; i < size_; ++i) {
        const float v = Value(i, s);
        if (std::isnan(v)) continue;
        if (e.atLo == 0 || v < e.lo) {
            e.lo = v;
            e.atLo = 0;
        }
        if (e.atHi == 0 || v > e.hi) {
            e.hi = v;
            e.atHi = 0;
        }
        e.atLo += v == e.lo;
        e.atHi += v == e.hi;
    }
}

HistoryRange CReadingHistory::Range(HistorySeries s) const {
    // The scan is put off until someone asks, so recording a point never walks the ring.
    if (!extent_[Index(s)].known) Rescan(s);
    const Extent& e = extent_[Index(s)];
    return e.count ? HistoryRange{true, e.lo, e.hi} : HistoryRange{};
}

// Stored rows are not wiped, as size_ of 0 already puts them out of reach. The limits stay.
void CReadingHistory::Clear() {
    size_ = head_ = 0;
    extent_ = {};
    session_ = {};
}

void CReadingHistory::SetLimits(HistorySeries series, HistoryLimits limits) {
    limits_[Index(series)] = limits;
}

void CReadingHistory::RecordPoll(int64_t millis, const CHardwareMonitor& m, uint16_t coreMHz,
                                 uint16_t memoryMHz) {
    // A silent chip reads as full scale; that is no reading to draw.
    const bool chip = m.IsChipResponding();
    const TempItem& t = m.Temp[0];
    HistoryValues v;
    v[Index(HistorySeries::kTemperature)] = Reading(chip && t.Enable, t.Value);
    for (int k = 0; k < 3; ++k) {
        const VoltItem& volt = m.Volt[k];
        // Adding k relies on the three voltage series following one another in the enum, in the
        // order of Volt; the two fans below rely on the same.
        v[Index(HistorySeries::kAgpVddq) + k] = Reading(chip && volt.Enable, volt.Value);
        SetLimits(static_cast<HistorySeries>(Index(HistorySeries::kAgpVddq) + k),
                  LimitsOf(volt.LoLimit, volt.HiLimit));
    }
    for (int k = 0; k < 2; ++k) {
        // FAN[0] is skipped because that fan is never measured. Fans have a lower limit only.
        const FanItem& fan = m.FAN[k + 1];
        v[Index(HistorySeries::kFan2) + k] = Reading(chip && fan.Enable, fan.Value);
        SetLimits(static_cast<HistorySeries>(Index(HistorySeries::kFan2) + k),
                  {static_cast<float>(fan.LoLimit), kNone});
    }
    // A clock of 0 MHz counts as no reading and leaves a gap.
    v[Index(HistorySeries::kCoreClock)] = Reading(coreMHz != 0, coreMHz);
    v[Index(HistorySeries::kMemoryClock)] = Reading(memoryMHz != 0, memoryMHz);
    // The temperature warns only above its limit; its low setting is no limit to draw.
    SetLimits(HistorySeries::kTemperature, LimitsOf(kNone, t.HiLimit));
    Record(millis, v);
}

// nowMillis and now must describe the same instant, since each point's local time is derived from
// the difference between the two clocks.
void CReadingHistory::WriteCsv(std::ostream& out, int64_t nowMillis, const LocalTime& now) const {
    using namespace std::chrono;
    std::array<bool, kHistorySeriesCount> shown{};
    out << "Time";
    for (std::size_t s = 0; s < kHistorySeriesCount; ++s) {
        // Decided once for the header and all rows, so the columns line up.
        shown[s] = HasData(static_cast<HistorySeries>(s));
        if (!shown[s]) continue;
        const HistorySeriesInfo& info = kSeries[s];
        out << ',' << info.name << " (" << info.unit << ')';
    }
    out << "\r\n";
    // Local time as a count of seconds, so each point's time is "now" less its age (a change
    // of daylight saving time within the hour shifts the earlier points by it).
    char cell[48];
    const sys_seconds base =
        sys_days(year_month_day(year(now.year), month(static_cast<unsigned>(now.month)),
                                day(static_cast<unsigned>(now.day)))) +
        hours(now.hour) + minutes(now.minute) + seconds(now.second);
    for (std::size_t i = 0; i < size_; ++i) {
        // Milliseconds from the start of the current local second, rounded down to seconds.
        const int64_t offset = now.milliseconds - (nowMillis - Millis(i));
        // Integer division rounds toward zero, so negative offsets are rounded by hand. At 200 ms
        // into the second, a point 500 ms old has offset -300 and falls in second -1, not 0.
        const int64_t whole = offset >= 0 ? offset / 1000 : -((-offset + 999) / 1000);
        const sys_seconds when = base + seconds(whole);
        // Flooring to days carries points across midnight: one second before 00:00:00 prints as
        // 23:59:59 of the previous date.
        const sys_days date = floor<days>(when);
        const year_month_day ymd(date);
        const hh_mm_ss<seconds> tod(when - date);
        std::snprintf(cell, sizeof cell, "%04d-%02u-%02u %02d:%02d:%02d",
                      static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                      static_cast<unsigned>(ymd.day()), static_cast<int>(tod.hours().count()),
                      static_cast<int>(tod.minutes().count()),
                      static_cast<int>(tod.seconds().count()));
        out << cell;
        for (std::size_t s = 0; s < kHistorySeriesCount; ++s) {
            if (!shown[s]) continue;
            // The comma comes before the NaN test, so a missing reading leaves an empty cell
            // instead of shifting the later ones.
            out << ',';
            const float v = values_[Slot(i)][s];
            if (std::isnan(v)) continue;
            std::snprintf(cell, sizeof cell, "%.*f", kSeries[s].decimals, static_cast<double>(v));
            out << cell;
        }
        out << "\r\n";
    }
}

}  // namespace kestrone
