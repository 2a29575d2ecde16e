/*
 * Runs the display adapter code against copies of the built simulated machines and compares what
 * it reports and writes with fixed values. A SimRig copies one machine folder into a temporary
 * folder, opens it there, adds the driver ports and reads the card's ids; a test then builds a
 * CVgaAdapter from the rig's ports and maker id. Changes to clocks, modes or startup entries are
 * checked in the places they land: the simulated screen, applied-clocks.ini or the registry store.
 * Each rig has its own copy, so one test's writes don't reach the next. The last test needs no rig
 * and feeds a small description straight to the simulators.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "adapter/vga_adapter.h"
#include "config/profile_file.h"
#include "config/registry_key.h"
#include "machine.h"
#include "sim/driver/sim_display.h"
#include "support/adapter_fakes.h"

namespace kestrone {
namespace {

namespace fs = std::filesystem;
using test::ManualClock;
using test::TempDir;

// The identity of the simulated machine, with the program in `folder`.
class ProgramIn final : public IOSIdentity {
public:
    ProgramIn(IOSIdentity* inner, std::string folder) : inner_(inner), folder_(std::move(folder)) {}
    bool GetVersionEx(OSVERSIONINFOA* info) override { return inner_->GetVersionEx(info); }
    uint32_t GetVersion() override { return inner_->GetVersion(); }
    uint16_t GetUserDefaultLangID() override { return inner_->GetUserDefaultLangID(); }
    std::string GetWindowsDirectory() override { return inner_->GetWindowsDirectory(); }
    // The one answer that is not passed on. Paths the program derives from its own location then
    // fall in the temporary folder.
    std::string GetModuleFileName() override { return folder_ + "/kestrone"; }
    std::string GetComputerName() override { return inner_->GetComputerName(); }
    uint32_t GetLastError() override { return inner_->GetLastError(); }
    void SetLastError(uint32_t e) override { inner_->SetLastError(e); }

private:
    // Not owned: it points into the Machine, which has to outlive this object.
    IOSIdentity* inner_;
    std::string folder_;
};

// A copy of one of the built simulated machines, with the program folder's Torvel.ini,
// running on a manual clock.
struct SimRig {
    // Throws when the machine does not open, because ASSERT macros cannot be used in a
    // constructor; GoogleTest reports the exception as a failure with the error text.
    explicit SimRig(const std::string& name) {
        const fs::path built = fs::path(test::ProgramPath(name));
        fs::copy(built, dir.file(name), fs::copy_options::recursive);
        fs::copy_file(test::ProgramPath("Torvel.ini"), dir.file("Torvel.ini"));
        std::string error;
        machine = OpenSimMachine(dir.file(name), &error);
        if (!machine) throw std::runtime_error(error);
        // Comes before GetPorts, so that the ports taken below can include what this adds. The
        // clock is passed by address and must stay alive as long as the machine.
        AddSimDriverPorts(*machine, dir.file(name) + "/machine.ini", &clock);
        identity = std::make_unique<ProgramIn>(machine->os.get(), dir.path());
        ports = machine->GetPorts();
        // Changes only the rig's copy of the ports; machine->os stays the original, to which
        // ProgramIn forwards its other calls.
        ports.os = identity.get();
        CProfileFile description(dir.file(name) + "/machine.ini", ports.files);
        makerId = description.ReadString("Card", "MakerId");
        subsystemId = description.ReadString("Card", "SubsystemId");
    }
    // Reads through the machine's own store, so it shows what the adapter has written there.
    std::string Hklm(const std::string& key, const std::string& name) {
        CRegistryKey k(machine->store.get());
        k.SetRoot(HKEY_LOCAL_MACHINE);
        return k.ReadString(key, name);
    }

    // The order of these members matters. They are destroyed from last to first: identity goes
    // before the machine it points into, the machine before the clock it was given, and the folder
    // after them all.
    TempDir dir;
    ManualClock clock;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<IOSIdentity> identity;
    Ports ports;
    std::string makerId, subsystemId;
};

TEST(SimulatedMachines, WindowsXp) {
    SimRig rig("sim");
    CVgaAdapter adapter(true, rig.ports, rig.makerId);
    ASSERT_TRUE(adapter.IsDetected());
    const VgaInfo* info = adapter.GetVgaInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subsystemDeviceId, rig.subsystemId);
    EXPECT_EQ(info->deviceId, "0322");
    EXPECT_EQ(info->driverVersion, "4403");
    EXPECT_EQ(info->modelName, "Talvex FX5200 Vorn");
    EXPECT_EQ(info->chipType, "GeForce FX 5200");
    EXPECT_EQ(info->memorySizeText, "128MB");
    EXPECT_EQ(info->biosVersion, "4.34.20.54.00");
    EXPECT_EQ(info->currentWidth, 1024);
    EXPECT_EQ(info->currentBits, 32);
    EXPECT_EQ(info->currentRefresh, 75);

    uint16_t core = 0, mem = 0;
    adapter.GetDefaultClocks(core, mem);
    EXPECT_EQ(core, 250);
    EXPECT_EQ(mem, 400);
    // The Windows 98 machine gives the same 250 and 400 but expects true here, so the numbers
    // alone would not tell which source was used.
    EXPECT_FALSE(adapter.Card().Clocks().UsesIniDefaults());

    adapter.SetClocks(280, 430, true);
    CProfileFile applied(rig.dir.file("sim/applied-clocks.ini"), rig.ports.files);
    EXPECT_EQ(applied.ReadInt("Clocks", "Core", 0), 280);
    EXPECT_EQ(applied.ReadInt("Clocks", "Memory", 0), 430);

    // The question answers nothing: the new mode goes back after its countdown.
    auto* display = static_cast<SimDisplay*>(rig.machine->display.get());
    EXPECT_FALSE(adapter.Modes().ChangeMode({800, 600, 16, 85}));
    // One change to 800x600 and one back. Without the count, a mode that was never tried would
    // pass the two checks below as well.
    EXPECT_EQ(display->changeCount(), 2);
    EXPECT_EQ(display->current().dmPelsWidth, 1024u);
    EXPECT_EQ(display->current().dmDisplayFrequency, 75u);
}

TEST(SimulatedMachines, WindowsXpModeLists) {
    SimRig rig("sim");
    CVgaAdapter adapter(true, rig.ports, rig.makerId);
    test::RecordingChoiceList res, col, ref;
    adapter.AttachModeLists(&res, &col, &ref);
    EXPECT_EQ(res.items.size(), 6u);
    EXPECT_EQ(res.Selected(), "1024x768");
    EXPECT_EQ(col.items,
              (std::vector<std::string>{"256 Colors", "High Color(16 bit)", "True Color(32 bit)"}));
    // Two entries that are not rates come first, so a rate's position in the list is offset by
    // two.
    EXPECT_EQ(ref.items, (std::vector<std::string>{"Adapter Default", "Optimal", "60Hz", "70Hz",
                                                   "72Hz", "75Hz", "85Hz"}));
    EXPECT_EQ(ref.Selected(), "75Hz");
}

TEST(SimulatedMachines, Windows98) {
    SimRig rig("sim-win98");
    CVgaAdapter adapter(true, rig.ports, rig.makerId);
    ASSERT_TRUE(adapter.IsDetected());
    EXPECT_TRUE(adapter.Card().Keys().IsOldDriver());
    // The record holds the revision as decimal text: 161 is hexadecimal A1.
    EXPECT_EQ(adapter.Card().Record()[CDeviceRecord::kHwRevision], "161");
    EXPECT_TRUE(adapter.Card().Clocks().UsesIniDefaults());  // this driver writes no defaults
    uint16_t core = 0, mem = 0;
    adapter.GetDefaultClocks(core, mem);
    EXPECT_EQ(core, 250);
    EXPECT_EQ(mem, 400);
    const VgaInfo* info = adapter.GetVgaInfo();
    EXPECT_EQ(info->driverVersion, "2313");
    EXPECT_EQ(info->chipType, "");
    EXPECT_EQ(info->currentBits, 16);
    EXPECT_EQ(info->currentRefresh, 75);  // the screen says 0: the registry's rate

    test::RecordingChoiceList res, col, ref;
    adapter.AttachModeLists(&res, &col, &ref);
    EXPECT_EQ(res.Selected(), "1024x768");
    EXPECT_EQ(col.Selected(), "High Color(16 bit)");
    EXPECT_EQ(ref.items, (std::vector<std::string>{"Adapter Default", "Optimal", "60Hz", "72Hz",
                                                   "75Hz", "85Hz"}));
    EXPECT_EQ(ref.Selected(), "75Hz");

    adapter.SetLoadOnStartup(true);
    EXPECT_EQ(rig.Hklm("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "NvInitialize"),
              "RUNDLL32.EXE NvQTwk.dll,NvXTInit");
    // The quotes keep a folder name with spaces together as one program path, apart from the -s
    // argument.
    EXPECT_EQ(rig.Hklm("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "TVStart"),
              "\"" + rig.dir.path() + "/TVStart.exe\" -s");

    EXPECT_FALSE(adapter.Modes().ChangeMode({800, 600, 16, -1}));
    // Rolled back: the old mode's values are in place again.
    EXPECT_EQ(rig.Hklm("Config\\0001\\Display\\Settings", "RefreshRate"), "75");
    // The registry separates width and height with a comma, unlike the "1024x768" of the choice
    // list.
    EXPECT_EQ(rig.Hklm("Config\\0001\\Display\\Settings", "Resolution"), "1024,768");
}

TEST(SimulatedMachines, ClocksAppliedAtWindowsStart) {
    SimRig rig("sim");
    CProfileFile applied(rig.dir.file("sim/applied-clocks.ini"), rig.ports.files);
    EXPECT_EQ(applied.ReadInt("Clocks", "Core", 0), 250);  // the defaults at first
    CVgaAdapter adapter(true, rig.ports, rig.makerId);
    adapter.SetClocks(300, 450, false);
    adapter.SetLoadOnStartup(true);
    // The next start of the same machine runs the registered component.
    std::string error;
    // Opens the same folder a second time, so it finds the registry and files the first machine
    // left there.
    auto again = OpenSimMachine(rig.dir.file("sim"), &error);
    ASSERT_TRUE(again) << error;
    // The same CProfileFile object gave 250 above, so this also relies on ReadInt seeing the
    // file's present content.
    EXPECT_EQ(applied.ReadInt("Clocks", "Core", 0), 300);
    EXPECT_EQ(applied.ReadInt("Clocks", "Memory", 0), 450);
}

TEST(SimulatedMachines, DeviceListOfTheXpMachine) {
    SimRig rig("sim");
    auto devices = rig.machine->devices->PresentDevices();
    ASSERT_TRUE(devices);
    int withoutIds = 0, cards = 0;
    for (const auto& d : *devices) {
        if (d.status == PresentDevice::Status::kNoHardwareId) ++withoutIds;
        // The subsystem id comes before the maker id in the SUBSYS part. The test for an empty
        // list must come first, since a device may have no ids to index.
        if (!d.hardwareIds.empty() && d.hardwareIds[0] == "PCI\\VEN_10DE&DEV_0322&SUBSYS_" +
                                                              rig.subsystemId + rig.makerId +
                                                              "&REV_A1")
            ++cards;
    }
    // A device without a hardware id stays in the list with its own status instead of being
    // dropped.
    EXPECT_EQ(withoutIds, 1);
    EXPECT_EQ(cards, 1);
}

TEST(SimulatedMachines, DescriptionValues) {
    TempDir dir;
    test::WriteFileText(
        dir.file("m.ini"),
        "[Display]\nResolutions=800x600\nDepths=16\nRates=60,85\nCurrent=800x600x16@60\n"
        "[Driver]\nCore=300\nDelayMs=0x10\n");
    SimDisplay display = SimDisplay::FromDescription(dir.file("m.ini"));
    // One resolution times one depth times two rates gives two modes.
    EXPECT_EQ(display.modes().size(), 2u);
    DisplayModeRecord wanted;
    wanted.dmPelsWidth = 800, wanted.dmPelsHeight = 600, wanted.dmBitsPerPel = 16;
    // This is -1 as an unsigned value and names no listed rate. The simulator then settles on 85,
    // not on the 60 it started with.
    wanted.dmDisplayFrequency = 0xFFFFFFFFu;
    EXPECT_EQ(display.ChangeDisplaySettings(wanted, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(display.current().dmDisplayFrequency, 85u);
    // Only depth 16 is described, so the same size at 32 bits is a bad mode.
    wanted.dmBitsPerPel = 32;
    EXPECT_EQ(display.ChangeDisplaySettings(wanted, 0), DISP_CHANGE_BADMODE);
    display.SetFailChanges(true);
    // The request is still the 32-bit one, so the forced failure takes precedence over the bad
    // mode.
    EXPECT_EQ(display.ChangeDisplaySettings(wanted, 0), DISP_CHANGE_FAILED);
    SimDriverSettings s = LoadSimDriverSettings(dir.file("m.ini"));
    EXPECT_EQ(s.core, 300);
    // The description has no memory clock, so this is the default; the delay below shows that 0x10
    // is read as hexadecimal, giving 16.
    EXPECT_EQ(s.memory, 400);
    EXPECT_EQ(s.delayMs, 16u);
}

}  // namespace
}  // namespace kestrone
