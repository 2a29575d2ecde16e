/*
 * Checks where the driver's registry values are looked for, how the clock pair is packed into one
 * number, and how the driver's component is restarted until its values appear. A simulated machine
 * supplies the registry store, the clock and the driver component through its ports. A keys object
 * must be set up with a driver version, a driver key and a device subkey before it resolves or
 * stores anything. The search then replaces the device subkey with the revision that holds
 * "Homer", restarting the component if no revision does.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "adapter/hardware_id.h"
#include "adapter/nv_tweak_keys.h"
#include "config/registry_key.h"
#include "support/adapter_fakes.h"

namespace kestrone {
namespace {

using test::AdapterTestMachine;

constexpr char kPath[] = "PCI\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1\\4&2B8260C3&0&0008";
constexpr char kNtBase[] = "Software\\NVIDIA Corporation\\Global\\NVtweak\\Devices\\";

// Adds up the recorded sleeps in milliseconds, the total time the code under test asked to wait.
uint32_t Total(const std::vector<uint32_t>& sleeps) {
    return std::accumulate(sleeps.begin(), sleeps.end(), 0u);
}

TEST(ClockEncoding, DecodingGivesThePairBack) {
    // The extreme values, 0 and all bits set among them, show that no choice of homer loses bits
    // of either clock.
    for (uint32_t homer : {0u, 1u, 0x5A3C19E7u, 0xFFFFFFFFu, 0x80000000u, 12345u}) {
        const uint32_t v = EncodeClocks(250, 400, homer, 802);
        uint16_t core = 0, mem = 0;
        DecodeClocks(v, homer, 802, &core, &mem);
        EXPECT_EQ(core, 250) << homer;
        EXPECT_EQ(mem, 400) << homer;
        // The device number is mixed in too, so a value encoded for one card does not fit another.
        EXPECT_NE(EncodeClocks(250, 400, homer, 794), v) << homer;
    }
    // The value as the driver computes it.
    EXPECT_EQ(EncodeClocks(250, 400, 0, 802),
              ((400u ^ 802 ^ 0x4E56) << 16) | (250u ^ 802 ^ 0x4E56));
}

TEST(NvTweakKeys, LocationsByDriverAndSystem) {
    AdapterTestMachine t;
    const std::string driverKey = "System\\CurrentControlSet\\Services\\Class\\DISPLAY\\0000";
    const struct {
        bool is9x;
        uint16_t version;
        HKEY root13;
        std::string path13, path26;
        const char* runName;
    } kCases[] = {
        {true, 2313, HKEY_LOCAL_MACHINE, driverKey + "\\NVIDIA\\NVTweak\\Hardware",
         driverKey + "\\NVIDIA\\NVTweak", "NvInitialize"},
        {true, 2500, HKEY_CURRENT_USER, std::string(kNtBase) + "X&INST00\\Hardware",
         "Software\\NVIDIA Corporation\\Global\\NVtweak", "NvCplDaemon"},
        {false, 2313, HKEY_CURRENT_USER, std::string(kNtBase) + "X&INST00\\Hardware",
         "Software\\NVIDIA Corporation\\Global\\NVtweak", "NvCplDaemon"},
    };
    // The per-machine driver key is used just for the 9x system with driver 2313. The same system
    // with 2500, and the other system with 2313, both go to the current user's tree, so neither
    // the version nor the system decides alone.
    for (const auto& c : kCases) {
        CNvTweakKeys keys(t.ports(), c.is9x);
        EXPECT_FALSE(keys.Resolve(kNvKeyHardware));  // nothing before the set-up
        keys.SetUp(c.version, driverKey, DeviceSubkeyOf("X"));
        auto k13 = keys.Resolve(kNvKeyHardware);
        ASSERT_TRUE(k13);
        EXPECT_EQ(k13->root, c.root13) << c.version;
        EXPECT_EQ(k13->path, c.path13);
        EXPECT_EQ(keys.Resolve(kNvKeyOptions)->path, c.path26);
        EXPECT_EQ(
            *keys.Resolve(kNvKeyGlobal),
            (NvKeyLocation{HKEY_LOCAL_MACHINE, "Software\\NVIDIA Corporation\\Global\\NVTweak"}));
        EXPECT_EQ(keys.Resolve(kNvKeyRun)->path,
                  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
        // A number that names no key gives an empty result, even after the set-up.
        EXPECT_FALSE(keys.Resolve(14));
        EXPECT_EQ(keys.RunName(), c.runName);
    }
}

TEST(NvTweakKeys, ValuesAndStrings) {
    AdapterTestMachine t;
    CNvTweakKeys keys(t.ports(), false);
    // Starts at a value other than 0 so that the check below can show a failed read leaves the
    // caller's variable alone.
    uint32_t v = 7;
    EXPECT_FALSE(keys.WriteDword(kNvKeyHardware, "Homer", 1));  // not ready
    EXPECT_FALSE(keys.ReadDword(kNvKeyHardware, "Homer", v));
    keys.SetUp(4403, "k", DeviceSubkeyOf("B"));
    EXPECT_FALSE(keys.ReadDword(kNvKeyHardware, "Homer", v));
    EXPECT_EQ(v, 7u);
    EXPECT_TRUE(keys.WriteString(kNvKeyRun, "NvCplDaemon", "RUNDLL32.EXE NvCpl.dll,NvStartup"));
    auto stored = t.m.store->GetValue(
        HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "NvCplDaemon");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, REG_SZ);
    // The command line has 32 characters, and the stored size counts the zero after them.
    EXPECT_EQ(stored->data.size(), 33u);  // with the terminating zero
    keys.PutBackClockValues({5, 6, 0, 8, 0});
    NvClockValues read;
    keys.ReadClockValues(&read);
    EXPECT_EQ(read.homer, 5u);
    EXPECT_EQ(read.bart, 6u);
    EXPECT_EQ(read.krusty, 0u);
    EXPECT_EQ(read.bart3D, 8u);
    // After the delete the three values checked here read as 0, the same as a value stored as 0,
    // so a reader cannot tell the two apart.
    keys.DeleteClockValues();
    NvClockValues none;
    keys.ReadClockValues(&none);
    EXPECT_EQ(none.homer + none.bart + none.bart3D, 0u);
}

TEST(NvTweakKeys, RestartWaitsForHomer) {
    const struct {
        uint32_t delayMs;
        bool componentThere;
        uint32_t waited;
        size_t starts;
    } kCases[] = {
        {400, true, 1100, 1},   // answers within the first wait
        {1050, true, 1200, 1},  // by the second read
        {1500, true, 2400, 2},  // during the second attempt
        {0, false, 3900, 3},    // never: three attempts of 1000 + 3 x 100
    };
    // An attempt starts the component, waits 1000 ms and then reads up to three times, with 100 ms
    // after each read, a successful one included. With a delay of 1050 the read at 1000 fails and
    // the one at 1100 succeeds, which makes 1200. With 1500 the first attempt ends at 1300, and
    // the second reads at 2300 and ends at 2400.
    for (const auto& c : kCases) {
        AdapterTestMachine t;
        SimDriverSettings s = t.driver->settings();
        s.delayMs = c.delayMs;
        // The component then writes under another key, so "Homer" never turns up where the wait
        // looks for it.
        if (!c.componentThere) s.hardwareKey = "HKEY_LOCAL_MACHINE\\Elsewhere";
        t.SetDriver(s);
        CNvTweakKeys keys(t.ports(), false);
        keys.SetUp(4403, "", DeviceSubkeyOf("VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1"));
        keys.RestartNvPanel(true);
        EXPECT_EQ(Total(t.m.clock.sleeps), c.waited) << c.delayMs;
        EXPECT_EQ(t.driver->starts().size(), c.starts) << c.delayMs;
        EXPECT_EQ(t.driver->starts()[0].parameters, "NvCpl.dll,NvStartup");
        // CoolBits and the Run entry must be there in each case, also when the component never
        // answered.
        uint32_t coolBits = 0;
        CRegistryKey hklm(t.m.store.get());
        hklm.SetRoot(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(
            hklm.ReadDword("Software\\NVIDIA Corporation\\Global\\NVTweak", "CoolBits", coolBits));
        EXPECT_EQ(coolBits, 3u);
        EXPECT_EQ(
            hklm.ReadString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "NvCplDaemon"),
            "RUNDLL32.EXE NvCpl.dll,NvStartup");
    }
}

// The revision the driver keeps its values under, found from the hardware path's revision.
TEST(NvTweakKeys, DeviceSubkeySearch) {
    // Gives the base of a hardware path whose revision has been stepped the given number of times
    // from the start.
    auto revisionAfter = [](const char* from, int steps) {
        std::string base = std::string("VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_") + from;
        for (int i = 0; i < steps; ++i) StepRevision(base);
        return base;
    };
    const struct {
        const char* pathRevision;
        int stepsToValues;  // where "Homer" sits; -1 nowhere
        bool found;
        int restarts;
    } kCases[] = {
        {"A1", 0, true, 0},   {"A1", 2, true, 0},  // A3 comes after A2
        {"AF", 1, true, 0},                        // B0
        {"F9", 1, true, 0},                        // 00
        {"A1", 159, true, 0},  // the last revision before the search comes round again
    };
    // There are 16 x 10 = 160 revisions in the ring, so 159 steps from A1 end at A0 and one more
    // would be A1 again.
    for (const auto& c : kCases) {
        AdapterTestMachine t;
        SimDriverSettings s = t.driver->settings();
        s.hardwareKey = "HKEY_LOCAL_MACHINE\\Nowhere";  // the component creates nothing
        t.SetDriver(s);
        const std::string valuesAt = revisionAfter(c.pathRevision, c.stepsToValues);
        const uint32_t homer = 99;
        t.m.store->SetValue(HKEY_CURRENT_USER,
                            std::string(kNtBase) + valuesAt + "&INST00\\Hardware", "Homer",
                            REG_DWORD, reinterpret_cast<const uint8_t*>(&homer), 4);
        CNvTweakKeys keys(t.ports(), false);
        const std::string path = "PCI\\" + revisionAfter(c.pathRevision, 0) + "\\4&0";
        // The device subkey is left empty because the search below has to fill it in.
        keys.SetUp(4403, "", "");
        keys.FindDeviceSubkey(path);
        const std::string expected = c.found ? valuesAt : revisionAfter(c.pathRevision, 0);
        EXPECT_EQ(keys.DeviceSubkey(), "Devices\\" + expected + "&INST00")
            << c.pathRevision << "+" << c.stepsToValues;
        // Values found by the first search must not lead to a start of the component.
        EXPECT_EQ(t.driver->starts().size(), static_cast<size_t>(3 * c.restarts));
    }
}

TEST(NvTweakKeys, SearchGivesUpAfter161ChangedRevisions) {
    AdapterTestMachine t;
    SimDriverSettings s = t.driver->settings();
    s.hardwareKey = "HKEY_LOCAL_MACHINE\\Nowhere";
    t.SetDriver(s);
    // The counting store wraps the machine's own and goes into the ports before the keys object is
    // built, so that the object's reads pass through it.
    test::CountingStore counting(t.m.store.get());
    Ports ports = t.ports();
    ports.store = &counting;
    CNvTweakKeys keys(ports, false);
    keys.SetUp(4403, "", "");
    keys.FindDeviceSubkey(std::string(test::kTestCardId) + "\\4&0");
    // Two searches of 1 + 161 reads, and the restart between them reading 3 times in each
    // of its 3 attempts.
    EXPECT_EQ(counting.Reads("Homer"), 2 * 162 + 9);
    // The 161st step from A1 has gone round to A2, yet the result is the path's own revision and
    // not the last one tried.
    EXPECT_EQ(keys.DeviceSubkey(), "Devices\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1&INST00");
}

TEST(NvTweakKeys, SearchRestartsTheComponentOnceWhenNoRevisionHasValues) {
    AdapterTestMachine t;  // the component creates the values under REV_A1 after 400 ms
    CNvTweakKeys keys(t.ports(), false);
    keys.SetUp(4403, "", "");
    // The first search finds nothing and restarts the component. Its values are there at the first
    // read, hence one start and 1000 + 100 ms, and the second search meets them at the path's own
    // revision.
    keys.FindDeviceSubkey(std::string(test::kTestCardId) + "\\4&0");
    EXPECT_EQ(keys.DeviceSubkey(), "Devices\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1&INST00");
    EXPECT_EQ(t.driver->starts().size(), 1u);
    EXPECT_EQ(Total(t.m.clock.sleeps), 1100u);
}

}  // namespace
}  // namespace kestrone
