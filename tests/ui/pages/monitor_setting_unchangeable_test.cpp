// The Monitor Setting page on a display that takes no mode change (a Wayland session, an X
// server without XRandR): it says why and offers nothing that would pretend to change it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>

#include "controls/control_id.h"
#include "controls/transparent_controls.h"
#include "page_question.h"
#include "pages/monitor_setting_page.h"
#include "sim/driver/sim_display.h"
#include "window/kestrone_view.h"

namespace kestrone {
namespace {

using P = CMonitorSettingPage;

const char kWhy[] =
    "This is a Wayland session: only the desktop's own display settings can change the screen "
    "resolution and refresh rate.";

// The simulated display, but one that says it takes no change, as the real machine's does.
class UnchangeableDisplay final : public IDisplay {
public:
    explicit UnchangeableDisplay(std::unique_ptr<IDisplay> inner) : inner_(std::move(inner)) {}
    bool EnumDisplaySettings(uint32_t index, DisplayModeRecord* mode) override {
        return inner_->EnumDisplaySettings(index, mode);
    }
    ScreenCaps GetScreenCaps() override { return inner_->GetScreenCaps(); }
    long ChangeDisplaySettings(const DisplayModeRecord& mode, uint32_t flags) override {
        return inner_->ChangeDisplaySettings(mode, flags);
    }
    std::string WhyModesCannotChange() override { return kWhy; }
    SimDisplay& Sim() { return *static_cast<SimDisplay*>(inner_.get()); }

private:
    std::unique_ptr<IDisplay> inner_;
};

TEST(MonitorSettingPage, SaysWhyTheModeCannotChangeAndOffersOnlyCancel) {
    test::WindowMachine w;
    auto* display = new UnchangeableDisplay(std::move(w.machine.machine->display));
    w.machine.machine->display.reset(display);
    w.machine.Reinstall();
    test::AskedQuestions* asked = test::AnswerQuestions(w, "Yes");
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* view = w.frame->View();
    view->OnSkinCommand(skin_cmd::kMonitorSetting);
    view->FinishSlide();
    CSidePage* page = view->Page(page::kMonitorSetting);
    ASSERT_TRUE(page);

    EXPECT_EQ(FindControl<CTransparentStatic>(page, P::kNote)->Text(), QString(kWhy));
    // The mode in force is still shown.
    for (int id : {P::kResolution, P::kColour, P::kRefresh}) {
        QComboBox* list = FindControl<QComboBox>(page, id);
        EXPECT_FALSE(list->isEnabled()) << id;
        EXPECT_GE(list->currentIndex(), 0) << id;
    }
    EXPECT_EQ(FindControl<QComboBox>(page, P::kResolution)->currentText(), "1024x768");
    EXPECT_FALSE(FindControl<QAbstractButton>(page, 1)->isEnabled());
    ASSERT_TRUE(FindControl<QAbstractButton>(page, 2)->isEnabled());

    // Enter does nothing, as for any disabled OK; Cancel closes the page, with no change or
    // question.
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_FALSE(page->isHidden());
    FindControl<QAbstractButton>(page, 2)->click();
    view->FinishSlide();
    EXPECT_TRUE(page->isHidden());
    EXPECT_TRUE(asked->titles.empty());
    EXPECT_EQ(display->Sim().changeCount(), 0);
}

}  // namespace
}  // namespace kestrone
