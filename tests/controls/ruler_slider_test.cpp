/*
 * Checks a two-thumb slider by the pixels it paints and the signals it sends while a thumb is
 * dragged. Thumb values map linearly onto the widget's length: upward when vertical, to the right
 * when horizontal. The area beyond the high thumb is red, the area below the low thumb blue, and
 * the band with the ticks lies between them.
 */
#include "controls/ruler_slider.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/controls/widget_test_util.h"

namespace kestrone {
namespace {

using test::Grab;

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGrey(128, 128, 128);

class RulerSliderTest : public ::testing::Test {
protected:
    RulerSliderTest() {
        ruler_ = new CRulerSlider(1020, Qt::Vertical, &page_);
        ruler_->setGeometry(10, 10, 30, 100);
        // 100 units over 100 pixels make the arithmetic plain: y is 200 minus the value, so the
        // high thumb is at y 25 and the low one at y 75.
        ruler_->SetRange(100, 200);
        ruler_->SetHigh(175);
        ruler_->SetLow(125);
        page_.show();
    }

    test::SolidParent page_{QColor(40, 40, 40)};
    CRulerSlider* ruler_;
};

TEST_F(RulerSliderTest, ValuesSetBeforeShowingSurviveTheFirstResize) {
    EXPECT_EQ(ruler_->GetHigh(), 175);
    EXPECT_EQ(ruler_->GetLow(), 125);
    // The size set before showing must not count as a resize, but this change does and discards
    // both values.
    ruler_->resize(30, 120);
    EXPECT_EQ(ruler_->GetHigh(), 200);  // a real resize puts the thumbs at the ends
    EXPECT_EQ(ruler_->GetLow(), 100);
}

TEST_F(RulerSliderTest, RegionsBandAndTicks) {
    const QImage img = Grab(ruler_);
    const QColor band = ruler_->palette().color(QPalette::Base);
    const QColor tick = ruler_->palette().color(QPalette::Text);
    EXPECT_EQ(img.pixelColor(5, 12), kRed);
    EXPECT_EQ(img.pixelColor(5, 88), kBlue);
    EXPECT_EQ(img.pixelColor(5, 52), band);
    // Ticks every 10 pixels, a third of the width long, from the right edge.
    for (int y = 30; y <= 70; y += 10) {
        EXPECT_EQ(img.pixelColor(29, y), tick) << y;
        EXPECT_EQ(img.pixelColor(20, y), tick) << y;
        EXPECT_EQ(img.pixelColor(19, y), band) << y;
        // Below the last tick, y + 5 would be 75, where the low thumb sits, so no band is expected
        // there.
        if (y < 70) {
            EXPECT_EQ(img.pixelColor(29, y + 5), band) << y;
        }
    }
}

TEST_F(RulerSliderTest, DraggingTheHighThumbReportsThumbTrackAndGreysTheTicks) {
    QSignalSpy scrolls(ruler_, &CRulerSlider::scrolled);
    // Two pixels off the thumb at y 25 still takes hold of it.
    test::Press(ruler_, QPoint(15, 27));
    EXPECT_EQ(Grab(ruler_).pixelColor(29, 50), kGrey);
    test::Move(ruler_, QPoint(15, 15), Qt::LeftButton);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls[0][0].value<Qt::Orientation>(), Qt::Vertical);
    EXPECT_EQ(scrolls[0][1].toInt(), CRulerSlider::kThumbTrack);
    // y 15 stands for 200 - 15 = 185.
    EXPECT_EQ(ruler_->GetHigh(), 185);
    EXPECT_EQ(ruler_->GetLow(), 125);
    QImage img = Grab(ruler_);
    EXPECT_EQ(img.pixelColor(15, 8), QColor(0, 0, 0));  // the drag line
    EXPECT_EQ(img.pixelColor(5, 12), kRed);
    // This pixel was red while the thumb stood at y 25; the red area now ends at y 15.
    EXPECT_EQ(img.pixelColor(5, 17), ruler_->palette().color(QPalette::Base));

    // Moves with nothing to move still report.
    test::Move(ruler_, QPoint(15, 90), Qt::LeftButton);
    EXPECT_EQ(scrolls.count(), 2);
    // y 90 is past the low thumb at y 75, so the move is refused and the high value stays.
    EXPECT_EQ(ruler_->GetHigh(), 185);

    test::Release(ruler_, QPoint(15, 90));
    img = Grab(ruler_);
    EXPECT_EQ(img.pixelColor(29, 50), ruler_->palette().color(QPalette::Text));
    EXPECT_NE(img.pixelColor(15, 8), QColor(0, 0, 0));
    // After the release a plain move no longer drags, so the signal count holds.
    test::Move(ruler_, QPoint(15, 50));
    EXPECT_EQ(scrolls.count(), 2);
}

TEST(RulerSliderHorizontalTest, LowRegionLeftHighRegionRightTicksFromTheBottom) {
    test::SolidParent page(QColor(40, 40, 40));
    auto* ruler = new CRulerSlider(1021, Qt::Horizontal, &page);
    ruler->setGeometry(0, 0, 100, 30);
    ruler->SetRange(0, 50);
    // 100 pixels for 50 units, two pixels to a unit.
    ruler->SetHigh(40);  // x 80
    ruler->SetLow(10);   // x 20
    const QImage img = Grab(ruler);
    const QColor band = ruler->palette().color(QPalette::Base);
    const QColor tick = ruler->palette().color(QPalette::Text);
    EXPECT_EQ(img.pixelColor(10, 5), kBlue);
    EXPECT_EQ(img.pixelColor(90, 5), kRed);
    EXPECT_EQ(img.pixelColor(50, 5), band);
    // Ticks every 20 pixels (10 units), 10 pixels up from the bottom edge.
    EXPECT_EQ(img.pixelColor(40, 29), tick);
    EXPECT_EQ(img.pixelColor(40, 20), tick);
    EXPECT_EQ(img.pixelColor(40, 19), band);
    EXPECT_EQ(img.pixelColor(50, 29), band);

    QSignalSpy scrolls(ruler, &CRulerSlider::scrolled);
    // Takes the low thumb, one pixel off its x 20; dropping it at x 60 gives 60 / 2 = 30, still
    // below the high value of 40.
    test::Press(ruler, QPoint(21, 15));
    test::Move(ruler, QPoint(60, 15), Qt::LeftButton);
    test::Release(ruler, QPoint(60, 15));
    // One signal for the single move: neither press nor release sends one.
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls[0][0].value<Qt::Orientation>(), Qt::Horizontal);
    EXPECT_EQ(ruler->GetLow(), 30);
    EXPECT_EQ(ruler->GetHigh(), 40);
}

}  // namespace
}  // namespace kestrone
