#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/registry_key.h"
#include "monitor/hardware_monitor.h"
#include "sim/chip/in_process.h"
#include "sim/chip/sim_chip.h"
#include "support/monitor_fakes.h"

namespace kestrone::test {

inline constexpr const char* kSettings = "Software\\Dravo\\Ostrevan\\2C58\\save";

// A monitor on the in-process simulated chip. Sensor items of the tests point at plain
// registers of the chip (0x60 and up), so a test sets a reading with Poke.
class SimMonitorTest : public ::testing::Test {
protected:
    SimMonitorTest() : SimMonitorTest(simchip::Scenario{}) {}
    explicit SimMonitorTest(const simchip::Scenario& scenario) : sim(scenario, &machine.clock) {
        machine.loader.Provide(MonitorMachine::kLibrary,
                               [this](const char* name) { return sim.Symbol(name); });
    }

    std::unique_ptr<CHardwareMonitor> MakeMonitor() {
        auto m =
            std::make_unique<CHardwareMonitor>(machine.monitorPorts(), MonitorMachine::kLibrary);
        m->ChipID = 0x5C;
        return m;
    }

    uint8_t Reg(uint8_t index) { return sim.chip().Peek(index); }
    void SetReg(uint8_t index, uint8_t value) { sim.chip().Poke(index, value); }
    uint32_t Writes(uint8_t index) { return sim.chip().WriteCount(index); }
    uint32_t AllWrites() {
        uint32_t n = 0;
        for (int i = 0; i < 256; ++i) n += Writes(static_cast<uint8_t>(i));
        return n;
    }
    // The chip stops answering on the bus from now on for `ms` (it acknowledges nothing).
    void Silence(int64_t ms) {
        const int64_t now = sim.chip().NowMs();
        sim.chip().InjectFault(
            {now, now + ms, simchip::FaultKind::NoResponse, simchip::Sensor::All, 0});
    }

    CRegistryKey Key() {
        CRegistryKey key(machine.store.get());
        key.SetRoot(HKEY_LOCAL_MACHINE);
        return key;
    }
    uint32_t Dword(const std::string& path, const char* name, uint32_t otherwise = 0xDEADBEEF) {
        uint32_t v = otherwise;
        Key().ReadDword(path, name, v);
        return v;
    }

    MonitorMachine machine;
    simchip::InProcessLibrary sim;
};

// The registers the test settings use.
namespace testreg {
inline constexpr uint8_t kFan1 = 0x60, kFan1Limit = 0x61, kFan2 = 0x62, kFan2Limit = 0x63;
inline constexpr uint8_t kTemp1 = 0x64, kTemp1Hi = 0x65, kTemp1Lo = 0x66;
inline constexpr uint8_t kVolt1 = 0x68, kVolt1Hi = 0x69, kVolt1Lo = 0x6A;
inline constexpr uint8_t kVolt2 = 0x6B, kVolt2Hi = 0x6C, kVolt2Lo = 0x6D;
inline constexpr uint8_t kVolt3 = 0x6E, kVolt3Hi = 0x6F, kVolt3Lo = 0x70;
}  // namespace testreg

// A complete settings tree on the test registers: ChipID 0x5C, FanDiv 2; smart fan on with
// 40/60 °C; Temp1 0..90 °C (bounds 0..127), every switch on; Volt1 and Volt2 straight to the
// pin (R1 0, R2 1) with limits 1.4..1.6 V (175..200) and bounds 1.2..1.8 V; Volt3 behind
// 10/10 with 3.0..3.6 V (187..225) and bounds 2.8..3.792 V; defaults beside it.
std::string TestSettingsReg();

}  // namespace kestrone::test
