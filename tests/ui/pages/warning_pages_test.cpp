// The temperature, voltage and fan setting pages driven through their controls on the whole
// simulated machine: what reaches the monitor's items, the chip's limit registers and, once the
// program has ended, the settings tree.
#include <gtest/gtest.h>

#include <QTest>

#include "controls/ruler_slider.h"
#include "monitor_page_fixture.h"
#include "pages/temp_warning_page.h"
#include "pages/volt_warning_page.h"
#include "support_qt/widget_test_util.h"

namespace kestrone {
namespace {

namespace reg = simchip::reg;

using WarningPages = test::MonitorPages;

// --- Temperature warning page (template 138).

TEST_F(WarningPages, TemperaturePageShowsTheLimitOnAMirroredSlider) {
    struct Case {
        double hiLimit, loBound, hiBound;
        int position;
        const char* text;
    };
    const Case cases[] = {
        {90, 0, 127, 37, "90 C/ 194 F"},     // the factory setting
        {37, 0, 127, 90, "37 C/ 98 F"},      // Fahrenheit truncated (98.6)
        {75.9, 20, 100, 45, "75 C/ 167 F"},  // the limit truncated first, F from the whole degrees
        {130, 0, 127, 0, "130 C/ 266 F"},    // above the range: thumb at the top, the value shown
        {-5, 0, 127, 127, "-5 C/ 23 F"},     // below it: thumb at the bottom
    };
    for (const Case& c : cases) {
        TempItem& t = Monitor().Temp[0];
        t.HiLimit = c.hiLimit;
        t.LoBound = c.loBound;
        t.HiBound = c.hiBound;
        CSidePage* page = Open(skin_cmd::kTempItem);
        ASSERT_EQ(page, View()->Page(page::kTempWarning));
        auto* slider = FindControl<CTransparentSlider>(page, 1037);
        EXPECT_EQ(slider->minimum(), static_cast<int>(c.loBound)) << c.text;
        EXPECT_EQ(slider->maximum(), static_cast<int>(c.hiBound)) << c.text;
        EXPECT_EQ(slider->tickInterval(), 10);
        EXPECT_EQ(slider->value(), c.position) << c.text;
        EXPECT_EQ(Label(page, 1061), c.text);
        EXPECT_EQ(Label(page, 1041), QString::number(static_cast<int>(c.hiLimit))) << c.text;
    }
}

TEST_F(WarningPages, TemperaturePageBindsOnlyItsThreeCommands) {
    auto* page = static_cast<CTempWarningPage*>(View()->Page(page::kTempWarning));
    EXPECT_EQ(page->Item(), nullptr);
    for (int command : {5103, 5104, 5105}) {
        page->LoadItem(command);
        EXPECT_EQ(page->Item(), &Monitor().Temp[command - 5103]) << command;
    }
    page->LoadItem(5106);  // not a temperature: the binding stays
    EXPECT_EQ(page->Item(), &Monitor().Temp[2]);
}

TEST_F(WarningPages, TemperatureOkWritesTheSliderValueAndSwitches) {
    TempItem& t = Monitor().Temp[0];
    t.LoLimit = 12;       // OK puts the low limit back to the low bound
    t.EnableWarning = 0;  // the hidden box carries it through
    CSidePage* page = Open(skin_cmd::kTempItem);
    EXPECT_TRUE(Ticked(page, 1039));
    EXPECT_TRUE(Ticked(page, 1040));
    EXPECT_FALSE(Ticked(page, 1038));

    auto* slider = FindControl<CTransparentSlider>(page, 1037);
    QTest::keyClick(slider, Qt::Key_Home);  // to the top: the highest temperature
    EXPECT_EQ(Label(page, 1061), "127 C/ 260 F");
    for (int i = 0; i < 3; ++i) QTest::keyClick(slider, Qt::Key_Down);
    EXPECT_EQ(Label(page, 1061), "124 C/ 255 F");
    EXPECT_EQ(Label(page, 1041), "124");
    SetTicked(page, 1039, false);

    Click(page, 1);
    EXPECT_TRUE(page->isHidden());
    EXPECT_FALSE(View()->DoorsOpen());
    EXPECT_EQ(t.HiLimit, 124);
    EXPECT_EQ(t.LoLimit, 0);
    EXPECT_FALSE(t.Beep);
    EXPECT_TRUE(t.ShotDown);
    EXPECT_FALSE(t.EnableWarning);
    EXPECT_EQ(Chip().Peek(reg::kTemp1High), 124);
    EXPECT_EQ(Chip().Peek(reg::kTemp1Low), 0);
    // Kept at OK, not only at exit: a power cut now loses nothing.
    EXPECT_EQ(StoredDword("Temp1", "HiLimit"), 124u);
    EXPECT_EQ(StoredFlag("Temp1", "ShotDown"), 1);

    EndProgram();
    EXPECT_EQ(StoredDword("Temp1", "HiLimit"), 124u);
    EXPECT_EQ(StoredFlag("Temp1", "Beep"), 0);
    EXPECT_EQ(StoredFlag("Temp1", "ShotDown"), 1);
}

TEST_F(WarningPages, TemperatureLimitAboveTheRangeGoesBackUnchangedAndUnprogrammed) {
    TempItem& t = Monitor().Temp[0];
    t.HiLimit = 130;
    const uint32_t writes = Chip().WriteCount(reg::kTemp1High);
    CSidePage* page = Open(skin_cmd::kTempItem);
    Click(page, 1);
    EXPECT_EQ(t.HiLimit, 130);
    EXPECT_TRUE(t.OutOfRange);
    EXPECT_EQ(Chip().WriteCount(reg::kTemp1High), writes);
}

TEST_F(WarningPages, TemperatureCancelAndSetDefault) {
    TempItem& t = Monitor().Temp[0];
    CSidePage* page = Open(skin_cmd::kTempItem);
    QTest::keyClick(FindControl<CTransparentSlider>(page, 1037), Qt::Key_End);
    SetTicked(page, 1040, false);
    Click(page, 2);  // Cancel: nothing written
    EXPECT_TRUE(page->isHidden());
    EXPECT_FALSE(View()->DoorsOpen());
    EXPECT_EQ(t.HiLimit, 90);
    EXPECT_TRUE(t.ShotDown);

    t.HiLimit = 100;
    t.Beep = t.ShotDown = t.EnableWarning = 0;
    page = Open(skin_cmd::kTempItem);
    Click(page, 1062);
    EXPECT_TRUE(page->isHidden());
    EXPECT_FALSE(View()->DoorsOpen());
    EXPECT_EQ(t.HiLimit, t.DefHiLimit);
    EXPECT_EQ(t.DefHiLimit, 90);
    EXPECT_TRUE(t.Beep && t.ShotDown && t.EnableWarning);
    EXPECT_EQ(Chip().Peek(reg::kTemp1High), 90);

    page = Open(skin_cmd::kTempItem);  // reopened: the default with both visible boxes ticked
    EXPECT_EQ(Label(page, 1061), "90 C/ 194 F");
    EXPECT_TRUE(Ticked(page, 1039));
    EXPECT_TRUE(Ticked(page, 1040));
}

// --- Voltage warning pages (templates 137, 143, 144).

TEST_F(WarningPages, VoltagePagesShowTheLimitsOnTheRuler) {
    struct Case {
        int command;
        double loBound, hiBound, loLimit, hiLimit;
        int min, max, low, high;
        const char* lowText;
        const char* highText;
    };
    const Case cases[] = {
        {5106, 1.00, 2.00, 1.25, 1.75, 100, 200, 125, 175, "1.25", "1.75"},
        // Labels round to two decimals, and the thumbs stand where the labels read.
        {5107, 1.00, 1.60, 1.296, 1.496, 100, 160, 130, 150, "1.30", "1.50"},
        {5107, 1.00, 1.60, 1.294, 1.29, 100, 160, 129, 129, "1.29", "1.29"},
        // A limit above the range: thumb at the top, the stored value shown.
        {5106, 1.20, 1.80, 1.40, 1.95, 120, 180, 140, 180, "1.40", "1.95"},
    };
    for (const Case& c : cases) {
        VoltItem& v = Monitor().Volt[c.command - 5106];
        v.LoBound = c.loBound;
        v.HiBound = c.hiBound;
        v.LoLimit = c.loLimit;
        v.HiLimit = c.hiLimit;
        CSidePage* page = Open(c.command);
        ASSERT_EQ(page, View()->Page(c.command == 5106 ? 137 : 144));
        auto* ruler = FindControl<CRulerSlider>(page, 1052);
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ruler->Model().Min(), c.min) << c.highText;
        EXPECT_EQ(ruler->Model().Max(), c.max) << c.highText;
        EXPECT_EQ(ruler->GetHigh(), c.high) << c.highText;
        EXPECT_EQ(ruler->GetLow(), c.low) << c.highText;
        EXPECT_EQ(Label(page, 1034), c.highText);
        EXPECT_EQ(Label(page, 1036), c.lowText);
    }
}

// Where the computer may not be powered off, the shutdown box is greyed out and says why, to
// the eye and to a screen reader; OK stores what it held unchanged, ticked or not. The next
// opening asks again.
TEST_F(WarningPages, TheShutdownBoxSaysWhyThePowerOffCannotHappen) {
    using State = PowerOffAvailability::State;
    const std::string forbidden =
        "Power-off is forbidden by /etc/kestrone/kestrone.conf ([Power] PowerOff=forbid).";
    const struct {
        int command, box;
        const char* item;
        bool& shotDown;
    } pages[] = {{skin_cmd::kTempItem, 1040, "Temp1", Monitor().Temp[0].ShotDown},
                 {skin_cmd::kNvVddItem, 1031, "Volt2", Monitor().Volt[1].ShotDown}};
    const PowerOffAvailability kinds[] = {
        {State::kForbidden, forbidden},
        {State::kCannot, "logind does not let this user power the computer off (CanPowerOff: no)."},
        {State::kAvailable, "logind can power the computer off."}};
    for (const auto& p : pages) {
        for (const PowerOffAvailability& power : kinds) {
            for (const bool ticked : {true, false}) {
                w.machine.power.availability = power;
                p.shotDown = ticked;
                CSidePage* page = Open(p.command);
                auto* box = FindControl<QAbstractButton>(page, p.box);
                const std::string what = std::string(p.item) + ": " + power.reason;
                EXPECT_EQ(box->isEnabled(), power.Available()) << what;
                EXPECT_EQ(box->isChecked(), ticked) << what;
                const QString tip = box->toolTip();
                EXPECT_EQ(box->accessibleDescription(), tip) << what;
                if (power.Available())
                    EXPECT_TRUE(tip.startsWith("Powers the computer off when")) << what;
                else
                    EXPECT_EQ(tip.toStdString(), power.reason);
                Click(page, 1);
                EXPECT_EQ(p.shotDown, ticked) << what;
                EXPECT_EQ(StoredFlag(p.item, "ShotDown"), ticked ? 1 : 0) << what;
            }
        }
    }
}

TEST_F(WarningPages, VoltageOkStoresTheShownLimits) {
    // The factory NVVDD limits, 1.296 and 1.496 V, go back as the 1.30 and 1.50 V shown.
    VoltItem& v = Monitor().Volt[1];
    v.EnableWarning = 0;
    CSidePage* page = Open(skin_cmd::kNvVddItem);
    EXPECT_FALSE(Ticked(page, 1031));
    EXPECT_TRUE(Ticked(page, 1032));
    SetTicked(page, 1031, true);
    Click(page, 1);
    EXPECT_TRUE(page->isHidden());
    EXPECT_FALSE(View()->DoorsOpen());
    EXPECT_DOUBLE_EQ(v.HiLimit, 1.50);
    EXPECT_DOUBLE_EQ(v.LoLimit, 1.30);
    EXPECT_TRUE(v.ShotDown);
    EXPECT_FALSE(v.EnableWarning);
    EXPECT_EQ(Chip().Peek(reg::kVolt2High), 187);  // 1.50 V in 8 mV counts
    EXPECT_EQ(Chip().Peek(reg::kVolt2Low), 162);
    EXPECT_EQ(StoredDword("Volt2", "HiLimit"), 187u);  // kept at OK
    EXPECT_EQ(StoredFlag("Volt2", "ShotDown"), 1);
    EndProgram();
    EXPECT_EQ(StoredDword("Volt2", "HiLimit"), 187u);
    EXPECT_EQ(StoredFlag("Volt2", "ShotDown"), 1);
    EXPECT_EQ(StoredFlag("Volt2", "EnableWarning"), 0);
}

TEST_F(WarningPages, VoltageRulerDragsMoveTheLabelsAndOkTakesThem) {
    VoltItem& v = Monitor().Volt[0];  // AGP VDDQ straight to the pin (8 mV a count)
    v.LoBound = 1.00;
    v.HiBound = 2.00;
    v.LoLimit = 1.25;
    v.HiLimit = 1.75;
    CSidePage* page = Open(skin_cmd::kVddqItem);
    auto* ruler = FindControl<CRulerSlider>(page, 1052);
    const int x = ruler->width() / 2;

    // The upper thumb to the very top: the top of the range.
    test::Press(ruler, QPoint(x, ruler->Model().HighPos()));
    test::Move(ruler, QPoint(x, 0), Qt::LeftButton);
    test::Release(ruler, QPoint(x, 0));
    EXPECT_EQ(ruler->GetHigh(), 200);
    EXPECT_EQ(Label(page, 1034), "2.00");
    EXPECT_EQ(Label(page, 1036), "1.25");

    // The lower thumb cannot pass the upper one.
    const int lowPos = ruler->Model().LowPos();
    test::Press(ruler, QPoint(x, lowPos));
    test::Move(ruler, QPoint(x, 0), Qt::LeftButton);
    EXPECT_EQ(ruler->Model().LowPos(), lowPos);
    EXPECT_LE(ruler->GetLow(), 125);
    // Downwards it follows, and its label with it.
    const int y = ruler->height() - (ruler->height() - ruler->Model().LowPos()) / 2;
    test::Move(ruler, QPoint(x, y), Qt::LeftButton);
    test::Release(ruler, QPoint(x, y));
    const int low = ruler->GetLow();
    EXPECT_LT(low, 125);
    EXPECT_GE(low, 100);
    EXPECT_EQ(Label(page, 1036), QString::number(low / 100.0, 'f', 2));

    Click(page, 1);
    EXPECT_DOUBLE_EQ(v.HiLimit, 2.00);
    EXPECT_DOUBLE_EQ(v.LoLimit, low / 100.0);
    EXPECT_EQ(Chip().Peek(reg::kVolt1High), 250);
    EXPECT_EQ(Chip().Peek(reg::kVolt1Low), static_cast<int>(low / 100.0 * 125));
}

TEST_F(WarningPages, VoltageRefusedLimitsStayInTheItemOnly) {
    VoltItem& v = Monitor().Volt[0];
    v.HiLimit = 1.95;  // above the 1.80 V bound
    const uint32_t writes = Chip().WriteCount(reg::kVolt1High);
    Click(Open(skin_cmd::kVddqItem), 1);
    EXPECT_DOUBLE_EQ(v.HiLimit, 1.95);
    EXPECT_EQ(Chip().WriteCount(reg::kVolt1High), writes);
}

TEST_F(WarningPages, VoltageCancelSetDefaultAndTheUnboundCommands) {
    VoltItem& v = Monitor().Volt[1];
    auto* nvvdd = static_cast<CVoltWarningPage*>(View()->Page(page::kNvVddWarning));
    CSidePage* page = Open(skin_cmd::kNvVddItem);
    SetTicked(page, 1032, false);
    Click(page, 2);
    EXPECT_TRUE(page->isHidden());
    EXPECT_FALSE(View()->DoorsOpen());
    EXPECT_TRUE(v.Beep);
    EXPECT_DOUBLE_EQ(v.HiLimit, 187 * 0.008);

    // 5108 to 5114 show the page as last filled, bound to nothing: OK and "Set Default" write
    // nothing.
    for (int command : {5108, 5114}) {
        for (int button : {1, 1062}) {
            v.Beep = 0;
            page = Open(command);
            EXPECT_EQ(page, nvvdd);
            EXPECT_EQ(nvvdd->Item(), nullptr);
            EXPECT_EQ(Label(page, 1034), "1.50");
            const uint32_t writes = Chip().WriteCount(reg::kVolt2High);
            Click(page, button);
            EXPECT_TRUE(page->isHidden());
            EXPECT_FALSE(View()->DoorsOpen());
            EXPECT_FALSE(v.Beep) << command << " " << button;
            EXPECT_EQ(Chip().WriteCount(reg::kVolt2High), writes) << command << " " << button;
        }
    }

    v.HiLimit = 1.55;
    v.Beep = v.ShotDown = v.EnableWarning = 0;
    Click(Open(skin_cmd::kNvVddItem), 1062);
    EXPECT_DOUBLE_EQ(v.HiLimit, v.DefHiLimit);
    EXPECT_DOUBLE_EQ(v.LoLimit, v.DefLoLimit);
    EXPECT_TRUE(v.Beep && v.ShotDown && v.EnableWarning);
    EXPECT_EQ(Chip().Peek(reg::kVolt2High), 187);
    EXPECT_EQ(Chip().Peek(reg::kVolt2Low), 162);
    EXPECT_EQ(StoredDword("Volt2", "HiLimit"), 187u);  // kept at OK
    EXPECT_EQ(StoredFlag("Volt2", "ShotDown"), 1);
    EndProgram();
    EXPECT_EQ(StoredDword("Volt2", "HiLimit"), 187u);
    EXPECT_EQ(StoredFlag("Volt2", "ShotDown"), 1);
}

TEST_F(WarningPages, TheSpareVoltagePagesAreBuiltWithTheirOwnTitles) {
    const struct {
        int templateId;
        const char* title;
    } pages[] = {
        {137, "VDDQ Voltage Warning"}, {143, "AGP Bus Voltage Setting"}, {144, "NVVDD Warning"}};
    for (const auto& p : pages) {
        auto* page = qobject_cast<CVoltWarningPage*>(View()->Page(p.templateId));
        ASSERT_NE(page, nullptr) << p.templateId;
        EXPECT_EQ(Label(page, 1005), p.title);
        EXPECT_NE(FindControl<CRulerSlider>(page, 1052), nullptr) << p.templateId;
        EXPECT_EQ(page->Item(), nullptr) << p.templateId;
        EXPECT_FALSE(FindControl<QWidget>(page, 1033)->isVisibleTo(page));  // "Warning Enable"
    }
}

// --- Fan setting page (template 136): built, never bound; its buttons only close it.

TEST_F(WarningPages, FanSettingPageOnlyCloses) {
    const FanItem before = Monitor().FAN[1];
    for (int button : {1062, 1, 2}) {
        View()->OnSkinCommand(5009);  // hides every page and opens the doors
        View()->FinishSlide();
        CSidePage* page = View()->Page(page::kFanSetting);
        page->show();
        auto* slider = FindControl<CTransparentSlider>(page, 1026);
        QTest::keyClick(slider, Qt::Key_End);
        SetTicked(page, 1029, !Ticked(page, 1029));
        Click(page, button);
        // "Set Default" has no handler: the page stays; OK and Cancel close it.
        EXPECT_EQ(page->isHidden(), button != 1062) << button;
        EXPECT_EQ(View()->DoorsOpen(), button == 1062) << button;
    }
    EXPECT_EQ(Monitor().FAN[1].LoLimit, before.LoLimit);
    EXPECT_EQ(Monitor().FAN[1].Beep, before.Beep);
}

// --- Keyboard: Enter is OK, whichever control of the page has the focus but a push button.

TEST_F(WarningPages, EnterIsOk) {
    w.frame->show();
    struct Case {
        int command, focus;
    };
    for (const Case& c : {Case{5103, 1037}, Case{5107, 1032}, Case{5100, 1042}}) {
        CSidePage* page = Open(c.command);
        QWidget* focus = FindControl<QWidget>(page, c.focus);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        View()->FinishSlide();
        EXPECT_TRUE(page->isHidden()) << c.command;
        EXPECT_FALSE(View()->DoorsOpen()) << c.command;
    }
    EXPECT_DOUBLE_EQ(Monitor().Volt[1].HiLimit, 1.50);  // OK ran: the shown 1.50 V was stored
}

// --- The command buttons: OK and Cancel carry the program's icons (a green tick, a red cross).

TEST_F(WarningPages, OkAndCancelShowTheirIcons) {
    const auto has = [](QAbstractButton* b, auto hue) {
        const QImage img = test::Grab(b);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (hue(img.pixelColor(x, y))) return true;
        return false;
    };
    const auto green = [](QColor c) {
        return c.green() > c.red() + 60 && c.green() > c.blue() + 60;
    };
    const auto red = [](QColor c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; };
    for (int templateId : {136, 137, 138, 140, 143, 144}) {
        CSidePage* page = View()->Page(templateId);
        EXPECT_TRUE(has(FindControl<QAbstractButton>(page, 1), green)) << templateId;
        EXPECT_TRUE(has(FindControl<QAbstractButton>(page, 2), red)) << templateId;
        EXPECT_FALSE(has(FindControl<QAbstractButton>(page, 1062), red)) << templateId;
    }
}

}  // namespace
}  // namespace kestrone
