/*
 * Drives a modal countdown question from inside its own event loop and checks its answer, count,
 * layout and look. RunWith queues a callback, then starts the dialog; the callback ticks by hand,
 * clicks or sends keys, and the value Run returns is compared once the loop has ended. One test
 * leaves the ticking to the dialog's own timer instead. The last two tests go through
 * QtCountdownQuestion, which makes the dialog itself, so their callbacks first have to find it
 * among the application's top-level windows.
 */
#include "dialogs/countdown_dialog.h"

#include <functional>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "dialogs/qt_countdown_question.h"
#include "support/contrast.h"

namespace kestrone {
namespace {

// Runs the dialog with `during` called once inside its modal loop; whatever `during` leaves
// open is ticked out, so a failing expectation never hangs the test.
int RunWith(CCountdownDialog& d, const std::function<void()>& during) {
    // Queued before Run because Run blocks until the dialog closes; the zero timer then fires from
    // the loop that Run starts. With the dialog as context object, the call is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(0, &d, [&] {
        during();
        for (int guard = 0; d.isVisible() && guard <= CCountdownDialog::kMaxTicks; ++guard) {
            d.Tick();
        }
        // Ticking cannot close a dialog whose count has no end, such as one with timeout action 2,
        // so it is closed here and Run can return.
        if (d.isVisible()) d.done(0);
    });
    return d.Run();
}

// Ticks until the dialog closes or the count reaches `count`.
void TickTo(CCountdownDialog& d, int count) {
    while (d.isVisible() && d.TickCount() < count) d.Tick();
}

TEST(CountdownDialogTest, TheCountRunsOutWithTheTimeoutAnswer) {
    struct Case {
        int action;
        int result;
        int answer;
    };
    // The action numbers run opposite to the answers: action 1 ends in kNo with answer 0, action 0
    // ends in kYes with answer 1.
    for (const Case c : {Case{1, CCountdownDialog::kNo, 0}, Case{0, CCountdownDialog::kYes, 1}}) {
        CCountdownDialog d;  // 150 ticks
        d.SetTimeoutAction(c.action);
        const int result = RunWith(d, [&] {
            // Stops one tick short of the default total, so that the single Tick below is the one
            // that closes the dialog. The ticking loop does not return to the event loop, so the
            // dialog's own timer adds nothing in between.
            TickTo(d, 149);
            EXPECT_TRUE(d.isVisible()) << c.action;
            EXPECT_EQ(d.ProgressBar()->value(), 149);
            d.Tick();
            EXPECT_FALSE(d.isVisible()) << c.action;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(d.Answer(), c.answer);
        EXPECT_EQ(d.TickCount(), 150);
        // Full at the moment it closes.
        EXPECT_EQ(d.ProgressBar()->minimum(), 0);
        EXPECT_EQ(d.ProgressBar()->maximum(), 150);
        EXPECT_EQ(d.ProgressBar()->value(), 150);
    }
}

TEST(CountdownDialogTest, AnyOtherTimeoutActionCountsOnPastTheTotal) {
    CCountdownDialog d;
    d.SetTicks(3);
    d.SetTimeoutAction(2);
    const int result = RunWith(d, [&] {
        for (int i = 0; i < 6; ++i) d.Tick();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.TickCount(), 6);
        // The count goes on to 6 while the bar stays at its maximum of 3.
        EXPECT_EQ(d.ProgressBar()->value(), 3);
        d.NoButton()->click();
    });
    EXPECT_EQ(result, CCountdownDialog::kNo);
}

TEST(CountdownDialogTest, TheHundredMillisecondTimerEndsItUnattended) {
    CCountdownDialog d;
    d.SetTicks(3);
    // Nothing ticks by hand here, so Run returns only when the dialog's own timer has counted
    // three times, about 300 ms. No timeout action is set either, which makes kNo the default
    // outcome.
    EXPECT_EQ(d.Run(), CCountdownDialog::kNo);
    EXPECT_EQ(d.TickCount(), 3);
}

TEST(CountdownDialogTest, ActiveButtonsKeysAndClosing) {
    struct Case {
        const char* what;
        std::function<void(CCountdownDialog&)> act;
        int result;
    };
    const Case cases[] = {
        {"Yes", [](CCountdownDialog& d) { d.YesButton()->click(); }, CCountdownDialog::kYes},
        {"No", [](CCountdownDialog& d) { d.NoButton()->click(); }, CCountdownDialog::kNo},
        {"Enter", [](CCountdownDialog& d) { QTest::keyClick(&d, Qt::Key_Return); },
         CCountdownDialog::kYes},
        {"Escape", [](CCountdownDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         CCountdownDialog::kNo},
        {"close", [](CCountdownDialog& d) { d.close(); }, CCountdownDialog::kNo},
    };
    for (const Case& c : cases) {
        CCountdownDialog d;
        d.SetTimeoutYes();  // a timeout would answer Yes: No must come from the action
        const int result = RunWith(d, [&] {
            c.act(d);
            // Checked before the callback returns, because RunWith would tick out a dialog that
            // the action had left open.
            EXPECT_FALSE(d.isVisible()) << c.what;
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(d.Answer(), c.result == CCountdownDialog::kYes ? 1 : 0) << c.what;
        // A count below the total shows that the action closed the dialog and not the timeout.
        EXPECT_LT(d.TickCount(), d.TotalTicks()) << c.what;
    }
}

TEST(CountdownDialogTest, InertButtonsIgnoreEverythingButTheCount) {
    CCountdownDialog d;
    d.SetButtonsActive(false);
    d.SetTicks(50);
    d.SetTimeoutYes();
    const int result = RunWith(d, [&] {
        d.NoButton()->click();
        d.YesButton()->click();
        QTest::keyClick(&d, Qt::Key_Escape);
        QTest::keyClick(&d, Qt::Key_Return);
        d.close();
        EXPECT_TRUE(d.isVisible());
        TickTo(d, 50);
    });
    EXPECT_EQ(result, CCountdownDialog::kYes);
    // The Yes click above would also give kYes, so the result alone proves little. All 50 ticks
    // having run shows that the count ended the dialog.
    EXPECT_EQ(d.TickCount(), 50);
}

TEST(CountdownDialogTest, TemplateButtonsInDialogUnitsOfTheTemplateFont) {
    // Drawn in Liberation Sans at a 13-pixel em, placed in the units of the template's font
    // (10-point Times New Roman): 7 x 15 pixels.
    EXPECT_EQ(QFontInfo(CountdownDialogFont()).family(), QString("Liberation Sans"));
    EXPECT_EQ(CountdownDialogFont().pixelSize(), 13);
    EXPECT_EQ(CCountdownDialog::DialogBaseUnits(), QSize(7, 15));
    CCountdownDialog d;
    EXPECT_EQ(d.YesButton()->text(), QString("&Yes"));
    EXPECT_EQ(d.NoButton()->text(), QString("&No"));
    EXPECT_TRUE(d.YesButton()->isDefault());
    EXPECT_FALSE(d.NoButton()->isDefault());
    // 39, 70, 50 x 14 and 110, 70, 50 x 14 dialog units; each edge rounded on its own.
    EXPECT_EQ(d.YesButton()->geometry(), QRect(68, 131, 88, 27));
    // A horizontal unit is 7 / 4 pixels and a vertical one 15 / 8. Yes runs from 39 * 7 / 4 =
    // 68.25 to 89 * 7 / 4 = 155.75, so 68 to 156, 88 wide. No runs from 110 * 7 / 4 = 192.5 to 160
    // * 7 / 4 = 280, so 193 to 280, 87 wide. Both go from 131.25 down to 157.5, so 131 to 158, 27
    // high.
    EXPECT_EQ(d.NoButton()->geometry(), QRect(193, 131, 87, 27));
}

TEST(CountdownDialogTest, CentredOverTheParentEvenWhenLarger) {
    QWidget parent;
    parent.setGeometry(100, 100, 200, 150);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Read only after the window is exposed, since showing it can still change its position or add
    // a frame.
    const QRect over = parent.frameGeometry();

    CCountdownDialog d(&parent);
    // The odd width is what tells the roundings apart: half of -151 is -75.5, which gives -75
    // toward zero but would give -76 rounded down.
    d.SetSize(351, 200);
    RunWith(d, [&] {
        EXPECT_EQ(d.size(), QSize(351, 200));
        // Division toward zero: (200 - 351) / 2 = -75.
        const QPoint expected(over.left() + (over.width() - 351) / 2,
                              over.top() + (over.height() - 200) / 2);
        EXPECT_EQ(d.pos(), expected);
        EXPECT_LT(d.pos().x(), over.left());
        EXPECT_LT(d.pos().y(), over.top());
    });
}

TEST(CountdownDialogTest, AMessageWiderThanTheWindowIsClippedNotRewrapped) {
    CCountdownDialog d;
    d.SetSize(200, 120);
    // Left, top, width and height: the label reaches to x = 380, far beyond the window's 200
    // pixels.
    d.SetMessageRect(20, 20, 360, 60);
    d.SetMessage("Your desktop has been reconfigured and this runs on");
    RunWith(d, [&] {
        const QFontMetrics fm(d.MessageLabel()->font());
        // These two hold the premise of the test: the text is too long for the window but fits the
        // label, so it has no reason to wrap and only the window's edge cuts it.
        ASSERT_GT(fm.horizontalAdvance(d.MessageLabel()->text()), 200);
        ASSERT_LT(fm.horizontalAdvance(d.MessageLabel()->text()), 360);
        EXPECT_EQ(d.MessageLabel()->geometry(), QRect(20, 20, 360, 60));
        const QImage img = d.grab().toImage();
        // The loops below use image pixels as window coordinates, which holds only when the grab
        // is not scaled.
        ASSERT_EQ(img.width(), 200);
        // Light ink on the dark body runs to the window's edge, on the first line only.
        const QColor face = d.palette().color(QPalette::Window);
        // Starts null and grows by one pixel's rectangle at a time into the box round all the ink.
        QRect ink;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.lightness() > face.lightness() + 60 &&
                    QRect(20, 20, 360, 60).contains(x, y)) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        // The last column is 199; a few pixels are left free in case the cut falls in a gap
        // between two letters. Text that had been wrapped would put ink below the first line and
        // fail the next check.
        EXPECT_GE(ink.right(), 195);
        EXPECT_LT(ink.bottom(), 20 + fm.height());
    });
}

TEST(CountdownDialogTest, SecondsLeftBesideTheBarEachSecond) {
    struct Case {
        int ticks;  // total
        int after;  // ticks run
        const char* shown;
        const char* spoken;
    };
    // A tick is a tenth of a second and the seconds left are rounded up. After 11 of 150 ticks 139
    // remain, 13.9 s, shown as 14; after 25 of 50 it is 2.5 s, shown as 3; a total of 7 ticks
    // starts at 1. So the last second reads 1 and not 0, and the spoken form then uses the
    // singular.
    const Case cases[] = {
        {150, 0, "15 s", "15 seconds left"},  {150, 1, "15 s", "15 seconds left"},
        {150, 10, "14 s", "14 seconds left"}, {150, 11, "14 s", "14 seconds left"},
        {150, 149, "1 s", "1 second left"},   {50, 0, "5 s", "5 seconds left"},
        {50, 25, "3 s", "3 seconds left"},    {7, 0, "1 s", "1 second left"},
    };
    for (const Case& c : cases) {
        CCountdownDialog d;
        d.SetTicks(c.ticks);
        RunWith(d, [&] {
            TickTo(d, c.after);
            ASSERT_TRUE(d.SecondsLabel()->isVisible());
            EXPECT_EQ(d.SecondsLabel()->text(), QString(c.shown)) << c.ticks << "/" << c.after;
            // Beside the bar, on its line.
            const QRect bar = d.ProgressBar()->geometry();
            const QRect seconds = d.SecondsLabel()->geometry();
            EXPECT_GT(seconds.left(), bar.right());
            EXPECT_EQ(seconds.top(), bar.top());
            EXPECT_LE(seconds.right(), d.width());
            // The text fits its window.
            EXPECT_LE(QFontMetrics(d.SecondsLabel()->font()).horizontalAdvance(c.shown),
                      seconds.width());
            EXPECT_EQ(d.ProgressBar()->accessibleName(), QString(c.spoken));
            EXPECT_EQ(d.SecondsLabel()->accessibleName(), QString(c.spoken));
        });
    }
}

TEST(CountdownDialogTest, NoSecondsWhereTheCountNeverEndsIt) {
    struct Case {
        int ticks;
        int action;
    };
    // Two ways to have no end: no ticks at all, or a timeout action that is neither Yes nor No. In
    // the second case the count still runs, but there is no moment to count down to.
    for (const Case c : {Case{0, 1}, Case{30, 2}}) {
        CCountdownDialog d;
        d.SetTicks(c.ticks);
        d.SetTimeoutAction(c.action);
        RunWith(d, [&] {
            EXPECT_FALSE(d.SecondsLabel()->isVisible()) << c.ticks << " " << c.action;
            // With no seconds to show, the bar takes the whole progress rectangle instead of
            // sharing it.
            EXPECT_EQ(d.ProgressBar()->geometry(), d.ProgressRect());
            d.NoButton()->click();
        });
    }
}

TEST(CountdownDialogTest, ADialogWindowWithoutMaximiseAndWithACloseButtonWhenItListens) {
    for (const bool active : {true, false}) {
        CCountdownDialog d;
        d.SetButtonsActive(active);
        // Kept short because the dialog with inactive buttons can only be ended by its count,
        // which RunWith runs out.
        d.SetTicks(5);
        RunWith(d, [&] {
            const Qt::WindowFlags f = d.windowFlags();
            // Qt's window types share bits, Dialog containing the bit of Window, so the masked
            // value is compared as a whole instead of testing one flag.
            EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Dialog);
            EXPECT_TRUE(f & Qt::CustomizeWindowHint);
            EXPECT_TRUE(f & Qt::WindowTitleHint);
            EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
            EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
            EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), active);
            EXPECT_EQ(d.minimumSize(), d.maximumSize());  // nothing to resize either
        });
    }
}

TEST(CountdownDialogTest, SkinColoursWithReadableTextAndNamesForEveryControl) {
    CCountdownDialog d;  // as the display-mode change asks
    d.SetTitle("Verify Dialog");
    d.SetMessage("Your desktop has been reconfigured.\nDo you want to keep these settings?");
    RunWith(d, [&] {
        // 60 of 150 ticks leave 90, the 9 seconds expected further down. They also leave the bar
        // 40 % full, so that a point near its left end is filled and one near its right end is
        // empty.
        TickTo(d, 60);
        EXPECT_EQ(QFontInfo(d.MessageLabel()->font()).family(), QString("Liberation Sans"));
        const QImage img = d.grab().toImage();
        const CountdownColours skin;
        // The graphite body shows around the controls.
        const QColor body = img.pixelColor(2, img.height() / 2);
        // The sample is taken at half height but compared with the colour of the body's top, so
        // some difference in lightness is allowed.
        EXPECT_LE(std::abs(body.lightness() - skin.bodyTop.lightness()), 16);

        struct Text {
            const char* name;
            QWidget* widget;
            bool green;
        };
        const Text texts[] = {{"message", d.MessageLabel(), false},
                              {"seconds", d.SecondsLabel(), true},
                              {"Yes", d.YesButton(), false},
                              {"No", d.NoButton(), false}};
        for (const Text& t : texts) {
            // Three pixels are cut off each side so that a control's border is not taken for its
            // ink or its ground.
            const QRect area = t.widget->geometry().adjusted(3, 3, -3, -3);
            const test::InkOnGround seen = test::FindInk(img, area);
            EXPECT_GE(seen.contrast, 4.5) << t.name << " " << seen.ink.name().toStdString()
                                          << " on " << seen.ground.name().toStdString();
            if (t.green) {
                // Only the seconds must have one exact colour; for the other texts contrast is
                // enough.
                EXPECT_EQ(seen.ink, skin.value) << t.name;
                EXPECT_LT(seen.ground.lightness(), 40) << t.name;  // a dark instrument window
            }
        }
        // The filled part of the bar is the readouts' green in a dark well.
        const QRect bar = d.ProgressBar()->geometry();
        const QColor fill = img.pixelColor(bar.left() + 8, bar.center().y());
        EXPECT_GT(fill.green(), 180);
        EXPECT_LT(fill.red(), 140);
        const QColor well = img.pixelColor(bar.right() - 8, bar.center().y());
        EXPECT_LT(well.lightness(), 40);

        EXPECT_EQ(d.accessibleName(), QString("Verify Dialog"));
        // The line break of the message becomes a space in the spoken name, just as the buttons'
        // names below lose the ampersand that marks their shortcut key.
        EXPECT_EQ(
            d.MessageLabel()->accessibleName(),
            QString("Your desktop has been reconfigured. Do you want to keep these settings?"));
        EXPECT_EQ(d.ProgressBar()->accessibleName(), QString("9 seconds left"));
        EXPECT_EQ(d.YesButton()->accessibleName(), QString("Yes"));
        EXPECT_EQ(d.NoButton()->accessibleName(), QString("No"));
    });
}

TEST(CountdownDialogTest, TheFocusedKeyWearsARing) {
    CCountdownDialog d;
    RunWith(d, [&] {
        d.activateWindow();
        // A widget has focus only in the active window. The request above is left to the window
        // system, which may be late or refuse, so the application is told directly.
        QApplication::setActiveWindow(&d);
        const QColor ring = CountdownColours().focus;
        auto edge = [](QPushButton* b) {
            const QImage img = b->grab().toImage();
            // The outermost column at half height, where the ring shows if it is drawn right at
            // the button's edge.
            return img.pixelColor(0, img.height() / 2);
        };
        d.YesButton()->setFocus();
        ASSERT_TRUE(d.YesButton()->hasFocus());
        EXPECT_EQ(edge(d.YesButton()), ring);
        EXPECT_NE(edge(d.NoButton()), ring);
        // Yes is also the default button, so a ring on it alone could come from that. Moving the
        // focus to No shows that the ring follows the focus.
        d.NoButton()->setFocus();
        EXPECT_NE(edge(d.YesButton()), ring);
        EXPECT_EQ(edge(d.NoButton()), ring);
        d.NoButton()->click();
    });
}

// The dialog holds what it shows: every shown key and bar lies inside the window, keys are shown
// only where they answer, and the keyboard is never on a control out of sight.
TEST(QtCountdownQuestionTest, EveryShownControlLiesInsideTheWindow) {
    struct Case {
        const char* what;
        CountdownRequest request;
        bool keys;
        bool bar;
    };
    CountdownRequest clockTest;
    clockTest.width = 350;
    clockTest.height = 120;
    // With inactive buttons the keys are expected to be hidden, not merely disabled, so only the
    // bar is shown.
    clockTest.buttonsActive = false;
    clockTest.ticks = 50;
    clockTest.timeoutAction = CountdownRequest::kYes;
    clockTest.progressRect = {14, 60, 334, 80};
    clockTest.messageRect = {20, 14, 320, 54};
    const CountdownRequest modeChange;  // the defaults: 350 x 200, 15 seconds, Yes and No
    CountdownRequest plain;             // a question without a countdown
    plain.height = 175;
    plain.messageRect = {20, 20, 330, 110};
    // An empty rectangle and no ticks: this question has no bar and waits for a key.
    plain.progressRect = {};
    plain.ticks = 0;
    plain.timeoutAction = CountdownRequest::kKeepOpen;
    const Case cases[] = {{"clock test", clockTest, false, true},
                          {"mode change", modeChange, true, true},
                          {"plain question", plain, true, false}};
    for (const Case& c : cases) {
        // Set once the callback has found the dialog. Without it the clock test could time out
        // with Yes, the expected answer, and pass with none of the checks run.
        bool seen = false;
        // There is no context object because the dialog does not exist yet; Run creates it, and
        // the callback fires in its modal loop.
        QTimer::singleShot(0, [&] {
            CCountdownDialog* d = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<CCountdownDialog*>(w);
                if (dialog && dialog->isVisible()) d = dialog;
            }
            if (d == nullptr) return;
            seen = true;
            for (QWidget* w : d->findChildren<QWidget*>()) {
                // A message wider than the window is clipped, as the callers laid it out.
                if (!w->isVisibleTo(d) || w == d->MessageLabel()) continue;
                EXPECT_TRUE(d->rect().contains(w->geometry()))
                    << c.what << ": " << w->objectName().toStdString();
            }
            EXPECT_EQ(d->YesButton()->isVisibleTo(d), c.keys) << c.what;
            EXPECT_EQ(d->NoButton()->isVisibleTo(d), c.keys) << c.what;
            EXPECT_EQ(d->ProgressBar()->isVisibleTo(d), c.bar) << c.what;
            // This is the child that holds the focus within the window, given even while the
            // window is not active, so the check does not depend on activation.
            const QWidget* focus = d->focusWidget();
            EXPECT_TRUE(!focus || focus == d || focus->isVisibleTo(d)) << c.what;
            // Closes the dialog directly, which also works where the buttons are inactive, so no
            // case has to wait for its count.
            d->done(CCountdownDialog::kYes);
        });
        QtCountdownQuestion question;
        EXPECT_EQ(question.Run(c.request), kCountdownYes) << c.what;
        EXPECT_TRUE(seen) << c.what;
    }
}

TEST(QtCountdownQuestionTest, AsksWithTheRequestOverItsParent) {
    QWidget parent;
    parent.setGeometry(50, 60, 640, 480);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    CountdownRequest request;  // as the clock test asks
    request.width = 350;
    request.height = 120;
    request.buttonsActive = false;
    request.title = "Test New Clock Frequency";
    request.ticks = 50;
    request.message = "Testing New Clock Frequency.\nPlease wait...";
    request.timeoutAction = CountdownRequest::kYes;
    request.progressRect = {14, 60, 334, 80};
    // Request rectangles are left, top, right and bottom, unlike the dialog's SetMessageRect,
    // which takes a width and a height. So 20 to 320 and 14 to 54 become a label of 300 x 40.
    request.messageRect = {20, 14, 320, 54};

    QtCountdownQuestion question;
    question.SetParent(&parent);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        CCountdownDialog* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* c = qobject_cast<CCountdownDialog*>(w); c && c->isVisible()) d = c;
        }
        if (d == nullptr) return;
        seen = true;
        EXPECT_EQ(d->parentWidget(), &parent);
        EXPECT_EQ(d->windowTitle(), QString("Test New Clock Frequency"));
        EXPECT_EQ(d->MessageLabel()->text(),
                  QString("Testing New Clock Frequency.\nPlease wait..."));
        EXPECT_EQ(d->MessageLabel()->geometry(), QRect(20, 14, 300, 40));
        // The bar and the seconds left beside it share the requested place.
        const QRect bar = d->ProgressBar()->geometry();
        const QRect seconds = d->SecondsLabel()->geometry();
        EXPECT_EQ(bar.topLeft(), QPoint(14, 60));
        EXPECT_EQ(bar.height(), 20);
        EXPECT_EQ(seconds.top(), 60);
        EXPECT_EQ(seconds.height(), 20);
        // The progress rectangle runs from 14 to 334, 320 pixels wide, and QRect::right() names
        // the last pixel inside, 333. The bar takes the left part and the seconds end flush with
        // the right edge.
        EXPECT_EQ(seconds.right(), 14 + 320 - 1);
        EXPECT_LT(bar.right(), seconds.left());
        EXPECT_EQ(d->SecondsLabel()->text(), QString("5 s"));
        EXPECT_EQ(d->size(), QSize(350, 120));
        EXPECT_TRUE(d->ButtonsInert());
        EXPECT_EQ(d->TotalTicks(), 50);
        // Must have no effect while the buttons are inert. If it closed the dialog, TickTo would
        // stop at once and the answer would not be the timeout's Yes.
        d->reject();
        TickTo(*d, 50);
    });
    EXPECT_EQ(question.Run(request), kCountdownYes);
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kestrone
