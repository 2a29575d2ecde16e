// The smart fan: three duty levels from the card temperature with 2 °C of hysteresis.
#include <gtest/gtest.h>

#include "monitor_test_util.h"

namespace kestrone::test {
namespace {

using namespace testreg;

// Gives each test a fresh monitor whose fan 0 has three different duty bytes, so the value in the
// duty register tells which level was written: 0xF0 for level 2, 0xA0 for level 1, 0x60 for level
// 0. The thresholds are left to the tests.
class SmartFanTest : public SimMonitorTest {
protected:
    SmartFanTest() : m(MakeMonitor()) {
        FanItem& f = m->FAN[0];
        f.Enable = true;
        f.SmartFAN = true;
        f.HiSpeed = 0xF0;
        f.MidSpeed = 0xA0;
        f.LoSpeed = 0x60;
        TempItem& t = m->Temp[0];
        t.Addr = kTemp1;
        t.HiLimit = 127;
    }
    std::unique_ptr<CHardwareMonitor> m;
};

// One reading fed to the controller and what must follow from it. Steps build on each other, since
// the level left by one is the start of the next.
struct Step {
    uint8_t temp;
    double level;
    int duty;  // the duty byte written, -1: nothing written
};

struct HysteresisCase {
    const char* what;
    double lo, hi, startLevel;
    std::vector<Step> steps;
};

// A threshold acts only when the reading is more than 2 °C past it. With 40 and 60, level 1 holds
// down to 38 and drops at 37, level 0 holds up to 42 and rises at 43; at the top the edges are 62
// going up and 58 coming down. The fractional case moves the edges to 38.5, 42.5 and 61.5, so 38,
// 43 and 62 are the first whole degrees beyond them.
TEST_F(SmartFanTest, TheLevelChangesOnlyBeyondTheHysteresisBands) {
    const HysteresisCase cases[] = {
        {"from high to middle", 40, 60, 2, {{55, 1, 0xA0}, {59, 1, -1}}},
        {"down to low and back to middle",
         40,
         60,
         1,
         {{39, 1, -1}, {38, 1, -1}, {37, 0, 0x60}, {41, 0, -1}, {42, 0, -1}, {43, 1, 0xA0}}},
        {"up to high and back to middle",
         40,
         60,
         1,
         {{61, 1, -1}, {62, 1, -1}, {63, 2, 0xF0}, {58, 2, -1}, {57, 1, 0xA0}}},
        {"low straight to high and back", 40, 60, 0, {{70, 2, 0xF0}, {30, 0, 0x60}}},
        {"middle stays inside the bands", 40, 60, 1, {{50, 1, -1}, {40, 1, -1}, {60, 1, -1}}},
        {"fractional thresholds", 40.5, 59.5, 1, {{38, 0, 0x60}, {43, 1, 0xA0}, {62, 2, 0xF0}}},
        {"a missing reading runs the fan high", 40, 60, 1, {{0xFF, 2, 0xF0}}},
    };
    for (const auto& c : cases) {
        FanItem& f = m->FAN[0];
        f.LoTemp = c.lo;
        f.HiTemp = c.hi;
        f.FanLevel = c.startLevel;
        for (const Step& s : c.steps) {
            SetReg(kTemp1, s.temp);
            // 0x11 is none of the three duty bytes, so a leftover cannot pass for a fresh write.
            // The count is read after this call, which keeps the test's own register change out of
            // the comparison.
            SetReg(kFanDutyRegister, 0x11);
            const uint32_t writes = Writes(kFanDutyRegister);
            EXPECT_EQ(m->UpdateSmartFan(&f, &m->Temp[0], kFanDutyRegister), 0);
            EXPECT_EQ(f.FanLevel, s.level) << c.what << ", " << int(s.temp) << " °C";
            if (s.duty < 0) {
                EXPECT_EQ(Writes(kFanDutyRegister), writes)
                    << c.what << ", " << int(s.temp) << " °C";
            } else {
                EXPECT_EQ(Writes(kFanDutyRegister), writes + 1) << c.what << ", " << int(s.temp);
                EXPECT_EQ(Reg(kFanDutyRegister), s.duty) << c.what << ", " << int(s.temp) << " °C";
            }
        }
    }
}

// The second pass starts at level 2 already and must still write, so switching off may not skip
// the register because the level is unchanged. The byte is 0xFF, not the HiSpeed duty 0xF0.
TEST_F(SmartFanTest, SwitchingOffRunsTheFanAtFullDutyEveryTime) {
    FanItem& f = m->FAN[0];
    for (int i = 0; i < 2; ++i) {
        SetReg(kFanDutyRegister, 0x11);
        EXPECT_EQ(m->SetSmartFan(&f, 65, 45, false), kResultSmartFanOff);
        EXPECT_EQ(Reg(kFanDutyRegister), 0xFF);
        EXPECT_EQ(f.FanLevel, 2.0);
    }
    EXPECT_EQ(f.HiTemp, 65);
    EXPECT_EQ(f.LoTemp, 45);
    EXPECT_FALSE(f.SmartFAN);

    const uint32_t writes = Writes(kFanDutyRegister);
    EXPECT_EQ(m->SetSmartFan(&f, 60, 40, true), 0);
    EXPECT_TRUE(f.SmartFAN);
    EXPECT_EQ(Writes(kFanDutyRegister), writes) << "the next poll takes over from level 2";
}

// A disabled fan ends as if switched off, with one duty write and level 2. An enabled one keeps
// level 0 and writes nothing.
TEST_F(SmartFanTest, DefaultsSwitchSmartFanOnExactlyWhenTheFanIsEnabled) {
    for (bool enabled : {true, false}) {
        FanItem& f = m->FAN[0];
        f.Enable = enabled;
        f.DefHiTemp = 62;
        f.DefLoTemp = 44;
        f.Beep = f.EnableWarning = f.ShotDown = false;
        f.FanLevel = 0;
        const uint32_t writes = Writes(kFanDutyRegister);
        EXPECT_EQ(m->RestoreFanDefaults(&f), enabled ? 0 : kResultSmartFanOff);
        EXPECT_EQ(f.SmartFAN, enabled);
        EXPECT_EQ(f.HiTemp, 62);
        EXPECT_EQ(f.LoTemp, 44);
        EXPECT_TRUE(f.Beep && f.EnableWarning && f.ShotDown);
        EXPECT_EQ(Writes(kFanDutyRegister), writes + (enabled ? 0 : 1));
        EXPECT_EQ(f.FanLevel, enabled ? 0.0 : 2.0);
    }
}

TEST_F(SmartFanTest, ThePollRunsTheControllerOnTheCardTemperature) {
    FanItem& f = m->FAN[0];
    f.LoTemp = 40;
    f.HiTemp = 60;
    f.FanLevel = 2.0;
    m->Temp[0].Enable = true;
    // From level 2 the reading 50 is below 58 but not below 38, so the poll must stop at level 1.
    SetReg(kTemp1, 50);
    m->Poll();
    EXPECT_EQ(f.FanLevel, 1.0);
    EXPECT_EQ(Reg(kFanDutyRegister), 0xA0);
}

// A duty write that the chip did not take is made again until it does.
TEST_F(SmartFanTest, TheDutyOfTheLevelReachesTheChipOnceItAnswersAgain) {
    FanItem& f = m->FAN[0];
    f.LoTemp = 40;
    f.HiTemp = 60;
    f.FanLevel = 2.0;
    m->Temp[0].Enable = true;
    SetReg(kTemp1, 30);
    machine.clock.Advance(1000);
    m->Poll();
    ASSERT_EQ(f.FanLevel, 0.0);
    ASSERT_EQ(Reg(kFanDutyRegister), 0x60);
    // Full load while the chip is silent for 15 s: the level goes to High, the write is lost.
    Silence(15000);
    // Fourteen one-second polls stay inside the 15 s of silence; the advance after the loop
    // reaches its end.
    for (int poll = 1; poll <= 14; ++poll) {
        machine.clock.Advance(1000);
        m->Poll();
    }
    EXPECT_EQ(f.FanLevel, 2.0);
    // Level 2 was reached during the silence, so 85 °C brings no level change that would cause a
    // write. 0xF0 gets into the register only if the controller remembers that its last duty was
    // not taken.
    SetReg(kTemp1, 85);
    machine.clock.Advance(1000);
    m->Poll();  // the chip answers again, and the card is hot
    EXPECT_TRUE(m->IsChipResponding());
    EXPECT_EQ(f.FanLevel, 2.0);
    EXPECT_EQ(Reg(kFanDutyRegister), 0xF0);
    // Done once: the next poll writes nothing.
    const uint32_t writes = Writes(kFanDutyRegister);
    machine.clock.Advance(1000);
    m->Poll();
    EXPECT_EQ(Writes(kFanDutyRegister), writes);
}

}  // namespace
}  // namespace kestrone::test
