#include "controls/icon_button.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/control_id.h"
#include "controls/page_look.h"
#include "support_qt/widget_test_util.h"

namespace kestrone {
namespace {

using test::Grab;

const QColor kPage(120, 40, 160);
const QColor kIcon(20, 200, 220);

class IconButtonTest : public ::testing::Test {
protected:
    IconButtonTest() {
        button_ = new CIconButton(1, &page_);
        button_->setGeometry(10, 10, 80, 24);
        button_->SetTransparentBackground(true);
        page_.show();
        page_.activateWindow();
        (void)QTest::qWaitForWindowActive(&page_);
    }
    QColor At(int x, int y) { return Grab(button_).pixelColor(x, y); }
    // As the 8-bit colours the frame lands in.
    QColor Light() const { return QColor(button_->palette().color(QPalette::Light).rgb()); }
    QColor Dark() const { return QColor(button_->palette().color(QPalette::Dark).rgb()); }

    test::SolidParent page_{kPage};
    CIconButton* button_;
};

TEST_F(IconButtonTest, FlatOverThePageRaisedWhenHoveredSunkenWhenPressed) {
    button_->setText("OK");
    EXPECT_EQ(At(0, 0), kPage);
    EXPECT_EQ(At(79, 23), kPage);

    test::Move(button_, QPoint(40, 12));
    ASSERT_TRUE(button_->Hover());
    EXPECT_EQ(At(0, 0), Light());
    EXPECT_EQ(At(79, 23), Dark());

    test::Press(button_, QPoint(40, 12));
    EXPECT_EQ(At(0, 0), Dark());
    EXPECT_EQ(At(79, 23), Light());

    test::Release(button_, QPoint(40, 12));
    EXPECT_EQ(At(0, 0), Light());

    test::Move(button_, QPoint(200, 12));
    EXPECT_FALSE(button_->Hover());
    EXPECT_EQ(At(0, 0), kPage);
}

TEST_F(IconButtonTest, HoverDoesNotStartWhileTheLeftButtonIsHeld) {
    test::Move(button_, QPoint(40, 12), Qt::LeftButton);
    EXPECT_FALSE(button_->Hover());
    EXPECT_EQ(At(0, 0), kPage);
}

TEST_F(IconButtonTest, CentredIconShiftsOnePixelWhilePressed) {
    QPixmap icon(16, 16);
    icon.fill(kIcon);
    ASSERT_EQ(button_->SetIcons(icon), 0);
    // No caption: centred, (80 - 16) / 2 = 32 across and (24 - 16) / 2 = 4 down.
    EXPECT_EQ(test::BoxOf(Grab(button_), kIcon), QRect(32, 4, 16, 16));
    button_->setDown(true);
    EXPECT_EQ(test::BoxOf(Grab(button_), kIcon), QRect(33, 5, 16, 16));
    button_->setDown(false);

    button_->setText("Apply");
    EXPECT_EQ(test::BoxOf(Grab(button_), kIcon).topLeft(), QPoint(3, 4));

    EXPECT_EQ(button_->SetIcons(QPixmap()), 1);
    EXPECT_TRUE(test::BoxOf(Grab(button_), kIcon).isNull());
}

TEST_F(IconButtonTest, DisabledGreysTheIconAndHandsFocusOn) {
    QPixmap icon(16, 16);
    icon.fill(kIcon);
    button_->SetIcons(icon);
    auto* next = new CIconButton("Cancel", 2, &page_);
    next->setGeometry(100, 10, 80, 24);
    next->show();
    button_->setFocus();
    ASSERT_TRUE(button_->hasFocus());
    button_->setEnabled(false);
    EXPECT_FALSE(button_->hasFocus());
    EXPECT_TRUE(next->hasFocus());
    EXPECT_TRUE(test::BoxOf(Grab(button_), kIcon).isNull());

    // Disabling the last enabled control hands focus to the page itself.
    next->setEnabled(false);
    EXPECT_TRUE(page_.hasFocus());
}

TEST_F(IconButtonTest, DisablingAButtonWithoutTheFocusLeavesTheFocusWhereItIs) {
    // The overclocking page disables OK at every slider step: the slider keeps the keyboard.
    auto* edit = new QLineEdit(&page_);
    edit->setGeometry(10, 50, 80, 20);
    auto* next = new CIconButton("Cancel", 2, &page_);
    next->setGeometry(100, 10, 80, 24);
    edit->show();
    next->show();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    button_->setEnabled(false);
    EXPECT_TRUE(edit->hasFocus());
    button_->setEnabled(true);
    next->setEnabled(false);
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(IconButtonTest, CheckModeTogglesOnClickAndOnSetCheck) {
    button_->SetCheckMode(true);
    QSignalSpy clicks(button_, &QAbstractButton::clicked);
    test::Press(button_, QPoint(40, 12));
    test::Release(button_, QPoint(40, 12));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button_->GetCheck(), 1);
    EXPECT_TRUE(button_->hasFocus());
    // Toggled shows the sunken frame without the pressed shift.
    EXPECT_EQ(At(0, 0), Dark());
    button_->SetCheck(0);
    EXPECT_EQ(button_->GetCheck(), 0);
    button_->SetCheck(2);
    EXPECT_EQ(button_->GetCheck(), 1);
}

TEST_F(IconButtonTest, BackgroundCacheIsDroppedOnRequestAndOnPaletteChange) {
    Grab(button_);
    ASSERT_TRUE(button_->HasBackgroundCache());
    page_.SetColour(QColor(0, 0, 0));
    // The middle of the bare button, clear of its focus ring.
    EXPECT_EQ(At(40, 12), kPage);  // captured once, not refreshed by itself
    button_->SetTransparentBackground(true);
    EXPECT_FALSE(button_->HasBackgroundCache());
    EXPECT_EQ(At(40, 12), QColor(0, 0, 0));
    ASSERT_TRUE(button_->HasBackgroundCache());
    QPalette pal = button_->palette();
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    button_->setPalette(pal);
    EXPECT_FALSE(button_->HasBackgroundCache());
}

// Darkest pixel of a picture, the core of its text strokes.
QColor Darkest(const QImage& img) {
    QColor darkest(255, 255, 255);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < qGray(darkest.rgb())) darkest = img.pixelColor(x, y);
    return darkest;
}

TEST_F(IconButtonTest, AKeyFaceShowsBeforeTheHover) {
    using page_look::KeyState;
    const QColor edge(0x45, 0x4b, 0x52);
    button_->SetKeyFace(true);
    button_->setText("Apply");
    page_.setFocus();  // no ring yet
    // A dark edge and a lighter metal face, not the bare page.
    EXPECT_EQ(At(0, 12), edge);
    EXPECT_EQ(At(79, 12), edge);
    EXPECT_EQ(At(40, 0), edge);
    const QColor face = At(10, 12);
    EXPECT_NE(face, kPage);
    EXPECT_GT(face.lightness(), kPage.lightness());
    // Hover lightens, pressing darkens.
    test::Move(button_, QPoint(40, 12));
    EXPECT_GT(At(10, 12).lightness(), face.lightness());
    test::Press(button_, QPoint(40, 12));
    EXPECT_LT(At(10, 12).lightness(), face.lightness());
    test::Release(button_, QPoint(40, 12));
    test::Move(button_, QPoint(200, 12));

    // Disabled: a flat pale key whose caption still reads at 3:1 or better.
    button_->setEnabled(false);
    const QImage disabled = Grab(button_);
    EXPECT_EQ(disabled.pixelColor(10, 12), page_look::KeyFaceMiddle(KeyState::kDisabled));
    EXPECT_GE(ContrastRatio(Darkest(disabled.copy(3, 3, 74, 18)),
                            page_look::KeyFaceMiddle(KeyState::kDisabled)),
              3.0);
}

TEST_F(IconButtonTest, TheButtonWithTheKeyboardShowsARing) {
    const QColor ring = QColor::fromRgb(page_look::kFocusRing);
    struct Case {
        bool keyFace;
        QPoint ringAt;  // the ring takes a key's edge; bare, it keeps clear of the hover frame
        QPoint clear;
    };
    for (const Case& c : {Case{true, {0, 12}, {3, 12}}, Case{false, {1, 12}, {0, 12}}}) {
        button_->SetKeyFace(c.keyFace);
        button_->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button_->hasFocus());
        EXPECT_EQ(At(c.ringAt.x(), c.ringAt.y()), ring) << c.keyFace;
        EXPECT_NE(At(c.clear.x(), c.clear.y()), ring) << c.keyFace;
        // All the way round.
        const int in = c.ringAt.x();
        EXPECT_EQ(test::BoxOf(Grab(button_), ring), QRect(QPoint(in, in), QPoint(79 - in, 23 - in)))
            << c.keyFace;
        page_.setFocus();
        EXPECT_TRUE(test::BoxOf(Grab(button_), ring).isNull()) << c.keyFace;
    }
}

TEST_F(IconButtonTest, AnIconTallerThanTheKeyShrinksToFitInside) {
    QPixmap icon(32, 32);
    icon.fill(kIcon);
    button_->SetIcons(icon);
    button_->setText("OK");
    // Bare: 32 pixels centred on 24 and cut by the button.
    EXPECT_EQ(test::BoxOf(Grab(button_), kIcon), QRect(3, 0, 32, 24));
    button_->SetKeyFace(true);
    // On a key: inside the edge, two pixels clear at top and bottom.
    EXPECT_EQ(test::BoxOf(Grab(button_), kIcon), QRect(3, 2, 20, 20));
}

TEST_F(IconButtonTest, DefaultButtonStateAndFindById) {
    EXPECT_EQ(FindControl<CIconButton>(&page_, 1), button_);
    EXPECT_FALSE(button_->IsDefaultButton());
    button_->SetDefaultButton(true);
    EXPECT_TRUE(button_->IsDefaultButton());
    EXPECT_TRUE(button_->isDefault());
}

}  // namespace
}  // namespace kestrone
