/*
 * Checks that controls drawn over a page let the page's own paint show wherever they draw nothing.
 * Each test puts one control on a parent of a single flat colour. Two of them grab the parent as
 * an image and look for pixels that differ from that colour or match the text colour. The third
 * shows the page for real and collects the areas it repaints when the label's text changes.
 */
#include "controls/transparent_controls.h"

#include <QPaintEvent>

#include <gtest/gtest.h>

#include "skin/skin_geometry.h"
#include "support_qt/widget_test_util.h"

namespace kestrone {
namespace {

using test::Grab;

// Pixels still in this colour count as not drawn on by the control, so it must differ from the
// palette colours the controls paint with.
const QColor kPage(170, 60, 20);

TEST(TransparentSliderTest, DrawsOverThePagePicture) {
    test::SolidParent page(kPage);
    auto* slider = new CTransparentSlider(1010, Qt::Vertical, &page);
    slider->setGeometry(10, 10, 40, 100);
    slider->setRange(0, 100);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(10);
    const QImage img = Grab(&page);
    EXPECT_TRUE(slider->HasBackgroundCache());
    EXPECT_EQ(img.pixelColor(10, 10), kPage);
    // The slider still draws something of its own over the picture.
    bool drawn = false;
    for (int y = 10; y < 110 && !drawn; ++y)
        for (int x = 10; x < 50 && !drawn; ++x) drawn = img.pixelColor(x, y) != kPage;
    // The scan covers the slider's rectangle, x 10 to 49 and y 10 to 109, and stops at the first
    // pixel that is not the page's. Without this check a slider that painted nothing would pass
    // the corner test above.
    EXPECT_TRUE(drawn);
    // Tick marks in the window-text colour, on both sides.
    const QRect ticks = test::BoxOf(img, slider->palette().color(QPalette::WindowText));
    ASSERT_FALSE(ticks.isNull());
    EXPECT_TRUE(QRect(10, 10, 40, 100).contains(ticks));
    EXPECT_GT(ticks.height(), 50);
}

// Records the areas the page repaints.
class RecordingPage : public test::SolidParent {
public:
    using SolidParent::SolidParent;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* e) override {
        // Added up over all paint events, so a repaint split into several events still counts as
        // one area.
        painted += e->region();
        SolidParent::paintEvent(e);
    }
};

TEST(TransparentStaticTest, SetTextRepaintsThePageUnderTheLabel) {
    RecordingPage page(kPage);
    auto* label = new CTransparentStatic(1030, static_style::kCenter, &page);
    label->setGeometry(20, 30, 120, 20);
    page.show();
    QApplication::processEvents();
    // Forgets the first full paint, which would satisfy the check below on its own.
    page.painted = QRegion();
    label->SetText("a much longer text");
    label->SetText("short");
    QApplication::processEvents();
    // The whole label has to be repainted, not just the width of the last text, or the ends of a
    // longer text would stay on the page.
    EXPECT_TRUE(page.painted.contains(QRect(20, 30, 120, 20)));
    EXPECT_EQ(label->Text(), "short");
}

TEST(TransparentStaticTest, CentreImageStyleIsOneVerticallyCentredLine) {
    test::SolidParent page(kPage);
    auto* label = new CTransparentStatic(1031, static_style::kCenterImage, &page);
    label->setGeometry(0, 0, 200, 60);
    EXPECT_TRUE(label->QtTextFlags() & Qt::TextSingleLine);
    EXPECT_TRUE(label->QtTextFlags() & Qt::AlignVCenter);
    EXPECT_FALSE(label->QtTextFlags() & Qt::TextWordWrap);
    QFont f = label->font();
    // Antialiased glyph edges blend into the page, while the box below is measured by the text
    // colour.
    f.setStyleStrategy(QFont::NoAntialias);
    label->setFont(f);
    label->SetText("one\ntwo");
    const QImage img = Grab(&page);
    const QRect text = test::BoxOf(img, label->palette().color(QPalette::WindowText));
    ASSERT_FALSE(text.isNull());
    // The line break in the text must not start a second line, so the ink is at most one line
    // high. Its middle is near 30, half of the label's 60 pixels, with 4 pixels of slack for where
    // the glyphs sit in the line.
    EXPECT_LE(text.height(), QFontMetrics(f).height());
    EXPECT_NEAR(text.center().y(), 30, 4);
    EXPECT_EQ(img.pixelColor(199, 0), kPage);
}

}  // namespace
}  // namespace kestrone
