#include "controls/ruler_slider.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/page_look.h"
#include "support_qt/widget_test_util.h"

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
        if (y < 70) {
            EXPECT_EQ(img.pixelColor(29, y + 5), band) << y;
        }
    }
}

TEST_F(RulerSliderTest, DraggingTheHighThumbReportsThumbTrackAndGreysTheTicks) {
    QSignalSpy scrolls(ruler_, &CRulerSlider::scrolled);
    test::Press(ruler_, QPoint(15, 27));
    EXPECT_EQ(Grab(ruler_).pixelColor(29, 50), kGrey);
    test::Move(ruler_, QPoint(15, 15), Qt::LeftButton);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls[0][0].value<Qt::Orientation>(), Qt::Vertical);
    EXPECT_EQ(scrolls[0][1].toInt(), CRulerSlider::kThumbTrack);
    EXPECT_EQ(ruler_->GetHigh(), 185);
    EXPECT_EQ(ruler_->GetLow(), 125);
    QImage img = Grab(ruler_);
    EXPECT_EQ(img.pixelColor(15, 8), QColor(0, 0, 0));  // the drag line
    // Red down to the thumb at y 15, the band below it (the thumb covers 11..19).
    EXPECT_EQ(img.pixelColor(5, 8), kRed);
    EXPECT_EQ(img.pixelColor(5, 22), ruler_->palette().color(QPalette::Base));

    // Moves with nothing to move still report.
    test::Move(ruler_, QPoint(15, 90), Qt::LeftButton);
    EXPECT_EQ(scrolls.count(), 2);
    EXPECT_EQ(ruler_->GetHigh(), 185);

    test::Release(ruler_, QPoint(15, 90));
    img = Grab(ruler_);
    EXPECT_EQ(img.pixelColor(29, 50), ruler_->palette().color(QPalette::Text));
    EXPECT_NE(img.pixelColor(15, 8), QColor(0, 0, 0));
    test::Move(ruler_, QPoint(15, 50));
    EXPECT_EQ(scrolls.count(), 2);
}

// The ruler on a page that has the keyboard, with a button after it in the tab order.
class RulerKeyboardTest : public RulerSliderTest {
protected:
    RulerKeyboardTest() {
        next_ = new QPushButton("Next", &page_);
        next_->setGeometry(60, 10, 60, 24);
        next_->show();
        page_.activateWindow();
        active_ = QTest::qWaitForWindowActive(&page_);
        ruler_->setFocus(Qt::TabFocusReason);
    }
    QRect RingBox() { return test::BoxOf(Grab(ruler_), QColor::fromRgb(page_look::kFocusRing)); }
    QPushButton* next_;
    bool active_ = false;
};

TEST_F(RulerKeyboardTest, KeysMoveTheFocusedThumbAndReportAsADragDoes) {
    ASSERT_TRUE(active_);
    ASSERT_TRUE(ruler_->hasFocus());
    struct Step {
        Qt::Key key;
        int high, low;
        int code;  // -1: no report (nothing moved)
    };
    const int none = -1;
    const Step steps[] = {
        {Qt::Key_Up, 176, 125, CRulerSlider::kLineUp},
        {Qt::Key_Right, 177, 125, CRulerSlider::kLineUp},
        {Qt::Key_Down, 176, 125, CRulerSlider::kLineDown},
        {Qt::Key_Left, 175, 125, CRulerSlider::kLineDown},
        {Qt::Key_PageUp, 185, 125, CRulerSlider::kPageUp},
        {Qt::Key_PageDown, 175, 125, CRulerSlider::kPageDown},
        {Qt::Key_End, 200, 125, CRulerSlider::kTop},
        {Qt::Key_Up, 200, 125, none},                     // the top of the range
        {Qt::Key_Home, 126, 125, CRulerSlider::kBottom},  // a unit above the low thumb
        {Qt::Key_Down, 126, 125, none},
        {Qt::Key_Tab, 126, 125, none},  // on to the low thumb
        {Qt::Key_Up, 126, 125, none},   // a unit below the high thumb already
        {Qt::Key_Home, 126, 100, CRulerSlider::kBottom},
        {Qt::Key_PageUp, 126, 110, CRulerSlider::kPageUp},
        {Qt::Key_End, 126, 125, CRulerSlider::kTop},
    };
    QSignalSpy scrolls(ruler_, &CRulerSlider::scrolled);
    for (const Step& s : steps) {
        const int before = scrolls.count();
        QTest::keyClick(ruler_, s.key);
        EXPECT_EQ(ruler_->GetHigh(), s.high) << "key " << s.key;
        EXPECT_EQ(ruler_->GetLow(), s.low) << "key " << s.key;
        if (s.code == none) {
            EXPECT_EQ(scrolls.count(), before) << "key " << s.key;
            continue;
        }
        ASSERT_EQ(scrolls.count(), before + 1) << "key " << s.key;
        EXPECT_EQ(scrolls.back()[0].value<Qt::Orientation>(), Qt::Vertical);
        EXPECT_EQ(scrolls.back()[1].toInt(), s.code) << "key " << s.key;
    }
    // The thumbs stand where their values put them, as after a drag.
    EXPECT_EQ(ruler_->Model().HighPos(), 74);
    EXPECT_EQ(ruler_->Model().LowPos(), 75);
}

TEST_F(RulerKeyboardTest, TabVisitsBothThumbsAndTheRingShowsWhich) {
    ASSERT_TRUE(active_);
    EXPECT_EQ(ruler_->CurrentThumb(), CRulerSlider::Thumb::kHigh);
    EXPECT_TRUE(ruler_->ThumbRect(CRulerSlider::Thumb::kHigh).contains(RingBox()));
    QTest::keyClick(ruler_, Qt::Key_Tab);
    EXPECT_TRUE(ruler_->hasFocus());
    EXPECT_EQ(ruler_->CurrentThumb(), CRulerSlider::Thumb::kLow);
    EXPECT_TRUE(ruler_->ThumbRect(CRulerSlider::Thumb::kLow).contains(RingBox()));
    QTest::keyClick(ruler_, Qt::Key_Tab);
    EXPECT_TRUE(next_->hasFocus());
    EXPECT_TRUE(RingBox().isNull());  // no ring without the keyboard
    // Back in from behind lands on the low thumb, then the high one.
    QTest::keyClick(next_, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(ruler_->hasFocus());
    EXPECT_EQ(ruler_->CurrentThumb(), CRulerSlider::Thumb::kLow);
    QTest::keyClick(ruler_, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(ruler_->CurrentThumb(), CRulerSlider::Thumb::kHigh);
    // A press on a thumb gives it the keyboard.
    test::Press(ruler_, QPoint(15, 76));
    test::Release(ruler_, QPoint(15, 76));
    EXPECT_EQ(ruler_->CurrentThumb(), CRulerSlider::Thumb::kLow);
}

TEST_F(RulerSliderTest, ThumbsAreDrawnAndGrabbedWhereTheyShow) {
    // A metal key on each value, as tall as the reach of a grab (4 pixels either side).
    const QColor edge(0x45, 0x4b, 0x52);
    const QImage img = Grab(ruler_);
    for (CRulerSlider::Thumb t : {CRulerSlider::Thumb::kHigh, CRulerSlider::Thumb::kLow}) {
        const QRect r = ruler_->ThumbRect(t);
        EXPECT_EQ(r.height(), 2 * RulerModel::kGrip + 1);
        EXPECT_EQ(r.width(), ruler_->width());
        EXPECT_EQ(test::BoxOf(img.copy(r), edge).height(), r.height());
    }
    EXPECT_EQ(ruler_->ThumbRect(CRulerSlider::Thumb::kHigh).center().y(), 25);
    EXPECT_EQ(ruler_->ThumbRect(CRulerSlider::Thumb::kLow).center().y(), 75);

    // At the end of the range the thumb is drawn inside the ruler, and all of it is a grip.
    ruler_->SetHigh(200);
    const QRect top = ruler_->ThumbRect(CRulerSlider::Thumb::kHigh);
    EXPECT_EQ(top.top(), 0);
    test::Press(ruler_, QPoint(15, top.bottom()));
    EXPECT_TRUE(ruler_->Model().DragHigh());
    test::Move(ruler_, QPoint(15, 30), Qt::LeftButton);
    test::Release(ruler_, QPoint(15, 30));
    EXPECT_EQ(ruler_->GetHigh(), 170);
}

TEST(RulerSliderHorizontalTest, LowRegionLeftHighRegionRightTicksFromTheBottom) {
    test::SolidParent page(QColor(40, 40, 40));
    auto* ruler = new CRulerSlider(1021, Qt::Horizontal, &page);
    ruler->setGeometry(0, 0, 100, 30);
    ruler->SetRange(0, 50);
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
    test::Press(ruler, QPoint(21, 15));
    test::Move(ruler, QPoint(60, 15), Qt::LeftButton);
    test::Release(ruler, QPoint(60, 15));
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls[0][0].value<Qt::Orientation>(), Qt::Horizontal);
    EXPECT_EQ(ruler->GetLow(), 30);
    EXPECT_EQ(ruler->GetHigh(), 40);
}

}  // namespace
}  // namespace kestrone
