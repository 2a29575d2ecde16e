// The reading history: what a tick adds (one point from a poll, no allocation once full),
// the memory it keeps, the cost of painting an hour of it whole and of the one second the
// shown graph adds.
#include <benchmark/benchmark.h>

#include <cmath>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "monitor/hardware_monitor.h"
#include "monitor/reading_history.h"
#include "window/history_window.h"

#include "alloc_counter.h"

namespace {

using namespace kestrone;

CHardwareMonitor& Monitor() {
    static CHardwareMonitor m(Ports{}, "/nonexistent/libnvgpio.so");
    m.ChipResponding = true;
    m.Temp[0] = {.Value = 52, .LoLimit = 0, .HiLimit = 90, .Enable = true};
    for (int k = 0; k < 3; ++k)
        m.Volt[k] = {.Value = 1.5, .LoLimit = 1.4, .HiLimit = 1.6, .Enable = true};
    m.FAN[1] = {.Value = 3200, .LoLimit = 3000, .Enable = true};
    return m;
}

void Fill(CReadingHistory& h) {
    CHardwareMonitor& m = Monitor();
    for (int i = 0; i < int(CReadingHistory::kCapacity); ++i) {
        m.Temp[0].Value = 50 + 20 * std::sin(i / 300.0) + (i % 7);
        h.RecordPoll(int64_t(i) * 1000, m, 250, 500);
    }
}

void BM_HistoryRecordPoll(benchmark::State& state) {
    CReadingHistory h;
    Fill(h);  // full: every point replaces the oldest
    CHardwareMonitor& m = Monitor();
    int64_t t = int64_t(CReadingHistory::kCapacity) * 1000;
    const uint64_t before = bench::Allocations();
    for (auto _ : state) {
        h.RecordPoll(t += 1000, m, 250, 500);
        benchmark::ClobberMemory();
    }
    state.counters["allocs/tick"] =
        benchmark::Counter(double(bench::Allocations() - before) / double(state.iterations()));
    state.counters["bytes"] =
        double(sizeof(CReadingHistory) +
               CReadingHistory::kCapacity * (sizeof(int64_t) + sizeof(HistoryValues)));
}
BENCHMARK(BM_HistoryRecordPoll);

// The graph of a full hour at the window's size, into an image as the screen would get it.
void BM_HistoryPaint(benchmark::State& state) {
    CReadingHistory h;
    Fill(h);
    CHistoryGraph graph(h);
    const QRect area(0, 0, int(state.range(0)), int(state.range(1)));
    QImage image(area.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        graph.Draw(p, area);
    }
}
BENCHMARK(BM_HistoryPaint)->Args({470, 250})->Args({940, 500})->Unit(benchmark::kMicrosecond);

// One second of the shown graph with a full hour behind it: the new point recorded, the kept
// picture brought up to date and the part that changed painted, as the window does each
// second. Arguments: width, height, device pixel ratio. `whole/s` is the share of seconds
// that drew the whole picture (a changed value scale).
void BM_HistorySecond(benchmark::State& state) {
    CReadingHistory h;
    Fill(h);
    CHardwareMonitor& m = Monitor();
    const QSize size(int(state.range(0)), int(state.range(1)));
    const qreal ratio = qreal(state.range(2));
    CHistoryPicture picture(h);
    picture.Update(HistorySeries::kTemperature, size, ratio);
    QImage screen((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    screen.setDevicePixelRatio(ratio);
    int64_t i = int64_t(CReadingHistory::kCapacity);
    const int before = picture.FullRedraws();
    const uint64_t allocations = bench::Allocations();
    for (auto _ : state) {
        m.Temp[0].Value = 50 + 20 * std::sin(double(i) / 300.0) + double(i % 7);
        h.RecordPoll(i * 1000, m, 250, 500);
        ++i;
        const QRect changed = picture.Update(HistorySeries::kTemperature, size, ratio);
        QPainter p(&screen);
        picture.Paint(p, changed);
    }
    const double n = double(state.iterations());
    state.counters["whole/s"] = double(picture.FullRedraws() - before) / n;
    state.counters["allocs/s"] = double(bench::Allocations() - allocations) / n;
}
BENCHMARK(BM_HistorySecond)
    ->Args({470, 250, 1})
    ->Args({470, 250, 2})
    ->Args({940, 500, 1})
    ->Iterations(3600)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
