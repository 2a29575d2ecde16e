// Painting cost of the skinned controls, and how many operator-new calls one paint makes.
#include <atomic>
#include <cstdlib>
#include <new>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "controls/bitmap_dialog.h"
#include "controls/ruler_slider.h"
#include "controls/skin_button.h"

#include "alloc_counter.h"

namespace kestrone {
namespace {

// Each benchmark sets up one widget, renders it into a QImage of its own size without showing a
// window, and passes that render as a lambda to Measure. Child widgets sit on a PictureParent,
// whose two-coloured picture gives them something to be painted over. Measure reads the
// process-wide operator-new count before and after the timed loop. Widgets need a QApplication, so
// main creates it before it runs the benchmarks.
class PictureParent : public QWidget {
public:
    PictureParent() {
        picture_ = QImage(320, 200, QImage::Format_RGB32);
        QPainter p(&picture_);
        p.fillRect(picture_.rect(), QColor(40, 60, 90));
        p.fillRect(QRect(0, 0, 160, 200), QColor(90, 30, 30));
        resize(picture_.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QPoint(0, 0), picture_);
    }

private:
    QImage picture_;
};

// Runs `paint` once per iteration and reports operator-new calls per paint.
template <class Paint>
void Measure(benchmark::State& state, Paint paint) {
    paint();  // warm caches and buffers
    // Read after the warm-up paint, so first-time allocations stay out of the average: 3000 calls
    // over 1000 iterations report 3. Memory taken directly from malloc is not counted.
    const long before = static_cast<long>(bench::Allocations());
    for (auto _ : state) paint();
    state.counters["news_per_paint"] = benchmark::Counter(
        static_cast<double>(static_cast<long>(bench::Allocations()) - before) / static_cast<double>(state.iterations()));
}

// What Qt's own render path costs for a widget that paints nothing: the floor for the others.
void BM_PaintEmptyWidget(benchmark::State& state) {
    PictureParent parent;
    QWidget empty(&parent);
    // The parent's colours meet at x = 160, so this rectangle, from x = 100 to 220, covers 60
    // pixels of each.
    empty.setGeometry(100, 80, 120, 40);
    QImage target(empty.size(), QImage::Format_RGB32);
    Measure(state, [&] { empty.render(&target); });
}
BENCHMARK(BM_PaintEmptyWidget);

// The parent's picture under a child, rendered on its own: what a masked paint adds.
void BM_RenderParentUnderChild(benchmark::State& state) {
    PictureParent parent;
    QImage target(120, 40, QImage::Format_RGB32);
    Measure(state, [&] {
        QPainter p(&target);
        // DrawChildren is left out of the flags, so only the parent itself is painted. The region
        // has the size of the target image.
        parent.render(&p, QPoint(), QRegion(100, 80, 120, 40), QWidget::DrawWindowBackground);
    });
}
BENCHMARK(BM_RenderParentUnderChild);

void BM_PaintSkinButton(benchmark::State& state) {
    const bool masked = state.range(0) != 0;
    // Declared first so that it is destroyed last: the bitmaps stay on disk for as long as the
    // button exists.
    QTemporaryDir dir;
    QImage normal(120, 40, QImage::Format_RGB32);
    normal.fill(QColor(0, 160, 60));
    normal.save(dir.filePath("n.bmp"));
    QImage mask(120, 40, QImage::Format_RGB32);
    mask.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, so painting on the mask has
    // finished before it is saved. The black area leaves a white border 10 pixels wide at the
    // sides and 5 at top and bottom.
    QPainter(&mask).fillRect(QRect(10, 5, 100, 30), Qt::black);
    mask.save(dir.filePath("m.bmp"));

    PictureParent parent;
    CShadowTextButton button(5002, &parent);
    button.PlaceAt("100,80,220,120");
    button.SetSkin(dir.filePath("n.bmp"), {}, {}, {}, masked ? dir.filePath("m.bmp") : QString());
    if (state.range(1) != 0) button.setText("Exit");
    QImage target(button.size(), QImage::Format_RGB32);
    Measure(state, [&] { button.render(&target); });
}
// The product gives four runs, with and without a mask and a caption; both arguments are read as
// booleans.
BENCHMARK(BM_PaintSkinButton)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"masked", "caption"});

void BM_PaintRuler(benchmark::State& state) {
    PictureParent parent;
    CRulerSlider ruler(1020, Qt::Vertical, &parent);
    ruler.setGeometry(10, 10, 30, 160);
    ruler.SetRange(0, 127);
    ruler.SetHigh(90);
    ruler.SetLow(40);
    QImage target(ruler.size(), QImage::Format_RGB32);
    Measure(state, [&] { ruler.render(&target); });
}
BENCHMARK(BM_PaintRuler);

void BM_PaintTiledPage(benchmark::State& state) {
    CBitmapDialog page(138);
    // The page is no multiple of the 64-pixel tile: laid from the top left corner it takes 4
    // columns and 6 rows, the last column showing 8 pixels and the last row 60.
    page.resize(200, 380);
    QImage tile(64, 64, QImage::Format_RGB32);
    tile.fill(QColor(10, 120, 30));
    page.SetBackground(tile);
    QImage target(page.size(), QImage::Format_RGB32);
    Measure(state, [&] { page.render(&target); });
}
BENCHMARK(BM_PaintTiledPage);

}  // namespace
}  // namespace kestrone

int main(int argc, char** argv) {
    // Qt picks its platform when the QApplication is constructed, so this has to come first. A
    // value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
