// The monitor on the simulated machine as the program folder ships it: its store, its
// ports and its card bus library loaded with dlopen.
#include <gtest/gtest.h>

#include "config/registry_key.h"
#include "machine.h"
#include "monitor/hardware_monitor.h"
#include "sim/sim_power.h"
#include "sim/sim_shell.h"
#include "support/monitor_fakes.h"

namespace kestrone::test {
namespace {

TEST(SimulatedMachineTest, TheMonitorRunsOnTheShippedCard) {
    TempProgramFolder folder;
    std::string error;
    auto machine = OpenSimMachine(folder.sim(), &error);
    ASSERT_TRUE(machine) << error;
    Ports ports = machine->GetPorts();
    ASSERT_TRUE(ports.power && ports.debug && ports.libraries);
    auto* power = static_cast<SimPower*>(ports.power);
    std::vector<std::string> notices;
    power->notice = [&](const std::string& line) { notices.push_back(line); };

    CHardwareMonitor m(ports, BuiltSimBusLibrary());
    ASSERT_TRUE(m.m_Bus.IsLoaded());
    const std::string settings =
        std::string("Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID + "\\save";
    ASSERT_EQ(m.Initialize(HKEY_LOCAL_MACHINE, settings), 0);
    EXPECT_EQ(m.Poll(), 0);
    EXPECT_TRUE(m.IsChipResponding());
    EXPECT_GT(m.Temp[0].Value, 30);
    EXPECT_LT(m.Temp[0].Value, 90);
    EXPECT_NEAR(m.Volt[0].Value, 1.5, 0.02);
    EXPECT_NEAR(m.Volt[1].Value, 1.4, 0.04);
    EXPECT_NEAR(m.Volt[2].Value, 3.3, 0.04);
    EXPECT_EQ(m.Temp[0].Status, 0);

    // A power-off request on the simulated machine is a notice, never the real thing.
    EXPECT_EQ(m.ShutdownWindows(), kResultShutdown);
    EXPECT_EQ(power->powerOffRequests, 1u);
    EXPECT_EQ(power->lastExitFlags, EWX_FORCE | EWX_POWEROFF);
    ASSERT_EQ(notices.size(), 1u);

    // "Set Default" on the shipped card restores a working monitor, not an empty one.
    const uint8_t chip = m.ChipID, hiSpeed = m.FAN[0].HiSpeed;
    m.Temp[0].Enable = false;
    ASSERT_EQ(m.ReloadSettings(HKEY_LOCAL_MACHINE, std::string("Software\\Dravo\\Ostrevan\\") +
                                                       KESTRONE_SUBSYSTEM_ID + "\\Default"),
              0);
    EXPECT_EQ(m.ChipID, chip);
    EXPECT_EQ(m.FAN[0].HiSpeed, hiSpeed);
    EXPECT_TRUE(m.Temp[0].Enable);
    EXPECT_TRUE(m.Temp[0].ShotDown);
    EXPECT_NEAR(m.Volt[0].HiLimit, 1.6, 0.01);
    EXPECT_EQ(m.Poll(), 0);
    EXPECT_TRUE(m.IsChipResponding());

    m.Temp[0].HiLimit = 88;
    m.Finalize();
    uint32_t saved = 0;
    CRegistryKey key(ports.store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(key.ReadDword(settings + "\\Temp1", "HiLimit", saved));
    EXPECT_EQ(saved, 88u);
}

// The web key on the simulated machine says why nothing opens instead of nothing at all;
// everything else opens as before.
TEST(SimulatedShell, AWebAddressSaysWhyItDoesNotOpen) {
    SimShell shell(nullptr);
    const std::pair<const char*, bool> cases[] = {
        {"http://www.dravo.com/", false},
        {"https://example.org/", false},
        {"/tmp/Error.log", true},
    };
    for (const auto& [file, opens] : cases) {
        const int result = shell.ShellExecute("open", file, "");
        EXPECT_EQ(result > 32, opens) << file;
        if (!opens) {
            EXPECT_NE(shell.FailureReason(result).find("simulated machine opens no web sites"),
                      std::string::npos)
                << file;
        }
    }
    EXPECT_EQ(shell.opens.size(), 3u) << "every open is recorded";
}

}  // namespace
}  // namespace kestrone::test
