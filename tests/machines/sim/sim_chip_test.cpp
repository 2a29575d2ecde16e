// The simulated monitor chip: its bus protocol, thermal model, noise, faults and scenario.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "ports/nvgpio.h"
#include "sim/chip/in_process.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace kestrone::test {
namespace {

using namespace kestrone::simchip;
using namespace kestrone::nvgpio;

// Byte-level access to the simulated bus, as the card bus library's caller drives it.
class SimBusTest : public ::testing::Test {
protected:
    // Opening the port fills in the handle that the helpers below pass along. The library is given
    // the address of the clock, so the clock is declared before it.
    SimBusTest() : lib(Scenario{}, &clock) {
        lib.bus().Init(0);
        uint32_t zero = 0;
        EXPECT_EQ(lib.bus().Access(&handle, kOpen, &zero, kPortSecondary), kOk);
    }
    // The port and the framing flags travel in one argument. Access takes a pointer to the data,
    // hence the local copy.
    uint32_t Send(uint8_t byte, uint32_t framing, uint32_t port = kPortSecondary) {
        uint32_t data = byte;
        return lib.bus().Access(&handle, kSend, &data, port | framing);
    }
    uint32_t Receive(uint8_t* byte, uint32_t framing) {
        uint32_t data = 0;
        uint32_t status = lib.bus().Access(&handle, kReceive, &data, kPortSecondary | framing);
        *byte = static_cast<uint8_t>(data);
        return status;
    }
    // Reads a register in one combined transfer: the write address 0x5C, the register number to
    // set the pointer, a repeated start with the read address 0x5D, then one byte ended by a stop.
    // Statuses are not checked, so a chip that does not answer shows up as 0xFF.
    uint8_t Read(uint8_t reg) {
        uint8_t value = 0;
        Send(0x5C, kStart | kAck);
        Send(reg, kAck);
        Send(0x5D, kStart | kAck);
        Receive(&value, kStop);
        return value;
    }
    // The first byte after the address sets the pointer and the second is the value. The stop goes
    // with the last byte.
    void Write(uint8_t reg, uint8_t value) {
        Send(0x5C, kStart | kAck);
        Send(reg, kAck);
        Send(value, kStop | kAck);
    }

    ManualClock clock;
    InProcessLibrary lib;
    uint32_t handle = 0;
};

TEST_F(SimBusTest, TheChipAnswersItsOwnAddressOnItsOwnPortOnly) {
    EXPECT_EQ(Send(0x5C, kStart | kAck), kOk);
    EXPECT_EQ(Send(reg::kChipId, kAck), kOk);
    EXPECT_EQ(Send(0x5D, kStart | kAck), kOk);
    uint8_t value = 0;
    EXPECT_EQ(Receive(&value, kStop), kOk);
    EXPECT_EQ(value, 0x30) << "a W83782D's chip id";

    // After an address that nobody acknowledges, the bytes that follow go unanswered too, and a
    // read returns the idle line's 0xFF.
    EXPECT_EQ(Send(0x5E, kStart | kAck), kNoAck) << "nobody at 0x5E";
    EXPECT_EQ(Send(0x27, kAck), kNoAck);
    EXPECT_EQ(Receive(&value, kStop), kNoAck);
    EXPECT_EQ(value, 0xFF) << "nobody drives the line";

    // Opening the primary port succeeds, but the same address gets no answer there, because the
    // chip sits on the secondary port.
    uint32_t other = 0, zero = 0;
    ASSERT_EQ(lib.bus().Access(&other, kOpen, &zero, kPortPrimary), kOk);
    uint32_t data = 0x5C;
    EXPECT_EQ(lib.bus().Access(&other, kSend, &data, kPortPrimary | kStart | kAck), kNoAck);
}

TEST_F(SimBusTest, APortMustBeOpenAndTheHandleItsOwn) {
    uint32_t data = 0x5C;
    uint32_t bogus = 0x1234;
    EXPECT_EQ(lib.bus().Access(&bogus, kSend, &data, kPortSecondary | kStart | kAck), kBadHandle);
    // Closing through a copy leaves the fixture's own handle unchanged, so the next Send presents
    // the number of a port that is now closed.
    uint32_t copy = handle, zero = 0;
    EXPECT_EQ(lib.bus().Access(&copy, kClose, &zero, 0), kOk);
    EXPECT_EQ(Send(0x5C, kStart | kAck), kBadHandle);
    EXPECT_EQ(lib.bus().Access(&copy, kOpen, &zero, 0x41), kBadArgument);
}

TEST_F(SimBusTest, WritesLandFromThePointerOnAndReadingsAreReadOnly) {
    // The pointer is set to 0x70 and moves on after each byte, so 0x01 lands in 0x70 and 0x02 in
    // 0x71.
    Send(0x5C, kStart | kAck);
    Send(0x70, kAck);
    Send(0x01, kAck);
    Send(0x02, kStop | kAck);
    EXPECT_EQ(Read(0x70), 0x01);
    EXPECT_EQ(Read(0x71), 0x02);

    // A read without a pointer continues where the last one left off.
    uint8_t value = 0;
    // Reading 0x70 leaves the pointer at 0x71, so the bare read that follows returns 0x02.
    Read(0x70);
    Send(0x5D, kStart | kAck);
    Receive(&value, kStop);
    EXPECT_EQ(value, 0x02);

    const uint8_t before = Read(reg::kTemp1);
    Write(reg::kTemp1, 0);
    EXPECT_EQ(Read(reg::kTemp1), before);
    EXPECT_EQ(lib.chip().WriteCount(reg::kTemp1), 0u);
}

TEST(SimChipTest, TemperatureFollowsTheLoadAndFallsWithFanDuty) {
    ManualClock clock;
    Scenario s;
    SimChip chip(s, &clock);
    chip.SetLoad(1.0);
    clock.Advance(300'000);
    const double hotFullDuty = chip.Temperature();
    // The duty register starts at full, so the whole of fanCooling applies to the idle and load
    // rise. The 300 s before it let the temperature settle within half a degree.
    EXPECT_NEAR(hotFullDuty, s.ambient + (s.idleRise + s.loadRise) * (1 - s.fanCooling), 0.5);

    // 0x40 is 64 of 255, about a quarter of full duty.
    chip.Poke(reg::kDuty, 0x40);
    clock.Advance(300'000);
    const double hotLowDuty = chip.Temperature();
    EXPECT_GT(hotLowDuty, hotFullDuty + 10);
    // The register holds whole degrees with the fraction cut off: 71.9 would read 71, not 72.
    EXPECT_EQ(chip.Peek(reg::kTemp1), static_cast<uint8_t>(std::trunc(hotLowDuty)));

    chip.SetLoad(0.0);
    clock.Advance(300'000);
    EXPECT_LT(chip.Temperature(), hotLowDuty - 20);
}

TEST(SimChipTest, TheLoadProfileIsFollowedAndRepeats) {
    ManualClock clock;
    Scenario s;
    // Load points are pairs of seconds and load. After the last point at 100 s the load stays at
    // 1.0 until the profile starts again at 200 s.
    s.load = {{0, 0.0}, {100, 1.0}};
    s.loopSeconds = 200;
    // A short time constant keeps the temperature close behind the load, so the readings reflect
    // the profile and not the card's thermal lag.
    s.timeConstant = 1;
    SimChip chip(s, &clock);
    clock.Advance(50'000);
    const double half = chip.Temperature();
    clock.Advance(100'000);  // 150 s: full load
    const double full = chip.Temperature();
    clock.Advance(60'000);  // 210 s: the profile started again
    const double again = chip.Temperature();
    EXPECT_GT(full, half + 5);
    EXPECT_LT(again, full - 5);
}

TEST(SimChipTest, FanCountsFollowTheDuty) {
    ManualClock clock;
    Scenario s;
    SimChip chip(s, &clock);
    // A count is 1350000 / (RPM × divisor). With divisor 2, 4800 RPM gives 140.6, read as 140,
    // while 1200 RPM gives 562, which does not fit in 8 bits and is held at 0xFF.
    const struct {
        uint8_t duty;
        uint8_t count;
    } cases[] = {
        {0xFF, 140},   // 4800 RPM, divisor 2
        {0x80, 224},   // about 3000 RPM
        {0x00, 0xFF},  // 1200 RPM counts past the register
    };
    for (const auto& c : cases) {
        chip.Poke(reg::kDuty, c.duty);
        clock.Advance(30'000);
        EXPECT_NEAR(chip.Peek(reg::kFan1), c.count, 1) << "duty " << int(c.duty);
    }
    EXPECT_EQ(chip.Peek(reg::kFan2), static_cast<uint8_t>(1350000.0 / (s.fan2Rpm * 2)));
    EXPECT_EQ(chip.Peek(reg::kFan3), 0xFF) << "not fitted";
}

TEST(SimChipTest, VoltagesSitNearNominalWithSmallRepeatableNoise) {
    ManualClock clockA, clockB;
    Scenario s;
    // Two chips with equal scenarios and separate clocks are moved in step and read equally often,
    // so differing noise could not be blamed on timing.
    SimChip a(s, &clockA), b(s, &clockB);
    int lowest = 255, highest = 0;
    for (int i = 0; i < 200; ++i) {
        clockA.Advance(250);
        clockB.Advance(250);
        const uint8_t v = a.Peek(reg::kVolt1);
        ASSERT_EQ(v, b.Peek(reg::kVolt1)) << "the same seed gives the same noise";
        lowest = std::min<int>(lowest, v);
        highest = std::max<int>(highest, v);
    }
    // A count is 8 mV, so 1.5 V falls between 187 and 188.
    EXPECT_GE(lowest, 187);  // 1.5 V is 187.5 counts
    EXPECT_LE(highest, 189);
    EXPECT_LT(lowest, highest) << "there is some noise";
    // The two equal resistors halve 3.3 V to 1.65 V, which is 206.25 counts.
    EXPECT_NEAR(a.Peek(reg::kVolt3), 206, 1);  // 3.3 V behind 10/10
}

TEST(SimChipTest, FaultsActOnlyWhileTheyLast) {
    const struct {
        const char* what;
        // Start and end in milliseconds, kind, sensor and amount. The spike adds its amount at
        // once: 50 + 33 = 83. The drift's amount is per minute: 5 s into the fault 12 × 5 / 60 = 1
        // degree gives 51, and 15 s in it is 3 degrees, giving 53.
        Fault fault;
        uint8_t reg;
        // Reading at 5 s (before), 15 s and 25 s (during), 35 s (after), given a settled
        // card at a fixed temperature of 50 °C and nominal voltages.
        int during1, during2;
    } cases[] = {
        {"not responding",
         {10'000, 30'000, FaultKind::NoResponse, Sensor::All, 0},
         reg::kChipId,
         0xFF,
         0xFF},
        {"spike", {10'000, 30'000, FaultKind::Spike, Sensor::Temp1, 33}, reg::kTemp1, 83, 83},
        {"drift", {10'000, 30'000, FaultKind::Drift, Sensor::Temp1, 12}, reg::kTemp1, 51, 53},
        {"stuck", {10'000, 30'000, FaultKind::Stuck, Sensor::Temp1, 0}, reg::kTemp1, 50, 50},
    };
    for (const auto& c : cases) {
        ManualClock clock;
        Scenario s;
        s.faults = {c.fault};
        SimChip chip(s, &clock);
        // Advancing the clock lets the thermal model move, so the temperature is pinned to 50
        // again before a reading is compared.
        auto settle = [&] { chip.SetTemperature(50); };
        clock.Advance(5'000);
        settle();
        const uint8_t before = chip.Peek(c.reg);
        clock.Advance(10'000);
        settle();
        EXPECT_EQ(chip.Peek(c.reg), c.during1) << c.what;
        clock.Advance(10'000);
        if (c.fault.kind == FaultKind::Stuck)
            chip.SetTemperature(70);  // the model moves on; the reading does not
        else
            settle();
        EXPECT_EQ(chip.Peek(c.reg), c.during2) << c.what;
        clock.Advance(10'000);
        settle();
        EXPECT_EQ(chip.Peek(c.reg), before) << c.what;
    }
}

TEST(SimChipTest, ANonRespondingChipAcknowledgesNothing) {
    ManualClock clock;
    Scenario s;
    s.faults = {{0, 10'000, FaultKind::NoResponse, Sensor::All, 0}};
    InProcessLibrary lib(s, &clock);
    auto& chip = lib.chip();
    // Neither the write nor the read address is acknowledged, and the bytes sent after them must
    // not reach the duty register.
    EXPECT_FALSE(chip.Start(0x5C));
    EXPECT_FALSE(chip.Start(0x5D));
    EXPECT_FALSE(chip.WriteByte(reg::kDuty));
    EXPECT_FALSE(chip.WriteByte(0x40));
    chip.Stop();
    EXPECT_EQ(chip.WriteCount(reg::kDuty), 0u);
    // A transfer through the bus library reports it.
    uint32_t handle = 0, data = 0;
    lib.bus().Init(0);
    // Opening succeeds with a silent chip, because it concerns the port. The chip's silence first
    // shows in the transfer.
    ASSERT_EQ(lib.bus().Access(&handle, kOpen, &data, kPortSecondary), kOk);
    data = 0x5C;
    EXPECT_EQ(lib.bus().Access(&handle, kSend, &data, kPortSecondary | kStart | kAck), kNoAck);
    // The clock now stands exactly at the fault's end, and the chip answers again: the end itself
    // is no longer part of the fault.
    clock.Advance(10'000);
    EXPECT_EQ(chip.Peek(reg::kDuty), 0xFF) << "full duty from power-on";
    // A silent chip also reads 0xFF, so this acknowledgement is what proves that it is back.
    EXPECT_TRUE(chip.Start(0x5C));
}

TEST(ScenarioTest, TheShippedScenarioParses) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(LoadScenarioFile(KESTRONE_SIM_SCENARIO, &s, &error)) << error;
    EXPECT_EQ(s.address, 0x5C);
    EXPECT_EQ(s.port, 0x40u);
    EXPECT_GT(s.load.size(), 2u);
    EXPECT_FALSE(s.faults.empty());
    // Rails count from 0, so this is the third one, whose upper resistor is 10 in the divider.
    EXPECT_DOUBLE_EQ(s.rails[2].r1, 10);
}

// What stands where the scenario should be may be anything; the library must neither wait for
// a writer nor read without end.
TEST(ScenarioTest, OnlyAPlainFileOfSensibleSizeIsRead) {
    test::TempDir dir;
    const std::string fifo = dir.file("fifo.ini"), zero = dir.file("zero.ini"),
                      big = dir.file("big.ini"), type = dir.file("type.ini");
    // Opening a FIFO for reading normally blocks until a writer appears, so the kind of file has
    // to be settled before a plain blocking open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link leads to a device that yields bytes without end and has no useful size, so a size
    // limit alone would not catch it.
    std::filesystem::create_symlink("/dev/zero", zero);
    // One byte beyond the limit, the smallest size that must be refused.
    test::WriteFileText(big, std::string(kMaxScenarioBytes + 1, ';'));
    test::WriteFileText(type, "[Chip]\nType=LM79\n");
    const struct {
        std::string path;
        const char* says;  // null: read
    } cases[] = {
        {fifo, "not a plain file"},
        {zero, "not a plain file"},
        {big, "larger than"},
        {dir.file("none.ini"), "cannot be read"},
        {type, nullptr},
    };
    for (const auto& c : cases) {
        Scenario s;
        std::string error;
        // A null message marks the file that must load, so the result is compared with that.
        EXPECT_EQ(LoadScenarioFile(c.path, &s, &error), c.says == nullptr) << c.path;
        if (c.says) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
    Scenario s;
    std::string error;
    ASSERT_TRUE(LoadScenarioFile(type, &s, &error)) << error;
    EXPECT_EQ(s.type, "LM79");
    // The counterpart to the LM79 file above: the same text with another type is refused, so the
    // type is checked against a list and not just stored.
    EXPECT_FALSE(ParseScenario("[Chip]\nType=LM80\n", &s, &error)) << "not a part we model";
}

TEST(ScenarioTest, MistakesAreReportedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[Chip]\nAdress=0x5C\n", "line 2: unknown key [chip] adress"},
        {"[Faults]\n10=melt,Temp1,5\n", "line 2: a fault is start=kind,sensor,duration[,amount]"},
        {"[Faults]\n10=spike,Temp9,5,1\n",
         "line 2: a fault is start=kind,sensor,duration[,amount]"},
        {"[Voltages]\nVolt1=1.5,10,0,0\n", "line 2: a rail is volts,R1,R2,droop with R2 > 0"},
        {"[Load]\nsoon=0.5\n", "line 2: bad load point"},
        {"[Thermal\n", "line 1: unclosed section"},
        {"[Thermal]\nTimeConstant=0\n", "line 2: TimeConstant must be positive"},
    };
    for (const auto& c : cases) {
        Scenario s;
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, &s, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    Scenario s;
    std::string error;
    // Start and duration are given in seconds and stored as milliseconds: 12.5 s becomes 12500,
    // and 60 s more gives an end of 72500. The sensor name is in lower case, the amount is
    // negative and the text after the semicolon is ignored.
    ASSERT_TRUE(ParseScenario("[Faults]\n12.5=drift,volt2,60,-0.1 ; sagging core\n", &s, &error));
    ASSERT_EQ(s.faults.size(), 1u);
    EXPECT_EQ(s.faults[0].startMs, 12'500);
    EXPECT_EQ(s.faults[0].endMs, 72'500);
    EXPECT_EQ(s.faults[0].sensor, Sensor::Volt2);
    EXPECT_DOUBLE_EQ(s.faults[0].amount, -0.1);
}

}  // namespace
}  // namespace kestrone::test
