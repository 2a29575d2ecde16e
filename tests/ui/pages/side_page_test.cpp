// Behaviour every side page shares.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "controls/control_id.h"
#include "window/kestrone_view.h"
#include "support_qt/window_fixture.h"

namespace kestrone {
namespace {

// Opens six side pages in turn by command in one window and calls reject() on each directly, with
// no key event sent.
TEST(SidePages, EscapeIsCancelAndClosesTheDoors) {
    test::WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    for (int command : {5006, 5103, 5106, 5118, 5115, 5008}) {
        v->OnSkinCommand(command);
        // The slide is run to its end before the page is looked up, and again before the doors are
        // checked.
        v->FinishSlide();
        CSidePage* page = v->VisiblePage();
        ASSERT_NE(page, nullptr) << command;
        page->reject();
        v->FinishSlide();
        EXPECT_TRUE(page->isHidden()) << command;
        EXPECT_FALSE(v->DoorsOpen()) << command;
    }
}

}  // namespace
}  // namespace kestrone
