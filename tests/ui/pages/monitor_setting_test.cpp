// The Monitor Setting page driven through its lists on the simulated desktop (1024x768, 32
// bits, 75 Hz; six screen areas, 8/16/32 bits, 60 to 85 Hz).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "controls/control_id.h"
#include "dialogs/countdown_dialog.h"
#include "dialogs/qt_countdown_question.h"
#include "pages/monitor_setting_page.h"
#include "page_question.h"
#include "sim/driver/sim_display.h"
#include "window/kestrone_view.h"

namespace kestrone {
namespace {

using P = CMonitorSettingPage;

// Starts the window on the simulated machine with one fixed answer for the questions it asks,
// opens the page, and reads or changes its lists by control id. The answer is set before the
// window starts. When the start fails `page` stays null, so a test must check `started` before it
// uses the helpers.
struct MonitorRig {
    explicit MonitorRig(const std::string& answer = "Timeout") {
        asked = test::AnswerQuestions(w, answer);
        started = w.StartWindow();
        if (started) Open();
    }
    // Can be called again once the page has closed; the tests do so to see which mode the lists
    // select on the next showing.
    void Open() {
        View()->OnSkinCommand(skin_cmd::kMonitorSetting);
        View()->FinishSlide();
        page = View()->Page(page::kMonitorSetting);
    }
    CKestroneView* View() const { return w.frame->View(); }
    QComboBox* List(int id) const { return FindControl<QComboBox>(page, id); }
    QStringList Items(int id) const {
        QStringList out;
        for (int i = 0; i < List(id)->count(); ++i) out << List(id)->itemText(i);
        return out;
    }
    QString Selected(int id) const { return List(id)->currentText(); }
    // Picks as the user does, by keys on the closed list.
    void Pick(int id, Qt::Key key) { QTest::keyClick(List(id), key); }
    // The cast is unchecked: it relies on the machine's display being a SimDisplay.
    SimDisplay& Display() const {
        return *static_cast<SimDisplay*>(w.machine.machine->display.get());
    }

    test::WindowMachine w;
    test::AskedQuestions* asked = nullptr;
    bool started = false;
    CSidePage* page = nullptr;
};

// The two entries without a number come first, so "75Hz" is at index 5 and End lands on "85Hz" at
// index 6. The same list is expected at 1024x768 in 32 bits and at 640x480 in 256 colours.
const QStringList kRates = {"Adapter Default", "Optimal", "60Hz", "70Hz", "72Hz", "75Hz", "85Hz"};

TEST(MonitorSettingPage, ListsOpenOnTheModeInForceAndFollowEachOther) {
    MonitorRig r;
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(qobject_cast<CMonitorSettingPage*>(r.page));
    EXPECT_EQ(r.Items(P::kResolution), QStringList({"640x480", "800x600", "1024x768", "1152x864",
                                                    "1280x1024", "1600x1200"}));
    EXPECT_EQ(r.Selected(P::kResolution), "1024x768");
    EXPECT_EQ(r.Items(P::kColour),
              QStringList({"256 Colors", "High Color(16 bit)", "True Color(32 bit)"}));
    EXPECT_EQ(r.Selected(P::kColour), "True Color(32 bit)");
    EXPECT_EQ(r.Items(P::kRefresh), kRates);
    EXPECT_EQ(r.Selected(P::kRefresh), "75Hz");

    // Another screen area refills the colours and rates and keeps their positions.
    r.Pick(P::kResolution, Qt::Key_Home);
    EXPECT_EQ(r.Selected(P::kResolution), "640x480");
    EXPECT_EQ(r.Selected(P::kColour), "True Color(32 bit)");
    EXPECT_EQ(r.Selected(P::kRefresh), "75Hz");
    // Home takes the colours from index 2 to index 0; the rates must come out the same.
    r.Pick(P::kColour, Qt::Key_Home);
    EXPECT_EQ(r.Selected(P::kColour), "256 Colors");
    EXPECT_EQ(r.Items(P::kRefresh), kRates);
    r.Pick(P::kRefresh, Qt::Key_End);
    EXPECT_EQ(r.Selected(P::kRefresh), "85Hz");

    // Cancel changes nothing, and the next showing selects the mode in force again.
    FindControl<QAbstractButton>(r.page, 2)->click();
    EXPECT_TRUE(r.page->isHidden());
    // The picks above edited only the lists: the display has seen no mode change and no question
    // was asked.
    EXPECT_EQ(r.Display().changeCount(), 0);
    EXPECT_TRUE(r.asked->titles.empty());
    r.Open();
    EXPECT_EQ(r.Selected(P::kResolution), "1024x768");
    EXPECT_EQ(r.Selected(P::kColour), "True Color(32 bit)");
    EXPECT_EQ(r.Selected(P::kRefresh), "75Hz");
}

// Each answer runs the same picks. "Yes" leaves the new mode after one change; "No" and "Timeout"
// need a second change, which puts 1024x768, 32 bits, 75 Hz back.
TEST(MonitorSettingPage, OkChangesTheModeAndKeepsItOnlyWhenConfirmed) {
    struct Case {
        const char* answer;
        bool kept;
    };
    // A new rig for each answer starts again from the mode in force at start and a change count of
    // 0.
    for (const Case c : {Case{"Yes", true}, Case{"No", false}, Case{"Timeout", false}}) {
        MonitorRig r(c.answer);
        ASSERT_TRUE(r.started) << c.answer;
        // The screen area goes first because picking it refills the other two lists. Down moves it
        // from index 2 to 3, then Up moves the colours from index 2 to 1.
        r.Pick(P::kResolution, Qt::Key_Down);  // 1152x864
        r.Pick(P::kColour, Qt::Key_Up);        // 16 bits
        r.Pick(P::kRefresh, Qt::Key_End);      // 85 Hz
        // Drops the waits recorded while the window started and the page opened, so that front()
        // below is the first wait OK causes.
        r.w.machine.clock.sleeps.clear();
        FindControl<QAbstractButton>(r.page, 1)->click();
        r.View()->FinishSlide();

        EXPECT_TRUE(r.page->isHidden()) << c.answer;
        EXPECT_FALSE(r.View()->DoorsOpen()) << c.answer;
        ASSERT_EQ(r.asked->titles, std::vector<std::string>{"Verify Dialog"}) << c.answer;
        ASSERT_FALSE(r.w.machine.clock.sleeps.empty());
        EXPECT_EQ(r.w.machine.clock.sleeps.front(), 200u) << c.answer;
        const DisplayModeRecord& now = r.Display().current();
        EXPECT_EQ(r.Display().changeCount(), c.kept ? 1 : 2) << c.answer;
        EXPECT_EQ(now.dmPelsWidth, c.kept ? 1152u : 1024u) << c.answer;
        EXPECT_EQ(now.dmBitsPerPel, c.kept ? 16u : 32u) << c.answer;
        EXPECT_EQ(now.dmDisplayFrequency, c.kept ? 85u : 75u) << c.answer;

        // The next showing opens on whatever is in force now.
        r.Open();
        EXPECT_EQ(r.Selected(P::kResolution), c.kept ? "1152x864" : "1024x768") << c.answer;
        EXPECT_EQ(r.Selected(P::kRefresh), c.kept ? "85Hz" : "75Hz") << c.answer;
    }
}

// OK does not skip a mode equal to the current one: the display is still set once and the question
// still asked, though the width stays 1024.
TEST(MonitorSettingPage, OkOnTheModeInForceStillAsks) {
    MonitorRig r("Yes");
    ASSERT_TRUE(r.started);
    FindControl<QAbstractButton>(r.page, 1)->click();
    EXPECT_EQ(r.asked->titles.size(), 1u);
    EXPECT_EQ(r.Display().changeCount(), 1);
    EXPECT_EQ(r.Display().current().dmPelsWidth, 1024u);
}

// Uses the Qt dialog in place of the prepared answers, so the rig is not used here. The question
// must be installed before the window starts, and gets the frame as its parent only once that
// exists.
TEST(MonitorSettingPage, TheWindowsQuestionIsShownOverTheWindowAndAnswered) {
    test::WindowMachine w;
    QtCountdownQuestion question;
    w.machine.machine->question.reset();
    w.machine.question = &question;
    w.machine.Reinstall();
    ASSERT_TRUE(w.StartWindow());
    question.SetParent(w.frame.get());
    CKestroneView* v = w.frame->View();
    v->OnSkinCommand(skin_cmd::kMonitorSetting);
    v->FinishSlide();
    QTest::keyClick(FindControl<QComboBox>(v->Page(page::kMonitorSetting), P::kResolution),
                    Qt::Key_Up);  // 800x600

    // Answered in advance: Yes as soon as the question is up (unanswered it would say No).
    QString title;
    // The click on OK returns only after the question has been answered, so the answer has to come
    // from a timer that fires while the dialog is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CCountdownDialog*>(QApplication::activeModalWidget());
        // Ticks that come before the dialog is up find no countdown dialog and do nothing; the
        // next one tries again 10 ms later.
        if (!dialog) return;
        title = dialog->windowTitle();
        // text() includes the mnemonic's ampersand, so the comparison needs it too.
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "&Yes") b->click();
    });
    answer.start(10);
    FindControl<QAbstractButton>(v->Page(page::kMonitorSetting), 1)->click();
    answer.stop();
    question.SetParent(nullptr);

    EXPECT_EQ(title, "Verify Dialog");
    const auto* display = static_cast<SimDisplay*>(w.machine.machine->display.get());
    // One change means that "Yes" reached the page: a refused mode would have been changed back,
    // giving 2.
    EXPECT_EQ(display->changeCount(), 1);
    EXPECT_EQ(display->current().dmPelsWidth, 800u);
}

}  // namespace
}  // namespace kestrone
