// What the window paints while it only shows the once-a-second update: paint events per 30
// ticks (all, the view's, the skin buttons', and those of the view that another widget's
// paint asked for by rendering it), and the CPU of one tick with its repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>

#include "controls/skin_button.h"
#include "shipped_window.h"

namespace {

using namespace kestrone;

struct PaintCounts {
    long all = 0;
    long view = 0;
    long buttons = 0;
    long pixels = 0;  // painted area of the buttons' paints, in logical pixels
    long nested = 0;  // a paint delivered while another widget paints: a QWidget::render
};

// Counts paint events as they are delivered; a paint inside another paint is one that a
// widget asked for by rendering another.
class CountingApp : public QApplication {
public:
    using QApplication::QApplication;
    PaintCounts counts;

    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::Paint) return QApplication::notify(receiver, event);
        ++counts.all;
        if (depth_ > 0) ++counts.nested;
        if (qobject_cast<CKestroneView*>(receiver)) ++counts.view;
        if (qobject_cast<CSkinButton*>(receiver)) {
            ++counts.buttons;
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            counts.pixels += static_cast<long>(r.width()) * r.height();
        }
        ++depth_;
        const bool done = QApplication::notify(receiver, event);
        --depth_;
        return done;
    }

private:
    int depth_ = 0;
};

CountingApp* App() {
    return static_cast<CountingApp*>(QCoreApplication::instance());
}

// One iteration is 30 ticks, each followed by the repaint it causes, as the event loop
// would run them a second apart. With caching 0 the skin buttons compose every paint anew,
// rendering the view under them, as they did before they kept their pictures.
void BM_ThirtyTicksRepaint(benchmark::State& state) {
    CSkinButton::SetPaintCaching(state.range(0) != 0);
    test::WindowMachine w;
    if (!bench::StartShippedWindow(w)) {
        state.SkipWithError("the window did not start");
        return;
    }
    CKestroneView* view = w.frame->View();
    App()->counts = {};
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            w.machine.clock.Advance(1000);
            view->OnUpdateTimer(1);
            QApplication::processEvents();
        }
    }
    const PaintCounts& c = App()->counts;
    const auto per30 = [&](long n) {
        return benchmark::Counter(static_cast<double>(n) / static_cast<double>(state.iterations()));
    };
    state.counters["paints"] = per30(c.all);
    state.counters["view_paints"] = per30(c.view);
    state.counters["button_paints"] = per30(c.buttons);
    state.counters["button_px"] = per30(c.pixels);
    state.counters["renders"] = per30(c.nested);
    CSkinButton::SetPaintCaching(true);
}
BENCHMARK(BM_ThirtyTicksRepaint)->ArgName("caching")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    CountingApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
