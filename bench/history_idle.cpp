// The history window with a full hour behind it, taking a new point every second as the
// program's update does: for measuring what the open window costs while idle
// (bench/history_idle.sh runs it shown and hidden side by side).
//   history_idle [--hidden]
#include <chrono>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QTimer>

#include "window/history_window.h"

namespace {

using namespace kestrone;

int64_t NowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A card at work: a slowly wandering temperature, steady voltages and fans, fixed clocks.
HistoryValues Reading(int64_t second) {
    const double t = double(second);
    HistoryValues v;
    v[0] = float(std::lround(55 + 8 * std::sin(t / 700) + 2 * std::sin(t / 37)));
    v[1] = float(1.5 + 0.016 * ((second / 5) % 3));
    v[2] = float(1.65 + 0.016 * ((second / 7) % 2));
    v[3] = float(3.3 + 0.016 * ((second / 11) % 3));
    v[4] = float(3200 + 60 * std::lround(std::sin(t / 90) * 2));
    v[5] = std::nanf("");
    v[6] = 250;
    v[7] = 500;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool hidden = argc > 1 && std::strcmp(argv[1], "--hidden") == 0;
    CReadingHistory history;
    history.SetLimits(HistorySeries::kTemperature, {0, 75});
    const int64_t now = NowMillis();
    const auto hour = int64_t(CReadingHistory::kCapacity);
    for (int64_t s = 0; s < hour; ++s) history.Record(now - (hour - s) * 1000, Reading(s));
    CHistoryWindow window(history, nullptr);  // no clock: nothing is exported here
    if (!hidden) window.OpenBeside(nullptr);
    int64_t second = hour;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        history.Record(NowMillis(), Reading(second++));
        if (window.isVisible()) window.Refresh();
    });
    tick.start(1000);
    return app.exec();
}
