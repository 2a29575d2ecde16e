// The overclocking page driven through its controls on the simulated card (defaults 250 MHz
// core, 400 MHz memory; no separate 3D clocks).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSlider>
#include <QTest>

#include "config/profile_file.h"
#include "controls/control_id.h"
#include "controls/skin_button.h"
#include "controls/transparent_controls.h"
#include "page_question.h"
#include "pages/overclock_page.h"
#include "window/kestrone_view.h"

namespace kestrone {
namespace {

using P = COverclockPage;

struct OverclockRig {
    // `driver`: keys of machine.ini's [Driver] the card is played with.
    explicit OverclockRig(const std::string& answer = "Timeout",
                          const std::vector<std::pair<const char*, const char*>>& driver = {}) {
        for (const auto& [key, value] : driver)
            CProfileFile(w.machine.program.sim() + "/machine.ini", w.machine.ports().files)
                .WriteString("Driver", key, value);
        if (!driver.empty()) w.machine.ReloadDriver();
        asked = test::AnswerQuestions(w, answer);
        started = w.StartWindow();
        if (started) Open();
    }
    void Open() {
        View()->OnSkinCommand(skin_cmd::kClockItem);
        View()->FinishSlide();
        page = qobject_cast<COverclockPage*>(View()->Page(page::kOverclock));
    }
    CKestroneView* View() const { return w.frame->View(); }
    QSlider* Slider(int id) const { return FindControl<QSlider>(page, id); }
    QAbstractButton* Button(int id) const { return FindControl<QAbstractButton>(page, id); }
    QString Label(int id) const { return FindControl<CTransparentStatic>(page, id)->Text(); }
    void Click(int id) {
        Button(id)->click();
        View()->FinishSlide();
    }
    // Moves a slider as the user does, by keys: Up goes toward the top, the higher clock.
    void Press(int sliderId, Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) QTest::keyClick(Slider(sliderId), key);
    }
    std::pair<int, int> Current() const {
        uint16_t core = 0, mem = 0;
        w.doc->m_Adapter.GetCurrentClocks(core, mem);
        return {core, mem};
    }
    std::pair<int, int> Applied() const {
        CProfileFile f(w.machine.program.sim() + "/applied-clocks.ini", w.machine.ports().files);
        return {f.ReadInt("Clocks", "Core", 0), f.ReadInt("Clocks", "Memory", 0)};
    }
    bool Pending() const {
        return Button(P::kApply)->isEnabled() && !Button(1)->isEnabled() &&
               !Button(P::kLoadOnStartup)->isEnabled();
    }
    bool Settled() const {
        return !Button(P::kApply)->isEnabled() && Button(1)->isEnabled() &&
               Button(P::kLoadOnStartup)->isEnabled();
    }

    test::WindowMachine w;
    test::AskedQuestions* asked = nullptr;
    bool started = false;
    COverclockPage* page = nullptr;
};

TEST(OverclockPage, FillShowsTheClocksOnUprightSlidersWithinTheCardsRange) {
    OverclockRig r;
    ASSERT_TRUE(r.started);
    ASSERT_NE(r.page, nullptr);
    EXPECT_FALSE(r.page->isHidden());
    EXPECT_EQ(r.Slider(P::kCoreSlider)->minimum(), 175);
    EXPECT_EQ(r.Slider(P::kCoreSlider)->maximum(), 325);
    EXPECT_EQ(r.Slider(P::kMemSlider)->minimum(), 280);
    EXPECT_EQ(r.Slider(P::kMemSlider)->maximum(), 520);
    EXPECT_EQ(r.Slider(P::kCoreSlider)->tickInterval(), 10);
    EXPECT_EQ(r.Label(P::kCoreLabel), "250");
    EXPECT_EQ(r.Label(P::kMemLabel), "400");
    EXPECT_FALSE(FindControlWidget(r.page, P::k3DCore)->isVisibleTo(r.page));
    EXPECT_FALSE(FindControlWidget(r.page, P::k3DMem)->isVisibleTo(r.page));
    EXPECT_TRUE(r.Settled());

    // Tuned clocks off the middle of the range show the mirroring: 300 sits at 175 + 325 - 300.
    r.w.doc->m_Adapter.SetClocks(300, 300, false);
    r.Open();
    EXPECT_EQ(r.Slider(P::kCoreSlider)->value(), 200);
    EXPECT_EQ(r.Slider(P::kMemSlider)->value(), 500);
    EXPECT_EQ(r.Label(P::kCoreLabel), "300");
    EXPECT_EQ(r.Label(P::kMemLabel), "300");
}

TEST(OverclockPage, MovingASliderIsPendingUntilApplyDefaultOrCancel) {
    OverclockRig r;
    ASSERT_TRUE(r.started);
    const auto applied = r.Applied();

    r.Press(P::kCoreSlider, Qt::Key_Home);  // the top: the highest clock
    EXPECT_EQ(r.Label(P::kCoreLabel), "325");
    r.Press(P::kMemSlider, Qt::Key_Down, 3);
    EXPECT_EQ(r.Label(P::kMemLabel), "397");
    EXPECT_TRUE(r.Pending());
    // Enter is OK, and OK is off while a change waits.
    QTest::keyClick(r.Slider(P::kMemSlider), Qt::Key_Return);
    EXPECT_FALSE(r.page->isHidden());

    r.Click(2);
    EXPECT_TRUE(r.Settled());
    EXPECT_TRUE(r.page->isHidden());
    EXPECT_EQ(r.Current(), std::make_pair(250, 400));
    EXPECT_EQ(r.Applied(), applied);
    EXPECT_TRUE(r.asked->titles.empty());

    // Left pending and closed by another command: the next showing starts from the clocks.
    r.Open();
    r.Press(P::kCoreSlider, Qt::Key_Up);
    r.View()->OnSkinCommand(skin_cmd::kNormalSetting);
    r.Open();
    EXPECT_TRUE(r.Settled());
    EXPECT_EQ(r.Label(P::kCoreLabel), "250");
}

TEST(OverclockPage, ApplyAndDefaultRunTheTestOnlyForAChange) {
    OverclockRig r;
    ASSERT_TRUE(r.started);
    struct Step {
        const char* what;
        std::function<void(OverclockRig&)> act;
        std::pair<int, int> clocks;
        size_t questions;  // asked so far
    };
    const Step steps[] = {
        {"Apply unchanged", [](OverclockRig& r) { r.Click(P::kApply); }, {250, 400}, 0},
        {"Apply moved",
         [](OverclockRig& r) {
             r.Press(P::kCoreSlider, Qt::Key_Up, 20);
             r.Press(P::kMemSlider, Qt::Key_PageUp);  // one page: ten steps
             r.Click(P::kApply);
         },
         {270, 410},
         1},
        {"Default after tuning", [](OverclockRig& r) { r.Click(P::kDefault); }, {250, 400}, 2},
        {"Default at the defaults", [](OverclockRig& r) { r.Click(P::kDefault); }, {250, 400}, 2},
    };
    for (const Step& s : steps) {
        s.act(r);
        EXPECT_EQ(r.Current(), s.clocks) << s.what;
        EXPECT_EQ(r.Applied(), s.clocks) << s.what;
        EXPECT_EQ(r.asked->titles.size(), s.questions) << s.what;
        EXPECT_EQ(r.Label(P::kCoreLabel), QString::number(s.clocks.first)) << s.what;
        EXPECT_EQ(r.Label(P::kMemLabel), QString::number(s.clocks.second)) << s.what;
        EXPECT_TRUE(r.Settled()) << s.what;
        // The page stays open behind doors that closed and opened again.
        EXPECT_FALSE(r.page->isHidden()) << s.what;
        EXPECT_TRUE(r.View()->DoorsOpen()) << s.what;
    }
    EXPECT_EQ(r.asked->titles.front(), "Test New Clock Frequency");
}

TEST(OverclockPage, ATestThatCannotBeShownGoesBackToTheOldClocks) {
    OverclockRig r("Fail");
    ASSERT_TRUE(r.started);
    r.Press(P::kCoreSlider, Qt::Key_Up, 5);
    r.Click(P::kApply);
    EXPECT_EQ(r.asked->titles.size(), 1u);
    EXPECT_EQ(r.Current(), std::make_pair(250, 400));
    EXPECT_EQ(r.Applied(), std::make_pair(250, 400));
}

// A card that runs no faster than 270/410 MHz: the page, the readouts and the card agree on
// what it runs, one message says it did not take the clocks asked, and no test is offered.
TEST(OverclockPage, ClocksTheCardDidNotTakeAreShownAsItRunsThem) {
    OverclockRig r("Timeout", {{"MaxCore", "270"}, {"MaxMemory", "410"}});
    ASSERT_TRUE(r.started);
    r.Press(P::kCoreSlider, Qt::Key_Up, 40);
    r.Press(P::kMemSlider, Qt::Key_PageUp, 2);
    r.Click(P::kApply);
    EXPECT_TRUE(r.asked->titles.empty());
    EXPECT_EQ(r.Current(), std::make_pair(270, 410));
    EXPECT_EQ(r.Applied(), std::make_pair(270, 410));
    EXPECT_EQ(r.Label(P::kCoreLabel), "270");
    EXPECT_EQ(r.Label(P::kMemLabel), "410");
    EXPECT_EQ(P::SliderClock(r.Slider(P::kCoreSlider)), 270);
    EXPECT_EQ(P::SliderClock(r.Slider(P::kMemSlider)), 410);
    EXPECT_TRUE(r.Settled());
    ASSERT_EQ(r.w.machine.messages.shown.size(), 1u);
    EXPECT_EQ(r.w.machine.messages.shown[0].text,
              "The card runs at 270/410 MHz: it did not take 290/420 MHz.");
    r.w.machine.clock.Advance(1000);
    r.View()->OnUpdateTimer(1);
    EXPECT_EQ(r.View()->Readout(ReadoutGroup::kOther, 1)->Button()->text(), "270\nMHz");
    EXPECT_EQ(r.View()->Readout(ReadoutGroup::kOther, 2)->Button()->text(), "410\nMHz");

    // Clocks it takes say nothing more.
    r.Press(P::kCoreSlider, Qt::Key_Down, 10);
    r.Click(P::kApply);
    EXPECT_EQ(r.Current(), std::make_pair(260, 410));
    EXPECT_EQ(r.asked->titles.size(), 1u);
    EXPECT_EQ(r.w.machine.messages.shown.size(), 1u);
}

TEST(OverclockPage, LoadOnStartupFollowsTheBoxAndCancelRestoresWhatWasHandedOver) {
    OverclockRig r;
    ASSERT_TRUE(r.started);
    CVgaAdapter& adapter = r.w.doc->m_Adapter;
    auto* box = r.Button(P::kLoadOnStartup);
    ASSERT_FALSE(adapter.IsLoadOnStartup());

    // Tick, OK: handed over as on.
    box->click();
    r.Click(1);
    EXPECT_TRUE(adapter.IsLoadOnStartup());

    // Reopen: the box shows it; untick and cancel: still on, box ticked again.
    r.Open();
    EXPECT_TRUE(box->isChecked());
    box->click();
    r.Click(2);
    EXPECT_TRUE(adapter.IsLoadOnStartup());
    EXPECT_TRUE(box->isChecked());

    // Apply hands over "off"; ticking afterwards and cancelling goes back to that, not to the
    // "on" the page opened with.
    r.Open();
    r.Press(P::kCoreSlider, Qt::Key_Up, 2);
    r.Click(P::kApply);
    EXPECT_FALSE(adapter.IsLoadOnStartup());
    EXPECT_FALSE(box->isChecked());
    box->click();
    r.Click(2);
    EXPECT_FALSE(adapter.IsLoadOnStartup());
    EXPECT_FALSE(box->isChecked());

    // Ticking and OK after the apply loads the new clocks at start.
    r.Open();
    box->click();
    r.Click(1);
    EXPECT_TRUE(adapter.IsLoadOnStartup());
    EXPECT_EQ(r.Current(), std::make_pair(252, 400));
}

}  // namespace
}  // namespace kestrone
