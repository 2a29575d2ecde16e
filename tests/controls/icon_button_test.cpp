/*
 * Drives an icon button with synthetic mouse, focus and palette changes and judges it mostly by
 * the pixels it paints. The fixture puts the button, with a transparent background, on a page of
 * one solid colour, so a corner pixel shows whether the frame is flat, raised or sunken. Each look
 * at a pixel grabs the widget anew, which also fills its background cache; the cache test depends
 * on that order.
 */
#include "controls/icon_button.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/control_id.h"
#include "tests/controls/widget_test_util.h"

namespace kestrone {
namespace {

using test::Grab;

const QColor kPage(120, 40, 160);
// BoxOf searches for this colour, so an icon painted in other colours gives a null box.
const QColor kIcon(20, 200, 220);

class IconButtonTest : public ::testing::Test {
protected:
    IconButtonTest() {
        // The page is the Qt parent and deletes the button; page_ must therefore outlive each use
        // of button_.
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
    // The two pixels are opposite corners of the 80 x 24 button: raised is light at the top left
    // and dark at the bottom right, and sunken swaps them.
    EXPECT_EQ(At(0, 0), Light());
    EXPECT_EQ(At(79, 23), Dark());

    test::Press(button_, QPoint(40, 12));
    EXPECT_EQ(At(0, 0), Dark());
    EXPECT_EQ(At(79, 23), Light());

    test::Release(button_, QPoint(40, 12));
    EXPECT_EQ(At(0, 0), Light());

    // x 200 lies beyond the 80-pixel width, so the hover ends and the page colour shows again.
    test::Move(button_, QPoint(200, 12));
    EXPECT_FALSE(button_->Hover());
    EXPECT_EQ(At(0, 0), kPage);
}

TEST_F(IconButtonTest, HoverDoesNotStartWhileTheLeftButtonIsHeld) {
    // The pointer arrives with the button already down, as in a drag begun elsewhere.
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
    // With a caption the icon leaves the centre for x 3, while its top stays at (24 - 16) / 2 = 4.
    EXPECT_EQ(test::BoxOf(Grab(button_), kIcon).topLeft(), QPoint(3, 4));

    // SetIcons answers 0 for a usable pixmap and 1 for a null one, which also takes the old icon
    // away.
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
    // The focus must not stay on a disabled control, or the keyboard would have no target; it
    // passes to the other button.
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
    // Tried with each of the two buttons, since handing focus on is right only for the control
    // that holds it.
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
    // A state other than 0 counts as checked and reads back as 1.
    button_->SetCheck(2);
    EXPECT_EQ(button_->GetCheck(), 1);
}

TEST_F(IconButtonTest, BackgroundCacheIsDroppedOnRequestAndOnPaletteChange) {
    Grab(button_);
    ASSERT_TRUE(button_->HasBackgroundCache());
    page_.SetColour(QColor(0, 0, 0));
    EXPECT_EQ(At(40, 2), kPage);  // captured once, not refreshed by itself
    // The setting is already on, yet setting it again drops the cache. HasBackgroundCache must be
    // asked before At, because the grab captures the page afresh.
    button_->SetTransparentBackground(true);
    EXPECT_FALSE(button_->HasBackgroundCache());
    EXPECT_EQ(At(40, 2), QColor(0, 0, 0));
    ASSERT_TRUE(button_->HasBackgroundCache());
    QPalette pal = button_->palette();
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    button_->setPalette(pal);
    EXPECT_FALSE(button_->HasBackgroundCache());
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
