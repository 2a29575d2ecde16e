// The smart fan page driven through its controls on the whole simulated machine: the card fan's
// thresholds and switch in the monitor, the duty register of the chip and the settings tree.
#include <gtest/gtest.h>

#include "controls/ruler_slider.h"
#include "monitor_page_fixture.h"
#include "pages/smart_fan_page.h"
#include "support_qt/widget_test_util.h"

namespace kestrone {
namespace {

using SmartFanPage = test::MonitorPages;
namespace reg = simchip::reg;

TEST_F(SmartFanPage, EveryFanCommandEditsTheCardFan) {
    auto* page = static_cast<CSmartFanPage*>(View()->Page(page::kSmartFan));
    EXPECT_EQ(page->Item(), nullptr);
    for (int command : {5100, 5101, 5102, 5118}) {
        EXPECT_EQ(Open(command), page) << command;
        EXPECT_EQ(page->Item(), &Monitor().FAN[0]) << command;
    }
}

TEST_F(SmartFanPage, ShowsTheThresholdsOnTheTemperatureRuler) {
    struct Case {
        double hiTemp, loTemp, hiBound;
        bool smart;
        int high, low, max;
        const char* highText;
        const char* lowText;
    };
    const Case cases[] = {
        {60, 45, 127, true, 60, 45, 127, "60 C/ 140 F", "45 C/ 113 F"},  // the factory setting
        {60, 40, 127, false, 60, 40, 127, "60 C/ 140 F", "40 C/ 104 F"},
        // Fahrenheit from the stored double: 60.9 C is 141.6 F.
        {60.9, 40, 127, true, 60, 40, 127, "60 C/ 141 F", "40 C/ 104 F"},
        // The range is the temperature sensor's; a threshold above it puts the thumb at the top.
        {130, 40, 100, true, 100, 40, 100, "130 C/ 266 F", "40 C/ 104 F"},
    };
    for (const Case& c : cases) {
        FanItem& fan = Monitor().FAN[0];
        fan.HiTemp = c.hiTemp;
        fan.LoTemp = c.loTemp;
        fan.SmartFAN = c.smart;
        Monitor().Temp[0].HiBound = c.hiBound;
        CSidePage* page = Open(skin_cmd::kFanItem);
        auto* ruler = FindControl<CRulerSlider>(page, 1053);
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ruler->Model().Min(), 0) << c.highText;
        EXPECT_EQ(ruler->Model().Max(), c.max) << c.highText;
        EXPECT_EQ(ruler->GetHigh(), c.high) << c.highText;
        EXPECT_EQ(ruler->GetLow(), c.low) << c.highText;
        EXPECT_EQ(Label(page, 1054), c.highText);
        EXPECT_EQ(Label(page, 1055), c.lowText);
        EXPECT_EQ(Ticked(page, 1042), c.smart) << c.highText;
    }
}

TEST_F(SmartFanPage, OkTakesTheRulerAndTheSwitch) {
    FanItem& fan = Monitor().FAN[0];
    Chip().Poke(reg::kDuty, 0x70);
    CSidePage* page = Open(skin_cmd::kFanSetting);
    auto* ruler = FindControl<CRulerSlider>(page, 1053);
    const int x = ruler->width() / 2;
    test::Press(ruler, QPoint(x, ruler->Model().HighPos()));
    test::Move(ruler, QPoint(x, 0), Qt::LeftButton);
    test::Release(ruler, QPoint(x, 0));
    EXPECT_EQ(Label(page, 1054), "127 C/ 260 F");
    EXPECT_EQ(Label(page, 1055), "45 C/ 113 F");
    // Ticking the box applies nothing by itself.
    SetTicked(page, 1042, false);
    EXPECT_TRUE(fan.SmartFAN);
    EXPECT_EQ(Chip().Peek(reg::kDuty), 0x70);

    Click(page, 1);
    EXPECT_TRUE(page->isHidden());
    EXPECT_FALSE(View()->DoorsOpen());
    EXPECT_EQ(fan.HiTemp, 127);
    EXPECT_EQ(fan.LoTemp, 45);
    EXPECT_FALSE(fan.SmartFAN);
    EXPECT_EQ(Chip().Peek(reg::kDuty), 0xFF);  // off: full speed at once
    EXPECT_EQ(fan.FanLevel, 2.0);

    EndProgram();
    EXPECT_EQ(StoredDword("FAN1", "HiTemp"), 127u);
    EXPECT_EQ(StoredDword("FAN1", "LoTemp"), 45u);
    EXPECT_EQ(StoredFlag("FAN1", "SmartFAN"), 0);
}

TEST_F(SmartFanPage, OkStoresTheRulerNotTheLabel) {
    FanItem& fan = Monitor().FAN[0];
    fan.HiTemp = 130;  // above the 0..127 range: the ruler holds 127
    fan.LoTemp = 40.7;
    Click(Open(skin_cmd::kFanItem), 1);
    EXPECT_EQ(fan.HiTemp, 127);
    EXPECT_EQ(fan.LoTemp, 40);
    EXPECT_TRUE(fan.SmartFAN);
}

TEST_F(SmartFanPage, CancelWritesNothingAndSetDefaultRestoresTheFactoryThresholds) {
    FanItem& fan = Monitor().FAN[0];
    CSidePage* page = Open(skin_cmd::kFanItem);
    SetTicked(page, 1042, false);
    Click(page, 2);
    EXPECT_TRUE(page->isHidden());
    EXPECT_FALSE(View()->DoorsOpen());
    EXPECT_TRUE(fan.SmartFAN);
    EXPECT_EQ(fan.HiTemp, 60);

    fan.HiTemp = 80;
    fan.LoTemp = 30;
    fan.SmartFAN = false;
    page = Open(skin_cmd::kFanItem + 1);
    Click(page, 1062);
    EXPECT_TRUE(page->isHidden());
    EXPECT_FALSE(View()->DoorsOpen());
    EXPECT_EQ(fan.HiTemp, 60);
    EXPECT_EQ(fan.LoTemp, 45);
    EXPECT_TRUE(fan.SmartFAN);  // on again: the card fan is enabled

    page = Open(skin_cmd::kFanItem + 1);  // reopened with the defaults
    EXPECT_EQ(Label(page, 1054), "60 C/ 140 F");
    EXPECT_EQ(Label(page, 1055), "45 C/ 113 F");
    EXPECT_TRUE(Ticked(page, 1042));
}

}  // namespace
}  // namespace kestrone
