// Reading the chip's registers into item values and programming its limit registers.
#include <gtest/gtest.h>

#include "monitor_test_util.h"

namespace kestrone::test {
namespace {

using namespace testreg;

// Fixture for calling the conversion methods directly. The monitor is made but not initialised,
// and one fan, one temperature and one voltage item get their registers by hand, so the register
// writes counted in a test come from the method under test.
class ConversionTest : public SimMonitorTest {
protected:
    ConversionTest() : m(MakeMonitor()) {
        FanItem& f = m->FAN[1];
        f.Addr = kFan2;
        f.LoLimitAddr = kFan2Limit;
        TempItem& t = m->Temp[0];
        t.Addr = kTemp1;
        t.HiLimitAddr = kTemp1Hi;
        t.LoLimitAddr = kTemp1Lo;
        // These bounds decide which temperature limits are accepted: 127 passes and 128 is
        // refused. Tests that need another low bound set it per case.
        t.HiBound = 127;
        t.LoBound = 0;
        VoltItem& v = m->Volt[0];
        v.Addr = kVolt1;
        v.HiLimitAddr = kVolt1Hi;
        v.LoLimitAddr = kVolt1Lo;
    }
    std::unique_ptr<CHardwareMonitor> m;
};

// The speed is 1350000 / (count * FanDiv): 135 counts with a divisor of 2 give 1350000 / 270 =
// 5000 RPM. A count of 0xFF reads as 0 RPM, with SmartFAN too, while another count on a SmartFAN
// item leaves the old value.
TEST_F(ConversionTest, FanCountsReadAsRpm) {
    const struct {
        uint8_t fanDiv, count;
        bool smartFan;
        double expected;  // Value before the read: 123
    } cases[] = {
        {2, 135, false, 5000}, {1, 1, false, 1350000}, {2, 0xFF, false, 0}, {2, 0xFF, true, 0},
        {0, 135, false, 123},  {2, 135, true, 123},    {2, 0, false, 123},  // no finite speed: the
                                                                            // reading is skipped
    };
    for (const auto& c : cases) {
        m->FanDiv = c.fanDiv;
        m->FAN[1].SmartFAN = c.smartFan;
        // A preset that matches no computed speed, so a skipped reading can be told from one that
        // was stored. ReadFan returns 0 in both cases.
        m->FAN[1].Value = 123;
        SetReg(kFan2, c.count);
        EXPECT_EQ(m->ReadFan(&m->FAN[1]), 0);
        EXPECT_DOUBLE_EQ(m->FAN[1].Value, c.expected)
            << "count " << int(c.count) << ", FanDiv " << int(c.fanDiv) << ", smart " << c.smartFan;
    }
}

// The reverse of the reading, count = 1350000 / (rpm * FanDiv) with the fraction dropped: 3000 RPM
// with a divisor of 4 gives 112.5 and so 112. For 1000 RPM with a divisor of 2 the count is 675,
// which leaves 163 in the register. A speed or divisor of 0 has no count.
TEST_F(ConversionTest, AFanLimitIsWrittenAsACountWhenOneExists) {
    const struct {
        uint8_t fanDiv;
        double rpm;
        int expected;  // -1: no register written
    } cases[] = {
        {2, 3000, 225}, {2, 2999.9, 225},
        {4, 3000, 112}, {2, 1000, 675 & 0xFF},  // the low 8 bits of the count
        {0, 3000, -1},  {2, 0, -1},
    };
    for (const auto& c : cases) {
        m->FanDiv = c.fanDiv;
        // 0x5A is 90, which none of the expected counts equals, so a register that was left alone
        // is recognisable.
        SetReg(kFan2Limit, 0x5A);
        const uint32_t before = Writes(kFan2Limit);
        EXPECT_EQ(m->SetFanLimit(&m->FAN[1], c.rpm), 0);
        // The item keeps the requested speed even when no register could be written for it.
        EXPECT_EQ(m->FAN[1].LoLimit, c.rpm);
        if (c.expected < 0) {
            EXPECT_EQ(Writes(kFan2Limit), before) << c.rpm << " RPM, FanDiv " << int(c.fanDiv);
            EXPECT_EQ(Reg(kFan2Limit), 0x5A);
        } else {
            EXPECT_EQ(Reg(kFan2Limit), c.expected) << c.rpm << " RPM, FanDiv " << int(c.fanDiv);
        }
    }
}

// Both limits are inclusive: 90 with a high limit of 90 is in range and 91 gives 30. A register
// value from 0x80 up counts as out of range even when the limits would allow it, as 0x80 = 128
// does with limits of 0 and 255.
TEST_F(ConversionTest, TemperaturesReadAsWholeDegreesWithoutSign) {
    const struct {
        uint8_t reg;
        double lo, hi;
        int result;
    } cases[] = {
        {50, 0, 90, 0},     {90, 0, 90, 0},     {0, 0, 90, 0}, {91, 0, 90, 30},
        {4, 5, 90, 30},     {0x85, 0, 140, 30},  // 133 °C: out of range whatever the limits
        {0x80, 0, 255, 30},
    };
    for (const auto& c : cases) {
        TempItem& t = m->Temp[0];
        t.LoLimit = c.lo;
        t.HiLimit = c.hi;
        SetReg(kTemp1, c.reg);
        EXPECT_EQ(m->ReadTemp(&t), c.result) << int(c.reg);
        // The value is stored before or despite the range result, so an item that is out of range
        // still shows its reading.
        EXPECT_EQ(t.Value, c.reg);
        EXPECT_EQ(t.OutOfRange, c.result != 0) << int(c.reg);
    }
}

// Fractions are dropped on the way to the register, so 89.7 is kept in the item but written as 89.
// A negative limit is refused even when the low bound is -10. The high limit stays at its old 90
// after a refusal, unlike the low one.
TEST_F(ConversionTest, TemperatureLimitsOutsideTheBoundsAreRefused) {
    const struct {
        double hi, lo, loBound;
        int result;
        double hiAfter;    // HiLimit before: 90
        int hiReg, loReg;  // -1: not written
    } cases[] = {
        {100, 10, 0, 0, 100, 100, 10}, {89.7, 3.2, 0, 0, 89.7, 89, 3},
        {127, 0, 0, 0, 127, 127, 0},   {128, 5, 0, 31, 90, -1, -1},
        {-1, 5, -10, 31, 90, -1, -1},  {100, -1, -10, 31, 90, -1, -1},
        {100, 5, 10, 31, 90, -1, -1},
    };
    for (const auto& c : cases) {
        TempItem& t = m->Temp[0];
        t.HiLimit = 90;
        t.LoLimit = 0;
        t.LoBound = c.loBound;
        t.OutOfRange = false;
        const uint32_t hiWrites = Writes(kTemp1Hi), loWrites = Writes(kTemp1Lo);
        EXPECT_EQ(m->ProgramTempLimits(&t, c.hi, c.lo), c.result) << c.hi << "/" << c.lo;
        EXPECT_EQ(t.HiLimit, c.hiAfter);
        EXPECT_EQ(t.LoLimit, c.lo) << "the low limit is taken even when refused";
        EXPECT_EQ(t.OutOfRange, c.result != 0);
        if (c.hiReg < 0) {
            // One bad limit blocks both registers. With 100 and -1 the high limit is acceptable by
            // itself, yet it is not written.
            EXPECT_EQ(Writes(kTemp1Hi), hiWrites);
            EXPECT_EQ(Writes(kTemp1Lo), loWrites);
        } else {
            EXPECT_EQ(Reg(kTemp1Hi), c.hiReg);
            EXPECT_EQ(Reg(kTemp1Lo), c.loReg);
        }
    }
}

// The value is raw * 0.008 * (R1 + R2) / R2. With 10 and 10 the factor is 0.016, so 100 counts are
// 1.6 V; with 0 and 1 it is 0.008, so 187 counts are 1.496 V. With R2 = 0 the result is 42 and the
// old value stays.
TEST_F(ConversionTest, VoltageCountsReadThroughTheDivider) {
    const struct {
        int32_t r1, r2;
        uint8_t raw;
        bool enable;
        int result;
        double value;  // before: 1.23
        bool responding;
    } cases[] = {
        {10, 10, 100, true, 0, 1.6, true},
        {0, 1, 187, true, 0, 1.496, true},
        // Full scale is a reading the chip sent, not a silent chip.
        {0, 1, 0xFF, true, 0, 2.04, true},
        {0, 1, 0xFF, false, 0, 2.04, true},
        {0, 0, 100, true, 42, 1.23, true},
        {0, 0, 0xFF, true, 42, 1.23, true},
        {5, 0, 100, true, 42, 1.23, true},  // no usable divider either
    };
    for (const auto& c : cases) {
        VoltItem& v = m->Volt[0];
        v.R1 = c.r1;
        v.R2 = c.r2;
        v.Enable = c.enable;
        v.Value = 1.23;
        // Set to the opposite of what is expected, so the read itself has to set the flag. The
        // rows with result 42 count as responding too, because the chip did answer.
        m->ChipResponding = !c.responding;
        SetReg(kVolt1, c.raw);
        EXPECT_EQ(m->ReadVolt(&v), c.result) << int(c.raw) << " R1 " << c.r1 << " R2 " << c.r2;
        EXPECT_NEAR(v.Value, c.value, 1e-12) << int(c.raw) << " R1 " << c.r1 << " R2 " << c.r2;
        EXPECT_EQ(m->ChipResponding, c.responding) << int(c.raw);
    }
    // A read the chip does not acknowledge marks it as not responding, for an enabled item;
    // the value then reads as 0xFF counts.
    Silence(1000);
    VoltItem& v = m->Volt[0];
    v.R1 = 0, v.R2 = 1;
    for (bool enable : {true, false}) {
        v.Enable = enable;
        // Preset to the opposite of the expected result again: the enabled item turns the flag
        // from true to false, the disabled one from false to true.
        m->ChipResponding = enable;
        EXPECT_EQ(m->ReadVolt(&v), 0);
        EXPECT_EQ(m->ChipResponding, !enable) << enable;
        EXPECT_NEAR(v.Value, 2.04, 1e-12);
    }
}

// The count is the voltage divided by the step of the reading. At 0.016 V a count, 1.6 V is 100
// and -0.5 V is -31.25, cut to -31 and written as its low 8 bits, 225. A limit outside the bounds
// gives 41. With R2 = 0 the result is still 0, but no register is written.
TEST_F(ConversionTest, VoltageLimitsAreWrittenAsCountsWithinTheBounds) {
    const struct {
        int32_t r1, r2;
        double hi, lo, loBound;
        int result;
        int hiReg, loReg;  // -1: not written
    } cases[] = {
        {10, 10, 1.6, 1.2, 0, 0, 100, 75},
        {0, 1, 1.6, 1.4, 0, 0, 200, 175},
        {0, 1, 1.496, 1.296, 0, 0, 187, 162},
        {10, 10, 2.0, -0.5, -1, 0, 125, -31 & 0xFF},  // negative limits down to the bound
        {10, 10, 4.5, 1.0, 0, 41, -1, -1},
        {10, 10, 1.6, -0.5, 0, 41, -1, -1},
        {7, 0, 1.6, 1.2, 0, 0, -1, -1},  // no divider: limits kept, no count to write
    };
    for (const auto& c : cases) {
        VoltItem& v = m->Volt[0];
        v.R1 = c.r1;
        v.R2 = c.r2;
        v.HiBound = 4.0;
        v.LoBound = c.loBound;
        v.HiLimit = 3.0;
        v.LoLimit = 0.5;
        // The last reading is judged against the new limits at once, without another read. 1.5 V
        // lies inside them in the accepted rows except for 1.496 / 1.296, where it is above the
        // high limit.
        v.Value = 1.5;
        const uint32_t hiWrites = Writes(kVolt1Hi), loWrites = Writes(kVolt1Lo);
        EXPECT_EQ(m->ProgramVoltLimits(&v, c.hi, c.lo), c.result) << c.hi << "/" << c.lo;
        if (c.result == 0) {
            EXPECT_EQ(v.HiLimit, c.hi);
            EXPECT_EQ(v.LoLimit, c.lo);
            EXPECT_EQ(v.OutOfRange, 1.5 > c.hi || 1.5 < c.lo);
        } else {
            // After a refusal both old limits stay, whereas ProgramTempLimits takes the new low
            // limit even then.
            EXPECT_EQ(v.HiLimit, 3.0);
            EXPECT_EQ(v.LoLimit, 0.5);
        }
        if (c.hiReg < 0) {
            EXPECT_EQ(Writes(kVolt1Hi), hiWrites) << c.hi << "/" << c.lo;
            EXPECT_EQ(Writes(kVolt1Lo), loWrites) << c.hi << "/" << c.lo;
        } else {
            EXPECT_EQ(Reg(kVolt1Hi), c.hiReg) << c.hi << "/" << c.lo;
            EXPECT_EQ(Reg(kVolt1Lo), c.loReg) << c.hi << "/" << c.lo;
        }
    }
}

TEST_F(ConversionTest, PageOperationsKeepTheNewLimitsEvenWhenTheChipRefusesThem) {
    TempItem& t = m->Temp[0];
    t.HiLimit = 90;
    // 200 is above the bound of 127. ProgramTempLimits alone would leave the high limit at 90; the
    // page operation stores it and reports the refusal in its result. The fourth argument is the
    // beep flag.
    EXPECT_EQ(m->SetTempLimits(&t, 200, 10, true, false, true), kResultTempRefused);
    EXPECT_EQ(t.HiLimit, 200);
    EXPECT_EQ(t.LoLimit, 10);
    EXPECT_TRUE(t.EnableWarning && t.ShotDown && !t.Beep);
    EXPECT_EQ(Writes(kTemp1Hi), 0u);

    VoltItem& v = m->Volt[0];
    v.R1 = 0;
    v.R2 = 1;
    v.HiBound = 1.8;
    v.LoBound = 1.2;
    EXPECT_EQ(m->SetVoltLimits(&v, 1.9, 1.3, false, true, false), kResultVoltRefused);
    EXPECT_EQ(v.HiLimit, 1.9);
    EXPECT_EQ(v.LoLimit, 1.3);
    EXPECT_EQ(Writes(kVolt1Hi), 0u);

    t.DefHiLimit = 85;
    t.DefLoLimit = 5;
    // Beep is turned off so that restoring has to turn it on again. The restored limits lie within
    // the bounds and therefore do reach the registers.
    t.Beep = false;
    EXPECT_EQ(m->RestoreTempDefaults(&t), 0);
    EXPECT_TRUE(t.Beep && t.EnableWarning && t.ShotDown);
    EXPECT_EQ(Reg(kTemp1Hi), 85);
    EXPECT_EQ(Reg(kTemp1Lo), 5);

    v.DefHiLimit = 1.6;
    v.DefLoLimit = 1.4;
    // The bounds of 1.2 and 1.8 set above still apply. With a divider of 0 and 1 the defaults
    // become 1.6 / 0.008 = 200 and 1.4 / 0.008 = 175.
    EXPECT_EQ(m->RestoreVoltDefaults(&v), 0);
    EXPECT_TRUE(v.Beep && v.EnableWarning && v.ShotDown);
    EXPECT_EQ(Reg(kVolt1Hi), 200);
    EXPECT_EQ(Reg(kVolt1Lo), 175);
}

// The register writes of a recorded bus, as (register, value).
std::vector<std::pair<int, int>> RegisterWrites(const RecordingBusLibrary& library) {
    std::vector<std::pair<int, int>> writes;
    const auto& c = library.calls;
    // Looks at three sends in a row: an even address with the start flag, the register, and a data
    // byte with the stop flag. "send:5C/45 send:81/44 send:80/46" gives (0x81, 0x80). A register
    // read does not match, as its third send is the repeated start without a stop. The bound
    // leaves room for the close behind the data byte.
    for (size_t i = 0; i + 3 < c.size(); ++i)
        if (c[i].command == 3 && (c[i].flags & 1) && !(c[i].data & 1) && c[i + 2].command == 3 &&
            (c[i + 2].flags & 2))
            writes.push_back({int(c[i + 1].data), int(c[i + 2].data)});
    return writes;
}

TEST(ApplyLimitsTest, ProgramsEveryEnabledItemInChipOrder) {
    MonitorMachine machine;
    RecordingBusLibrary library;
    machine.loader.Provide(MonitorMachine::kLibrary,
                           [&](const char* n) { return library.Symbol(n); });
    machine.Import(TestSettingsReg());
    CHardwareMonitor m(machine.monitorPorts(), MonitorMachine::kLibrary);
    // Drops the open recorded by the constructor, so that the recording starts with what
    // Initialize does.
    library.Clear();
    // The chip names itself first: a W83782D's 0x40, 0x48, 0x49, 0x4E, 0x4F and 0x58.
    library.receive = {0x01, 0x2E, 0x00, 0x80, 0x5C, 0x30};
    ASSERT_EQ(m.Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
    // Limits are written only to a chip that has named itself. Without this check a failed
    // identification would show up just as an empty list below.
    ASSERT_TRUE(m.IsChipTaken()) << m.ChipIdentity().Describe();
    const std::vector<std::pair<int, int>> expected = {
        {kFan1Limit, 225}, {kTemp1Hi, 90},  {kTemp1Lo, 0},   {kVolt1Hi, 200}, {kVolt1Lo, 175},
        {kFan2Limit, 225}, {kVolt2Hi, 200}, {kVolt2Lo, 175}, {kVolt3Hi, 225}, {kVolt3Lo, 187},
    };
    // Comparing the whole list also catches an extra, repeated or reordered write. The items go by
    // number, fan before temperature before voltage, with the high limit ahead of the low one.
    EXPECT_EQ(RegisterWrites(library), expected);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(m.Volt[k].Enable);
}

}  // namespace
}  // namespace kestrone::test
