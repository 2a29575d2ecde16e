// The once-a-second poll: item status codes, the beep, the shutdown timer on the manual
// clock, and the monitor's life from Initialize to Finalize.
#include <gtest/gtest.h>

#include "sim/chip/sim_chip.h"
#include "monitor_test_util.h"
#include "support/forwarding_store.h"

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace kestrone::test {
namespace {

using namespace testreg;

class PollTest : public SimMonitorTest {
protected:
    PollTest() {
        machine.Import(TestSettingsReg());
        m = MakeMonitor();
        EXPECT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
        Normal();
    }
    // Readings inside every limit: 50 °C, 1.5 V, 1.5 V, 3.296 V, FAN2 at 5000 RPM.
    void Normal() {
        SetReg(kTemp1, 50);
        SetReg(kVolt1, 187);
        SetReg(kVolt2, 187);
        SetReg(kVolt3, 206);
        SetReg(kFan2, 135);
    }
    // One poll a second later.
    int PollAfterASecond() {
        machine.clock.Advance(1000);
        return m->Poll();
    }

    std::unique_ptr<CHardwareMonitor> m;
};

TEST_F(PollTest, TemperatureStatus) {
    const struct {
        uint8_t reading;
        double lo, hi;
        int status;
    } cases[] = {
        {50, 0, 90, 0},    {90, 0, 90, 0},   {0, 0, 90, 0}, {91, 0, 90, 30},
        {4, 5, 90, 31},    {55, 60, 50, 30},  // limits crossed: the high test is made last
        {0x85, 0, 140, 0},  // the poll's own comparisons replace the reading's flag
    };
    for (const auto& c : cases) {
        m->Temp[0].LoLimit = c.lo;
        m->Temp[0].HiLimit = c.hi;
        SetReg(kTemp1, c.reading);
        m->Poll();
        EXPECT_EQ(m->Temp[0].Status, c.status) << int(c.reading) << " in " << c.lo << ".." << c.hi;
        EXPECT_EQ(m->Temp[0].OutOfRange, c.status != 0) << int(c.reading);
        EXPECT_EQ(m->Temp[0].Value, c.reading);
    }
}

TEST_F(PollTest, VoltageStatus) {
    // Volt1 and Volt2: 1.4 .. 1.6 V, straight counts of 8 mV; Volt3: 2.992 .. 3.6 V via 10/10.
    const struct {
        int item;
        uint8_t reg, reading;
        int status;
    } cases[] = {
        {0, kVolt1, 187, 0},  {0, kVolt1, 200, 0},  {0, kVolt1, 175, 0}, {0, kVolt1, 201, 10},
        {0, kVolt1, 174, 11}, {1, kVolt2, 250, 10}, {1, kVolt2, 0, 11},  {2, kVolt3, 226, 10},
        {2, kVolt3, 186, 11}, {2, kVolt3, 187, 0},
    };
    for (const auto& c : cases) {
        Normal();
        SetReg(c.reg, c.reading);
        m->Poll();
        const VoltItem& v = m->Volt[c.item];
        EXPECT_EQ(v.Status, c.status) << "Volt" << c.item + 1 << " count " << int(c.reading);
        EXPECT_EQ(v.OutOfRange, c.status != 0)
            << "Volt" << c.item + 1 << " count " << int(c.reading);
    }
}

TEST_F(PollTest, DisabledItemsReadAsZero) {
    m->Temp[0].OutOfRange = true;
    m->Temp[0].Enable = false;
    m->FAN[0].Enable = false;
    m->FAN[1].Enable = false;
    m->Volt[4].Value = 3.3;
    m->Poll();
    EXPECT_EQ(m->Temp[0].Value, 0);
    EXPECT_EQ(m->Temp[0].Status, kStatusDisabled);
    EXPECT_TRUE(m->Temp[0].OutOfRange) << "kept from earlier polls";
    EXPECT_EQ(m->FAN[0].Value, 0);
    EXPECT_EQ(m->FAN[0].Status, kStatusDisabled);
    EXPECT_EQ(m->FAN[1].Value, 0);
    EXPECT_EQ(m->Volt[4].Value, 0);
    EXPECT_EQ(m->Temp[1].Status, kStatusDisabled);
}

TEST_F(PollTest, MeasuredFansReadButNeverAlarm) {
    SetReg(kFan2, 200);  // 3375 RPM
    m->FAN[1].LoLimit = 4000;
    m->Poll();
    EXPECT_DOUBLE_EQ(m->FAN[1].Value, 3375);
    EXPECT_FALSE(m->BeepAlarm);
    EXPECT_TRUE(machine.power.beeps.empty());
}

TEST_F(PollTest, WithoutSmartFanEveryPollRunsTheFanAtFullDuty) {
    m->SetSmartFan(&m->FAN[0], 60, 40, false);
    const uint32_t before = Writes(kFanDutyRegister);
    for (int i = 0; i < 3; ++i) m->Poll();
    EXPECT_EQ(Writes(kFanDutyRegister), before + 3);
    EXPECT_EQ(Reg(kFanDutyRegister), 0xFF);
    EXPECT_EQ(m->FAN[0].FanLevel, 2.0);
}

TEST_F(PollTest, BeepOnceAPollWhileABeepingItemIsOutOfRangeAndTheChipResponds) {
    const struct {
        const char* what;
        uint8_t reg, reading;
        bool beepSwitch;
        bool chipDown;
        bool alarm;
        size_t beeps;
    } cases[] = {
        {"Temp1 hot", kTemp1, 95, true, false, true, 1},
        {"Temp1 hot, no beep switch", kTemp1, 95, false, false, false, 0},
        {"Volt1 low", kVolt1, 100, true, false, true, 1},
        {"Volt2 high", kVolt2, 230, true, false, true, 1},
        {"Volt1 low, chip silent", kVolt1, 100, true, true, true, 0},
        {"Volt3 high never beeps", kVolt3, 240, true, false, false, 0},
    };
    for (const auto& c : cases) {
        Normal();
        machine.power.beeps.clear();
        m->Temp[0].Beep = m->Volt[0].Beep = m->Volt[1].Beep = m->Volt[2].Beep = c.beepSwitch;
        SetReg(c.reg, c.reading);
        // A chip that acknowledges nothing is not responding.
        sim.chip().ClearFaults();
        if (c.chipDown) Silence(1000);
        m->Poll();
        EXPECT_EQ(m->BeepAlarm, c.alarm) << c.what;
        EXPECT_EQ(m->IsChipResponding(), !c.chipDown) << c.what;
        EXPECT_EQ(machine.power.beeps.size(), c.beeps) << c.what;
        if (c.beeps) {
            EXPECT_EQ(machine.power.beeps[0], MB_ICONASTERISK);
        }
    }
}

TEST_F(PollTest, The31stConsecutivePollOutOfRangeRequestsThePowerOff) {
    PollAfterASecond();  // the last poll without a condition
    SetReg(kTemp1, 95);
    for (int poll = 1; poll <= 30; ++poll) ASSERT_EQ(PollAfterASecond(), 0) << "poll " << poll;
    EXPECT_TRUE(machine.power.events.empty());
    EXPECT_EQ(PollAfterASecond(), kResultShutdown);
    EXPECT_EQ(machine.power.events, (std::vector<std::string>{"privilege", "exit 0x0C"}));
}

TEST_F(PollTest, APollWithoutConditionStartsTheCountAgain) {
    SetReg(kVolt1, 100);  // Volt1 has its shutdown switch on
    for (int poll = 1; poll <= 20; ++poll) ASSERT_EQ(PollAfterASecond(), 0);
    Normal();
    PollAfterASecond();
    SetReg(kVolt2, 230);
    for (int poll = 1; poll <= 30; ++poll) ASSERT_EQ(PollAfterASecond(), 0) << "poll " << poll;
    EXPECT_EQ(PollAfterASecond(), kResultShutdown);
}

TEST_F(PollTest, WhileTheChipIsSilentTheTimerNeitherFiresNorRestarts) {
    PollAfterASecond();
    SetReg(kTemp1, 95);
    Silence(40500);
    for (int poll = 1; poll <= 40; ++poll) ASSERT_EQ(PollAfterASecond(), 0) << "poll " << poll;
    EXPECT_EQ(PollAfterASecond(), kResultShutdown) << "41 seconds since the last quiet poll";
}

TEST_F(PollTest, OnlyAReadItemCanPowerTheMachineOff) {
    // A refused limit leaves Temp1 flagged; disabled, it is never read again.
    m->Temp[0].Enable = false;
    m->SetTempLimits(&m->Temp[0], 200, 0, true, true, true);
    ASSERT_TRUE(m->Temp[0].OutOfRange);
    for (int poll = 1; poll <= 40; ++poll) ASSERT_EQ(PollAfterASecond(), 0) << "poll " << poll;
    EXPECT_TRUE(machine.power.events.empty());
}

TEST_F(PollTest, TheShutdownRequestDependsOnTheWindowsVersion) {
    const struct {
        uint32_t platform, major, minor;
        int result;
        std::vector<std::string> events;
    } cases[] = {
        {1, 4, 10, kResultShutdown, {"exit 0x0D"}},
        {2, 4, 0, kResultShutdown, {"exit 0x0D"}},
        {2, 5, 1, kResultShutdown, {"privilege", "exit 0x0C"}},
        {2, 6, 0, 0, {}},
        {1, 3, 95, 0, {}},
    };
    for (const auto& c : cases) {
        machine.os.SetVersion(c.platform, c.major, c.minor, 1000, "");
        machine.power.events.clear();
        EXPECT_EQ(m->ShutdownWindows(), c.result) << c.major << "." << c.minor;
        EXPECT_EQ(machine.power.events, c.events) << c.major << "." << c.minor;
    }
    // An unsupported version leaves the timer running: every later poll asks again.
    machine.os.SetVersion(2, 6, 0, 6000, "");
    SetReg(kTemp1, 95);
    for (int poll = 1; poll <= 35; ++poll) EXPECT_EQ(PollAfterASecond(), 0);
    machine.os.SetVersion(2, 5, 1, 2600, "");
    EXPECT_EQ(PollAfterASecond(), kResultShutdown);
}

// The seconds the window shows before the power-off: on the count the request is made on, and
// none while no request will come.
TEST_F(PollTest, ShutdownSecondsLeftFollowTheCountOfTheRequest) {
    const struct {
        const char* what;
        std::function<void()> change;
        int polls;
        int left;  // after the last of them
    } steps[] = {
        {"quiet", [] {}, 1, -1},
        {"a condition begins", [&] { SetReg(kTemp1, 95); }, 1, 30},
        {"it lasts", [] {}, 2, 28},
        {"the chip falls silent", [&] { Silence(1500); }, 1, -1},
        {"it answers: the count went on", [] {}, 1, 26},
        {"the condition ends", [&] { Normal(); }, 1, -1},
        {"another begins", [&] { SetReg(kVolt1, 100); }, 1, 30},
        {"to the last second", [] {}, 29, 1},
        {"the request is made", [] {}, 1, -1},
        {"none after it", [] {}, 5, -1},
    };
    for (const auto& step : steps) {
        step.change();
        for (int poll = 0; poll < step.polls; ++poll) PollAfterASecond();
        EXPECT_EQ(m->ShutdownSecondsLeft(), step.left) << step.what;
    }
    EXPECT_EQ(machine.power.events, (std::vector<std::string>{"privilege", "exit 0x0C"}));
    // A system the request is not made on counts nothing down.
    machine.os.SetVersion(2, 6, 0, 6000, "");
    Normal();
    PollAfterASecond();
    SetReg(kTemp1, 95);
    PollAfterASecond();
    EXPECT_EQ(m->ShutdownSecondsLeft(), -1);
}

// Whether the chip answers comes from the bus transfers, not from the value read.
TEST_F(PollTest, AFullScaleReadingIsAReadingNotASilentChip) {
    PollAfterASecond();    // the last poll without a condition
    SetReg(kVolt3, 0xFF);  // the last voltage read is at full scale, and the chip answered it
    SetReg(kTemp1, 95);    // while the card really overheats
    machine.power.beeps.clear();
    for (int poll = 1; poll <= 30; ++poll) ASSERT_EQ(PollAfterASecond(), 0) << "poll " << poll;
    EXPECT_TRUE(m->IsChipResponding());
    EXPECT_EQ(m->Volt[2].Status, kStatusVoltHigh);
    EXPECT_EQ(machine.power.beeps.size(), 30u);
    EXPECT_EQ(PollAfterASecond(), kResultShutdown);
}

TEST_F(PollTest, AChipThatAcknowledgesNothingIsSilent) {
    Silence(60000);
    m->Poll();
    EXPECT_FALSE(m->IsChipResponding());
    machine.clock.Advance(61000);
    m->Poll();
    EXPECT_TRUE(m->IsChipResponding());
    m->ChipID = 0x5E;  // nobody answers at this address
    m->Poll();
    EXPECT_FALSE(m->IsChipResponding());
}

// one power-off request per lasting condition.
TEST_F(PollTest, ALastingConditionRequestsThePowerOffOnce) {
    PollAfterASecond();
    SetReg(kTemp1, 95);
    int requests = 0;
    for (int poll = 1; poll <= 45; ++poll)
        if (PollAfterASecond() == kResultShutdown) ++requests;
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(machine.power.events, (std::vector<std::string>{"privilege", "exit 0x0C"}));
    // The condition ends for a poll; a new one that lasts is a new request.
    Normal();
    PollAfterASecond();
    SetReg(kVolt1, 100);
    for (int poll = 1; poll <= 30; ++poll) ASSERT_EQ(PollAfterASecond(), 0) << "poll " << poll;
    EXPECT_EQ(PollAfterASecond(), kResultShutdown);
    EXPECT_EQ(machine.power.events.size(), 4u);
}

// the ticks of the one-second timer come a few milliseconds early or late; the
// request still comes on the 31st poll with the condition.
TEST_F(PollTest, ThePowerOffComesOnThe31stAlarmedPollWhateverTheTimerJitter) {
    const struct {
        int quietMs;    // lateness of the last poll without a condition
        int alarmedMs;  // lateness of the polls with it
    } cases[] = {{15, 0}, {0, 15}, {-15, 0}, {0, -15}, {200, -200}, {-200, 200}};
    int64_t now = 0;  // ms since the start of the test
    auto pollAt = [&](int64_t ms) {
        machine.clock.Advance(ms - now);
        now = ms;
        return m->Poll();
    };
    int64_t base = 0;
    for (const auto& c : cases) {
        base += 100000;
        Normal();
        pollAt(base + c.quietMs);
        machine.power.events.clear();
        SetReg(kTemp1, 95);
        for (int poll = 1; poll <= 30; ++poll)
            ASSERT_EQ(pollAt(base + poll * 1000 + c.alarmedMs), 0)
                << "poll " << poll << " with " << c.quietMs << "/" << c.alarmedMs << " ms";
        EXPECT_EQ(pollAt(base + 31000 + c.alarmedMs), kResultShutdown)
            << c.quietMs << "/" << c.alarmedMs << " ms";
    }
}

TEST_F(PollTest, FinalizeSavesRunsTheFanAtFullDutyAndClosesTheBusOnce) {
    m->SetSmartFan(&m->FAN[0], 60, 40, true);
    SetReg(kTemp1, 30);
    m->Poll();
    ASSERT_EQ(Reg(kFanDutyRegister), 0x60) << "low duty from the smart fan";
    m->Temp[0].HiLimit = 80;
    ASSERT_EQ(sim.bus().openCount(), 1);

    m->Finalize();
    EXPECT_EQ(Dword(std::string(kSettings) + "\\Temp1", "HiLimit"), 80u);
    EXPECT_EQ(Reg(kFanDutyRegister), 0xFF);
    EXPECT_EQ(sim.bus().openCount(), 0);

    const uint32_t writes = Writes(kFanDutyRegister);
    m->Temp[0].HiLimit = 70;
    m->Finalize();
    EXPECT_EQ(Writes(kFanDutyRegister), writes);
    EXPECT_EQ(Dword(std::string(kSettings) + "\\Temp1", "HiLimit"), 80u);
}

// The fan goes to full duty before the save, which may wait for a store another program
// holds; and the save is one transaction, so a store that fails part-way keeps nothing.
TEST_F(PollTest, FinalizeRunsTheFanFirstAndSavesAllOrNothing) {
    // Every write, also those inside the transaction, goes through the probe.
    class Probe final : public test::ForwardingStore {
    public:
        Probe(IRegistryStore* inner, std::function<void()> onWrite)
            : ForwardingStore(inner), onWrite_(std::move(onWrite)) {}
        bool SetValue(HKEY r, std::string_view p, std::string_view n, uint32_t t, const uint8_t* d,
                      size_t s) override {
            onWrite_();
            return inner_->SetValue(r, p, n, t, d, s);
        }
        bool Transaction(const std::function<bool(IRegistryStore&)>& body) override {
            ++transactions;
            return inner_->Transaction([&](IRegistryStore&) { return body(*this); });
        }
        int transactions = 0;

    private:
        std::function<void()> onWrite_;
    };

    SetReg(kTemp1, 30);
    std::vector<uint8_t> dutyAtWrites;
    Probe probe(machine.store.get(), [&] { dutyAtWrites.push_back(Reg(kFanDutyRegister)); });
    Ports ports = machine.monitorPorts();
    ports.store = &probe;
    CHardwareMonitor monitor(ports, MonitorMachine::kLibrary);
    monitor.ChipID = 0x5C;
    ASSERT_EQ(monitor.Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
    monitor.SetSmartFan(&monitor.FAN[0], 60, 40, true);
    monitor.Poll();
    ASSERT_EQ(Reg(kFanDutyRegister), 0x60);
    dutyAtWrites.clear();
    monitor.Temp[0].HiLimit = 77;
    monitor.Finalize();
    ASSERT_FALSE(dutyAtWrites.empty());
    EXPECT_EQ(dutyAtWrites.front(), 0xFF) << "the save began before the fan ran at full duty";
    EXPECT_EQ(probe.transactions, 1);
    EXPECT_EQ(Dword(std::string(kSettings) + "\\Temp1", "HiLimit"), 77u);
}

TEST_F(PollTest, WithoutTheBusLibraryTheMonitorReadsNothingAndStaysSilent) {
    MonitorMachine bare;  // no library at all
    bare.Import(TestSettingsReg());
    CHardwareMonitor lost(bare.monitorPorts(), MonitorMachine::kLibrary);
    ASSERT_EQ(lost.Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
    for (int poll = 1; poll <= 40; ++poll) {
        bare.clock.Advance(1000);
        EXPECT_EQ(lost.Poll(), 0);
    }
    EXPECT_FALSE(lost.IsChipResponding());
    EXPECT_TRUE(bare.power.beeps.empty());
    EXPECT_TRUE(bare.power.events.empty());
    lost.Finalize();
}

TEST(PollOnTheSimulatedCardTest, TheFactorySettingsReadTheSimulatedChipWithinLimits) {
    MonitorMachine machine;
    simchip::Scenario scenario;
    std::string error;
    ASSERT_TRUE(simchip::LoadScenarioFile(KESTRONE_SIM_SCENARIO, &scenario, &error)) << error;
    scenario.faults.clear();
    simchip::InProcessLibrary sim(scenario, &machine.clock);
    machine.loader.Provide(MonitorMachine::kLibrary, [&](const char* n) { return sim.Symbol(n); });
    std::ifstream reg(KESTRONE_MONITOR_FACTORY_REG);
    std::stringstream text;
    text << reg.rdbuf();
    machine.Import(text.str());

    CHardwareMonitor m(machine.monitorPorts(), MonitorMachine::kLibrary);
    const std::string path =
        std::string("Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID + "\\save";
    ASSERT_EQ(m.Initialize(HKEY_LOCAL_MACHINE, path), 0);
    double hottest = 0;
    for (int second = 0; second < 900; ++second) {
        machine.clock.Advance(1000);
        ASSERT_EQ(m.Poll(), 0) << "second " << second;
        ASSERT_TRUE(m.IsChipResponding());
        ASSERT_EQ(m.Temp[0].Status, 0) << "second " << second << ": " << m.Temp[0].Value;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(m.Volt[k].Status, 0)
                << "Volt" << k + 1 << " at second " << second << ": " << m.Volt[k].Value;
        hottest = std::max(hottest, m.Temp[0].Value);
    }
    EXPECT_GT(hottest, 55) << "the load profile heats the card";
    EXPECT_NEAR(m.Volt[0].Value, 1.5, 0.02);
    EXPECT_NEAR(m.Volt[1].Value, 1.4, 0.04);
    EXPECT_NEAR(m.FAN[1].Value, 4300, 50);
    EXPECT_TRUE(machine.power.beeps.empty());
}

}  // namespace
}  // namespace kestrone::test
