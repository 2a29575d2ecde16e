// Opening a page on the whole simulated machine, offscreen, with the shipped skin: the skin
// command, the page filled or loaded and shown beside its help document, the doors at their
// open place, and the paint that follows. Each run starts with the doors closed.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <QApplication>

#include "window/help_pane.h"
#include "window/kestrone_view.h"
#include "support/program_machine.h"
#include "support_qt/window_fixture.h"

namespace {

using namespace kestrone;
namespace fs = std::filesystem;

void BM_OpenPage(benchmark::State& state) {
    const int command = static_cast<int>(state.range(0));
    test::WindowMachine w;
    fs::remove_all(w.skinFolder);
    fs::copy(test::ProgramPath("skin"), w.skinFolder, fs::copy_options::recursive);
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
