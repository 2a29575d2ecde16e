/*
 * Runs the countdown dialog in its modal loop and checks how it ends, what it reports and how it
 * is laid out. A test sets the dialog up, then RunWith queues a callback that ticks, clicks or
 * sends keys while Run blocks; the result, Answer and TickCount are read once Run has returned.
 * The last test reaches the dialog through QtCountdownQuestion, which builds it from a
 * CountdownRequest, so it has to find the window among the top-level widgets.
 */
#include "adapter/countdown_dialog.h"

#include <functional>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "adapter/qt_countdown_question.h"

namespace kestrone {
namespace {

// Runs the dialog with `during` called once inside its modal loop; whatever `during` leaves
// open is ticked out, so a failing expectation never hangs the test.
int RunWith(CCountdownDialog& d, const std::function<void()>& during) {
    // Queued before Run blocks, the zero timer fires from the dialog's own event loop. Capturing
    // by reference works because Run returns before `during` goes out of scope.
    QTimer::singleShot(0, &d, [&] {
        during();
        // Some timeout actions do not close the dialog however long it counts, so the loop is
        // bounded and done(0) ends what is still open.
        for (int guard = 0; d.isVisible() && guard <= CCountdownDialog::kMaxTicks; ++guard) {
            d.Tick();
        }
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
    // The timeout action runs opposite to the answer: action 1 ends as No with answer 0, action 0
    // as Yes with answer 1.
    for (const Case c : {Case{1, CCountdownDialog::kNo, 0}, Case{0, CCountdownDialog::kYes, 1}}) {
        CCountdownDialog d;  // 150 ticks
        d.SetTimeoutAction(c.action);
        const int result = RunWith(d, [&] {
            // These ticks happen inside one event callback, so the dialog's timer gets no turn
            // between them and the count stands at exactly 149, one short of closing.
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
        // Six ticks against a total of three: the count goes on to 6 while the bar stays at its
        // maximum of 3, and only the button ends the dialog.
        for (int i = 0; i < 6; ++i) d.Tick();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.TickCount(), 6);
        EXPECT_EQ(d.ProgressBar()->value(), 3);
        d.NoButton()->click();
    });
    EXPECT_EQ(result, CCountdownDialog::kNo);
}

TEST(CountdownDialogTest, TheHundredMillisecondTimerEndsItUnattended) {
    CCountdownDialog d;
    d.SetTicks(3);
    // No tick is made by hand here: three timer periods, about 0.3 s, must close it, and with no
    // action set the answer is No.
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
            EXPECT_FALSE(d.isVisible()) << c.what;
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(d.Answer(), c.result == CCountdownDialog::kYes ? 1 : 0) << c.what;
        // An action that failed to close the dialog would be ticked out by RunWith and still
        // answer Yes; a count below the total rules that out.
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
        // Only now may it close. The Yes comes from the timeout, as No was clicked first and
        // ignored.
        TickTo(d, 50);
    });
    EXPECT_EQ(result, CCountdownDialog::kYes);
    EXPECT_EQ(d.TickCount(), 50);
}

TEST(CountdownDialogTest, TemplateButtonsInDialogUnitsOfTheTemplateFont) {
    // Liberation Serif at a 13-pixel em: base units of 7 x 15 pixels.
    EXPECT_EQ(QFontInfo(CountdownDialogFont()).family(), QString("Liberation Serif"));
    EXPECT_EQ(CCountdownDialog::DialogBaseUnits(), QSize(7, 15));
    CCountdownDialog d;
    EXPECT_EQ(d.YesButton()->text(), QString("&Yes"));
    EXPECT_EQ(d.NoButton()->text(), QString("&No"));
    EXPECT_TRUE(d.YesButton()->isDefault());
    EXPECT_FALSE(d.NoButton()->isDefault());
    // 39, 70, 50 x 14 and 110, 70, 50 x 14 dialog units; each edge rounded on its own.
    EXPECT_EQ(d.YesButton()->geometry(), QRect(68, 131, 88, 27));
    // Both are 50 units wide yet differ by a pixel. Yes runs from 39 * 7 / 4 = 68.25 to 89 * 7 / 4
    // = 155.75, so 68 to 156; No runs from 192.5 to 280, so 193 to 280. Down, 131.25 to 157.5
    // gives 131 to 158.
    EXPECT_EQ(d.NoButton()->geometry(), QRect(193, 131, 87, 27));
}

TEST(CountdownDialogTest, CentredOverTheParentEvenWhenLarger) {
    QWidget parent;
    parent.setGeometry(100, 100, 200, 150);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const QRect over = parent.frameGeometry();

    CCountdownDialog d(&parent);
    d.SetSize(351, 200);
    RunWith(d, [&] {
        EXPECT_EQ(d.size(), QSize(351, 200));
        // Division toward zero: (200 - 351) / 2 = -75.
        const QPoint expected(over.left() + (over.width() - 351) / 2,
                              over.top() + (over.height() - 200) / 2);
        // The odd width tells the roundings apart: -151 / 2 is -75 here, while rounding down would
        // give -76.
        EXPECT_EQ(d.pos(), expected);
        EXPECT_LT(d.pos().x(), over.left());
        EXPECT_LT(d.pos().y(), over.top());
    });
}

TEST(CountdownDialogTest, AMessageWiderThanTheWindowIsClippedNotRewrapped) {
    CCountdownDialog d;
    d.SetSize(200, 120);
    d.SetMessageRect(20, 20, 360, 60);
    d.SetMessage("Your desktop has been reconfigured and this runs on");
    RunWith(d, [&] {
        const QFontMetrics fm(d.MessageLabel()->font());
        // Both bounds are needed: the text must overrun the 200-pixel window but fit the 360-pixel
        // label, or the picture would prove nothing about clipping.
        ASSERT_GT(fm.horizontalAdvance(d.MessageLabel()->text()), 200);
        ASSERT_LT(fm.horizontalAdvance(d.MessageLabel()->text()), 360);
        EXPECT_EQ(d.MessageLabel()->geometry(), QRect(20, 20, 360, 60));
        const QImage img = d.grab().toImage();
        ASSERT_EQ(img.width(), 200);
        // Ink runs to the window's edge, on the first line only.
        const QColor face = d.palette().color(QPalette::Window);
        QRect ink;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Only pixels clearly darker than the window face count, and only inside the
                // message rectangle, so other controls add no ink.
                if (c.lightness() < face.lightness() - 60 &&
                    QRect(20, 20, 360, 60).contains(x, y)) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        // The last column is 199; the few pixels of slack allow for a gap between letters at the
        // edge.
        EXPECT_GE(ink.right(), 195);
        EXPECT_LT(ink.bottom(), 20 + fm.height());
    });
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
    // Request rectangles are left, top, right, bottom, while QRect takes a size: {14, 60, 334, 80}
    // becomes 320 x 20 at 14, 60.
    request.progressRect = {14, 60, 334, 80};
    request.messageRect = {20, 14, 320, 54};

    QtCountdownQuestion question;
    question.SetParent(&parent);
    bool seen = false;
    // Run creates the dialog itself, so the callback must search for it; `seen` keeps the test
    // from passing when none was found.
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
        EXPECT_EQ(d->ProgressBar()->geometry(), QRect(14, 60, 320, 20));
        EXPECT_EQ(d->size(), QSize(350, 120));
        EXPECT_TRUE(d->ButtonsInert());
        EXPECT_EQ(d->TotalTicks(), 50);
        // With inert buttons the reject must do nothing, leaving the 50th tick to give the Yes.
        d->reject();
        TickTo(*d, 50);
    });
    EXPECT_EQ(question.Run(request), kCountdownYes);
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kestrone
