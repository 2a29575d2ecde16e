// Opening a page on the whole simulated machine, offscreen, with the shipped skin: the skin
// command, the page filled or loaded and shown beside its help document, the doors at their
// open place, and the paint that follows. Each run starts with the doors closed. The first
// opening in a window also builds the page from the help package, and the help pane.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <memory>

#include <QApplication>

#include "support/program_machine.h"
#include "support_qt/window_fixture.h"
#include "window/help_pane.h"
#include "window/kestrone_view.h"

namespace {

using namespace kestrone;
namespace fs = std::filesystem;

void ShippedSkin(test::WindowMachine& w) {
    fs::remove_all(w.skinFolder);
    fs::copy(test::ProgramPath("skin"), w.skinFolder, fs::copy_options::recursive);
}

// Bytes the heap has handed out and not taken back.
double HeapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

bool OpenAndCheck(CKestroneView* view, int command) {
    view->OnSkinCommand(command);
    view->FinishSlide();
    QApplication::processEvents();
    CSidePage* page = view->VisiblePage();
    return page && view->HelpPane()->LocationUrl().endsWith(QStringLiteral(".HTM"));
}

void BM_OpenPage(benchmark::State& state) {
    const int command = static_cast<int>(state.range(0));
    test::WindowMachine w;
    ShippedSkin(w);
    if (!w.StartWindow()) {
        state.SkipWithError("the window did not start");
        return;
    }
    w.frame->show();
    CKestroneView* view = w.frame->View();
    QApplication::processEvents();
    for (auto _ : state) {
        view->OnSkinCommand(command);
        view->FinishSlide();
        QApplication::processEvents();
        state.PauseTiming();
        CSidePage* page = view->VisiblePage();
        if (!page || view->HelpPane()->LocationUrl().isEmpty()) {
            state.SkipWithError("no page or no help document");
            return;
        }
        page->done(0);
        view->SlidePanel(false);
        view->FinishSlide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
// Preferences, smart fan, monitor setting, overclocking, VDDQ, NVVDD, temperature, about, news.
BENCHMARK(BM_OpenPage)
    ->ArgName("command")
    ->Arg(5006)
    ->Arg(5118)
    ->Arg(5008)
    ->Arg(5115)
    ->Arg(5106)
    ->Arg(5107)
    ->Arg(5103)
    ->Arg(5005)
    ->Arg(5004)
    ->Unit(benchmark::kMillisecond);

// The first opening in a fresh window: the page built from its template, the help package
// registered, the help pane made, then all that an opening does. "heap_kB" is what the
// window's heap holds more afterwards, with the page closed again.
void BM_FirstOpenPage(benchmark::State& state) {
    const int command = static_cast<int>(state.range(0));
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<test::WindowMachine>();
        ShippedSkin(*w);
        if (!w->StartWindow()) {
            state.SkipWithError("the window did not start");
            return;
        }
        w->frame->show();
        CKestroneView* view = w->frame->View();
        QApplication::processEvents();
        const double before = HeapInUse();
        state.ResumeTiming();
        const bool opened = OpenAndCheck(view, command);
        state.PauseTiming();
        if (!opened) {
            state.SkipWithError("no page or no help document");
            return;
        }
        view->VisiblePage()->done(0);
        view->SlidePanel(false);
        view->FinishSlide();
        QApplication::processEvents();
        held += HeapInUse() - before;
        w.reset();
        state.ResumeTiming();
    }
    state.counters["heap_kB"] = benchmark::Counter(held / 1024, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstOpenPage)
    ->ArgName("command")
    ->Arg(5006)
    ->Arg(5118)
    ->Arg(5008)
    ->Arg(5115)
    ->Arg(5106)
    ->Arg(5107)
    ->Arg(5103)
    ->Arg(5005)
    ->Arg(5004)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// What a window holds once every page has been opened and closed again, beside one that
// only showed its readouts: the most that releasing closed pages could give back.
void BM_EveryPageOpenedOnce(benchmark::State& state) {
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<test::WindowMachine>();
        ShippedSkin(*w);
        if (!w->StartWindow()) {
            state.SkipWithError("the window did not start");
            return;
        }
        w->frame->show();
        CKestroneView* view = w->frame->View();
        QApplication::processEvents();
        const double before = HeapInUse();
        state.ResumeTiming();
        for (int command : {5006, 5118, 5008, 5115, 5106, 5107, 5103, 5005, 5004}) {
            if (!OpenAndCheck(view, command)) {
                state.SkipWithError("no page or no help document");
                return;
            }
        }
        view->VisiblePage()->done(0);
        view->SlidePanel(false);
        view->FinishSlide();
        QApplication::processEvents();
        state.PauseTiming();
        held += HeapInUse() - before;
        w.reset();
        state.ResumeTiming();
    }
    state.counters["heap_kB"] = benchmark::Counter(held / 1024, benchmark::Counter::kAvgIterations);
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
