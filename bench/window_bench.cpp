// The window on the whole simulated machine, offscreen: one timer tick of the view (update
// and the repaint of what changed), and start-up to the first tick with the driver's waits
// on a clock that does not wait.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "shipped_window.h"

namespace {

using namespace kestrone;

void BM_ViewTick(benchmark::State& state) {
    test::WindowMachine w;
    if (!bench::StartShippedWindow(w)) {
        state.SkipWithError("the window did not start");
        return;
    }
    CKestroneView* view = w.frame->View();
    for (auto _ : state) {
        w.machine.clock.Advance(1000);
        view->OnUpdateTimer(1);
        QApplication::processEvents();  // paints the readouts whose text changed
    }
}
BENCHMARK(BM_ViewTick)->Unit(benchmark::kMicrosecond);

void BM_StartupToFirstTick(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<test::WindowMachine>();
        bench::UseShippedSkin(*w);
        state.ResumeTiming();
        if (!w->StartWindow()) {
            state.SkipWithError("the window did not start");
            return;
        }
        w->frame->show();
        w->frame->View()->OnUpdateTimer(1);
        QApplication::processEvents();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstTick)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
