// Opening a page on the whole simulated machine, offscreen, with the shipped skin: the skin
// command, the page filled or loaded and shown beside its help document, the doors at their
// open place, and the paint that follows. Each run starts with the doors closed. The first
// opening in a window also builds the page from the help package, and the help pane.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <span>

#include <QApplication>

#include "shipped_window.h"
#include "window/help_pane.h"

namespace {

using namespace kestrone;

// Preferences, smart fan, monitor setting, overclocking, VDDQ, NVVDD, temperature, about, news.
constexpr int kPageCommands[] = {5006, 5118, 5008, 5115, 5106, 5107, 5103, 5005, 5004};

void EveryPage(benchmark::internal::Benchmark* b) {
    b->ArgName("command");
    for (int command : kPageCommands) b->Arg(command);
}

// Bytes the heap has handed out and not taken back.
double HeapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

// A window shown with its doors closed; null when it did not start.
std::unique_ptr<test::WindowMachine> ShownWindow() {
    auto w = std::make_unique<test::WindowMachine>();
    bench::UseShippedSkin(*w);
    if (!w->StartWindow()) return nullptr;
    w->frame->show();
    QApplication::processEvents();
    return w;
}

bool OpenAndCheck(CKestroneView* view, int command) {
    view->OnSkinCommand(command);
    view->FinishSlide();
    QApplication::processEvents();
    CSidePage* page = view->VisiblePage();
    return page && view->HelpPane()->LocationUrl().endsWith(QStringLiteral(".HTM"));
}

void CloseDoors(CKestroneView* view) {
    view->VisiblePage()->done(0);
    view->SlidePanel(false);
    view->FinishSlide();
    QApplication::processEvents();
}

void BM_OpenPage(benchmark::State& state) {
    const int command = static_cast<int>(state.range(0));
    const auto w = ShownWindow();
    if (!w) {
        state.SkipWithError("the window did not start");
        return;
    }
    CKestroneView* view = w->frame->View();
    for (auto _ : state) {
        view->OnSkinCommand(command);
        view->FinishSlide();
        QApplication::processEvents();
        state.PauseTiming();
        if (!view->VisiblePage() || view->HelpPane()->LocationUrl().isEmpty()) {
            state.SkipWithError("no page or no help document");
            return;
        }
        CloseDoors(view);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPage)->Apply(EveryPage)->Unit(benchmark::kMillisecond);

// Opens the pages of `commands` one after another in a fresh window each iteration and
// closes the doors again; "heap_kB" is what the window's heap holds more afterwards.
void OpenInFreshWindows(benchmark::State& state, std::span<const int> commands) {
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = ShownWindow();
        if (!w) {
            state.SkipWithError("the window did not start");
            return;
        }
        CKestroneView* view = w->frame->View();
        const double before = HeapInUse();
        state.ResumeTiming();
        for (int command : commands) {
            if (!OpenAndCheck(view, command)) {
                state.SkipWithError("no page or no help document");
                return;
            }
        }
        state.PauseTiming();
        CloseDoors(view);
        held += HeapInUse() - before;
        w.reset();
        state.ResumeTiming();
    }
    state.counters["heap_kB"] = benchmark::Counter(held / 1024, benchmark::Counter::kAvgIterations);
}

// The first opening in a fresh window: the page built from its template, the help package
// registered, the help pane made, then all that an opening does.
void BM_FirstOpenPage(benchmark::State& state) {
    const int command = static_cast<int>(state.range(0));
    OpenInFreshWindows(state, {&command, 1});
}
BENCHMARK(BM_FirstOpenPage)->Apply(EveryPage)->Unit(benchmark::kMillisecond)->Iterations(10);

// What a window holds once every page has been opened and closed again, beside one that
// only showed its readouts: the most that releasing closed pages could give back.
void BM_EveryPageOpenedOnce(benchmark::State& state) {
    OpenInFreshWindows(state, kPageCommands);
}
BENCHMARK(BM_EveryPageOpenedOnce)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
