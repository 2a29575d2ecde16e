// The settings tree: what is loaded from where, what is saved back, the voltage
// conversions on the way, and the defaults and restore source.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "monitor_test_util.h"

namespace kestrone::test {
namespace {

// Item subkeys are numbered from 1 while the arrays in the monitor start at 0, so Volt3 here is
// m->Volt[2] in the tests below.
const std::string kFan1 = std::string(kSettings) + "\\FAN1";
const std::string kTemp1 = std::string(kSettings) + "\\Temp1";
const std::string kVolt1 = std::string(kSettings) + "\\Volt1";
const std::string kVolt3 = std::string(kSettings) + "\\Volt3";

// Adds nothing to its base and only gives these tests a suite name of their own. GoogleTest builds
// a new fixture object for each test.
class SettingsTest : public SimMonitorTest {};

TEST_F(SettingsTest, LoadsTheChipValuesAndEveryItemOfTheTree) {
    machine.Import(TestSettingsReg());
    auto m = MakeMonitor();
    // LoadSettings returns true on failure, so success is asserted as false. SaveSettings works
    // the other way round and returns true when it has saved.
    ASSERT_FALSE(m->LoadSettings(HKEY_LOCAL_MACHINE, kSettings));

    EXPECT_EQ(m->ChipID, 0x5C);
    EXPECT_EQ(m->FanDiv, 2);
    EXPECT_EQ(m->FanDivAddr, 0x47);
    EXPECT_EQ(m->Time, 0x1234u);

    const FanItem& f = m->FAN[0];
    EXPECT_EQ(f.Addr, 0x60);
    EXPECT_EQ(f.LoLimitAddr, 0x61);
    EXPECT_TRUE(f.Enable && f.EnableWarning && f.SmartFAN);
    EXPECT_FALSE(f.ShotDown || f.Beep);
    EXPECT_EQ(f.LoBound, 2700);
    EXPECT_EQ(f.LoLimit, 3000);
    EXPECT_EQ(f.HiTemp, 60);
    EXPECT_EQ(f.LoTemp, 40);
    EXPECT_EQ(f.HiSpeed, 0xF0);
    EXPECT_EQ(f.MidSpeed, 0xA0);
    EXPECT_EQ(f.LoSpeed, 0x60);
    EXPECT_TRUE(m->FAN[1].Enable);
    EXPECT_FALSE(m->FAN[2].Enable);

    const TempItem& t = m->Temp[0];
    EXPECT_EQ(t.Addr, 0x64);
    EXPECT_EQ(t.HiLimitAddr, 0x65);
    EXPECT_EQ(t.LoLimitAddr, 0x66);
    EXPECT_TRUE(t.Enable && t.EnableWarning && t.ShotDown && t.Beep);
    EXPECT_EQ(t.HiBound, 127);
    EXPECT_EQ(t.HiLimit, 90);

    const VoltItem& v3 = m->Volt[2];
    EXPECT_EQ(v3.R1, 10);
    EXPECT_EQ(v3.R2, 10);
    // A stored voltage is a count of 8 mV at the chip, scaled up by the divider as (R1 + R2) / R2.
    // Here 187 counts are 1.496 V at the chip, and 20 / 10 doubles that to 2.992 V.
    EXPECT_DOUBLE_EQ(v3.LoLimit, 187 * 20 * 0.008 / 10);
    EXPECT_DOUBLE_EQ(v3.HiLimit, 3.6);
    EXPECT_DOUBLE_EQ(v3.HiBound, 237 * 20 * 0.008 / 10);
    // This item's divider leaves the voltage as it is: 175 counts are 1.4 V and 200 counts are 1.6
    // V.
    EXPECT_DOUBLE_EQ(m->Volt[0].LoLimit, 1.4);
    EXPECT_DOUBLE_EQ(m->Volt[0].HiLimit, 1.6);
}

TEST_F(SettingsTest, SubkeyNamesCompareWithCaseAndOnlyTheSevenAreRead) {
    // Two kinds of key must be ignored: fan1 and TEMP1 name real items in the wrong case, while
    // Temp2 and Volt4 are outside the seven that are read (FAN1 to FAN3, Temp1, Volt1 to Volt3).
    // The store itself finds keys without regard to case, so the load has to compare the names
    // itself.
    machine.Import(R"(Windows Registry Editor Version 5.00
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save]
"ChipID"=dword:0000005c
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\fan1]
"Enable"=hex:01
"LoLimit"=dword:00000064
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\TEMP1]
"Enable"=hex:01
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\Temp2]
"Enable"=hex:01
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\Volt4]
"Enable"=hex:01
)");
    auto m = MakeMonitor();
    // A preset that is neither zero nor the stored 100. If it survives, the item was skipped
    // altogether, not read and not zeroed.
    m->FAN[0].LoLimit = 7;
    ASSERT_FALSE(m->LoadSettings(HKEY_LOCAL_MACHINE, kSettings));
    EXPECT_FALSE(m->FAN[0].Enable);
    EXPECT_EQ(m->FAN[0].LoLimit, 7);
    EXPECT_FALSE(m->Temp[0].Enable);
    EXPECT_FALSE(m->Temp[1].Enable);
    EXPECT_FALSE(m->Volt[3].Enable);

    // Saving writes none of them either.
    m->SaveSettings(HKEY_LOCAL_MACHINE, kSettings);
    // The item still holds 7 in memory, so the stored 0x64 (100) shows that the save did not take
    // fan1 for FAN1.
    EXPECT_EQ(Dword(std::string(kSettings) + "\\fan1", "LoLimit"), 100u);
    // A stored flag is 0 or 1, so a 9 that is still here after the read means no Beep value was
    // written under Temp2.
    uint8_t flag = 9;
    Key().ReadBinary(std::string(kSettings) + "\\Temp2", "Beep", &flag, 1);
    EXPECT_EQ(flag, 9);
}

TEST_F(SettingsTest, AKeyWithoutSubkeysLoadsAndInitializeEnablesTheThreeVoltages) {
    machine.Import(R"(Windows Registry Editor Version 5.00
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save]
"ChipID"=dword:0000005c
"FanDiv"=dword:00000002
"FanDivAddr"=dword:00000047
"Time"=dword:00000000
)");
    auto m = MakeMonitor();
    ASSERT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
    for (const auto& f : m->FAN) EXPECT_FALSE(f.Enable);
    for (const auto& t : m->Temp) EXPECT_FALSE(t.Enable);
    // Volt1 to Volt3 come out enabled though the tree has no subkey for them. Fans and
    // temperatures get no such treatment and stay off.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m->Volt[i].Enable, i < 3) << "Volt" << i + 1;
}

TEST_F(SettingsTest, AMissingKeyFailsLoadingAndInitialization) {
    auto m = MakeMonitor();
    // An arbitrary value the failed load must leave alone: a missing key may not half overwrite
    // the monitor.
    m->ChipID = 0x33;
    EXPECT_TRUE(m->LoadSettings(HKEY_LOCAL_MACHINE, kSettings));
    EXPECT_EQ(m->ChipID, 0x33);
    EXPECT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, kSettings), kResultNoSettings);
}

TEST_F(SettingsTest, AValueMissingFromAnItemKeyReadsAsZero) {
    machine.Import(TestSettingsReg());
    machine.store->DeleteValue(HKEY_LOCAL_MACHINE, kTemp1, "HiLimit");
    machine.store->DeleteValue(HKEY_LOCAL_MACHINE, kTemp1, "Beep");
    auto m = MakeMonitor();
    // Presets other than zero and false, so the zeros below can only come from the load. A missing
    // value inside an existing item key is cleared, unlike a missing item key, which leaves the
    // whole item as it was.
    m->Temp[0].HiLimit = 55;
    m->Temp[0].Beep = true;
    ASSERT_FALSE(m->LoadSettings(HKEY_LOCAL_MACHINE, kSettings));
    EXPECT_EQ(m->Temp[0].HiLimit, 0);
    EXPECT_FALSE(m->Temp[0].Beep);
    EXPECT_EQ(m->Temp[0].HiBound, 127);  // the rest as stored
}

// One stored count, the divider it is read through, and the voltage that must come out.
struct LoadVoltCase {
    uint32_t raw;
    int32_t r1, r2;
    double volts;
};

TEST_F(SettingsTest, VoltagesLoadThroughTheItemsOwnDivider) {
    // Each expected value is raw * 0.008 * (R1 + R2) / R2. For 255 with 15 and 10, that is 2.04 V
    // at the chip times 2.5, which gives 5.1 V. With R1 = 0 the factor is 1, whatever R2 is, as
    // long as it is not zero.
    const LoadVoltCase cases[] = {
        {125, 0, 1, 1.0},
        {125, 10, 10, 2.0},
        {100, 10, 10, 1.6},
        {187, 0, 1, 1.496},
        {0, 10, 10, 0.0},
        {255, 15, 10, 5.1},
        {125, 7, 0, 0.0},  // no usable divider: 0 V, nothing
                           // divided by zero
        {125, 0, 0, 0.0},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty tree, so Volt1 holds just the three values written here
        // and nothing from the case before.
        machine.store->DeleteKey(HKEY_LOCAL_MACHINE, "Software\\Dravo");
        Key().WriteDword(kVolt1, "R1", static_cast<uint32_t>(c.r1));
        Key().WriteDword(kVolt1, "R2", static_cast<uint32_t>(c.r2));
        Key().WriteDword(kVolt1, "HiLimit", c.raw);
        auto m = MakeMonitor();
        ASSERT_FALSE(m->LoadSettings(HKEY_LOCAL_MACHINE, kSettings));
        EXPECT_NEAR(m->Volt[0].HiLimit, c.volts, 1e-12)
            << c.raw << " counts, R1 " << c.r1 << ", R2 " << c.r2;
    }
}

// The way back: a voltage in memory, its divider, and the count the save must store for it.
struct SaveCase {
    const char* what;
    double value;
    int32_t r1, r2;
    uint32_t stored;  // 0xDEADBEEF: left as it was
};

TEST_F(SettingsTest, SavedNumbersTakeTheIntegerPart) {
    // The count is the integer part of volts * R2 / (R1 + R2) / 0.008. 1.503 V gives 187.875 and
    // is stored as 187. 1.496 V is 187 counts exactly, but floating point division can land just
    // below that, and a bare cut would then store 186. With R2 = 0 there is no count to compute,
    // so nothing is written.
    const SaveCase volts[] = {
        {"2.0 V, R1 = R2", 2.0, 10, 10, 125},  {"1.6 V, R1 = R2", 1.6, 10, 10, 100},
        {"1.496 V, direct", 1.496, 0, 1, 187}, {"1.503 V, direct", 1.503, 0, 1, 187},
        {"R2 = 0", 1.5, 10, 0, 0xDEADBEEF},    {"R1 = R2 = 0", 1.5, 0, 0, 0xDEADBEEF},
    };
    for (const auto& c : volts) {
        machine.store->DeleteKey(HKEY_LOCAL_MACHINE, "Software\\Dravo");
        // Writing a value and deleting it again leaves an empty Volt1 key. The save fills only
        // item keys that exist, so without this step no limit would be stored in any of the cases.
        Key().WriteDword(kVolt1, "Enable", 0);  // the subkey exists
        machine.store->DeleteValue(HKEY_LOCAL_MACHINE, kVolt1, "Enable");
        auto m = MakeMonitor();
        m->Volt[0].R1 = c.r1;
        m->Volt[0].R2 = c.r2;
        m->Volt[0].HiLimit = c.value;
        m->SaveSettings(HKEY_LOCAL_MACHINE, kSettings);
        EXPECT_EQ(Dword(kVolt1, "HiLimit"), c.stored) << c.what;
    }

    machine.Import(TestSettingsReg());
    auto m = MakeMonitor();
    // Plain numbers are cut as well, not rounded: 89.99 is stored as 89. This monitor has loaded
    // nothing, so the save works from the fields alone.
    m->FAN[0].LoLimit = 2999.9;
    m->FAN[0].HiTemp = 61.7;
    m->Temp[0].HiLimit = 89.99;
    m->FAN[0].MidSpeed = 0xAB;
    m->SaveSettings(HKEY_LOCAL_MACHINE, kSettings);
    EXPECT_EQ(Dword(kFan1, "LoLimit"), 2999u);
    EXPECT_EQ(Dword(kFan1, "HiTemp"), 61u);
    EXPECT_EQ(Dword(kTemp1, "HiLimit"), 89u);
    EXPECT_EQ(Dword(kFan1, "MidSpeed"), 0xABu);
}

TEST_F(SettingsTest, EveryStoredCountSurvivesLoadAndSave) {
    // Converting to volts and back must not lose a count at each run of the program.
    const std::string kVolt2 = std::string(kSettings) + "\\Volt2";
    // Factors of 1, 2, 1, 2.5, 3 and 1.68. The uneven ones are the hard part, because the voltage
    // is then seldom an exact binary fraction and the way back may fall just short of the whole
    // count.
    const int32_t dividers[][2] = {{0, 1}, {10, 10}, {0, 10}, {15, 10}, {20, 10}, {68, 100}};
    for (const auto& d : dividers) {
        // Both voltages that a save writes get the same divider. Their two limits each carry four
        // counts per round, so 64 rounds go through all 256.
        for (const std::string& item : {kVolt1, kVolt2}) {
            Key().WriteDword(item, "R1", static_cast<uint32_t>(d[0]));
            Key().WriteDword(item, "R2", static_cast<uint32_t>(d[1]));
        }
        for (uint32_t raw = 0; raw < 64; ++raw) {
            // Four limits a quarter of the range apart cover every count.
            Key().WriteDword(kVolt1, "LoLimit", raw);
            Key().WriteDword(kVolt1, "HiLimit", raw + 64);
            Key().WriteDword(kVolt2, "LoLimit", raw + 128);
            Key().WriteDword(kVolt2, "HiLimit", raw + 192);
            auto m = MakeMonitor();
            ASSERT_FALSE(m->LoadSettings(HKEY_LOCAL_MACHINE, kSettings));
            // No field is changed between load and save, so any difference in the store comes from
            // the conversion itself. A limit that lost one count here would creep down with each
            // further load and save.
            m->SaveSettings(HKEY_LOCAL_MACHINE, kSettings);
            const std::string divider =
                "R1 " + std::to_string(d[0]) + " R2 " + std::to_string(d[1]);
            ASSERT_EQ(Dword(kVolt1, "LoLimit"), raw) << divider;
            ASSERT_EQ(Dword(kVolt1, "HiLimit"), raw + 64) << divider;
            ASSERT_EQ(Dword(kVolt2, "LoLimit"), raw + 128) << divider;
            ASSERT_EQ(Dword(kVolt2, "HiLimit"), raw + 192) << divider;
        }
    }
}

TEST_F(SettingsTest, SaveWritesOnlyFan1Temp1Volt1AndVolt2InTheirTypes) {
    machine.Import(TestSettingsReg());
    auto m = MakeMonitor();
    ASSERT_FALSE(m->LoadSettings(HKEY_LOCAL_MACHINE, kSettings));
    m->Time = 77;
    m->FAN[0].SmartFAN = false;
    // These edits of FAN2 and Volt3 stay in memory. Had Volt3's 3.0 V been saved, its 10/10
    // divider would have made 187 of it, not the 225 (3.6 V) expected below.
    m->FAN[1].LoLimit = 4000;  // FAN2, FAN3 and Volt3 are never written
    m->Volt[2].HiLimit = 3.0;
    m->Volt[1].Beep = false;
    m->SaveSettings(HKEY_LOCAL_MACHINE, kSettings);

    EXPECT_EQ(Dword(kSettings, "Time"), 77u);
    EXPECT_EQ(Dword(std::string(kSettings) + "\\FAN2", "LoLimit"), 3000u);
    EXPECT_EQ(Dword(kVolt3, "HiLimit"), 225u);
    auto smart = machine.store->GetValue(HKEY_LOCAL_MACHINE, kFan1, "SmartFAN");
    ASSERT_TRUE(smart);
    // Flags are stored as a single REG_BINARY byte and numbers as REG_DWORD.
    EXPECT_EQ(smart->type, REG_BINARY);
    EXPECT_EQ(smart->data, std::vector<uint8_t>{0});
    auto beep =
        machine.store->GetValue(HKEY_LOCAL_MACHINE, std::string(kSettings) + "\\Volt2", "Beep");
    ASSERT_TRUE(beep);
    EXPECT_EQ(beep->data, std::vector<uint8_t>{0});
    auto limit = machine.store->GetValue(HKEY_LOCAL_MACHINE, kVolt1, "LoLimit");
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->type, REG_DWORD);
    EXPECT_EQ(Dword(kVolt1, "LoLimit"), 175u);
    // Addresses, bounds and dividers are the installation's and stay as they are.
    EXPECT_EQ(Dword(kVolt1, "LoBound"), 150u);
}

TEST_F(SettingsTest, TheThreeFansReadDifferentValues) {
    // All three keys hold the same values, so every difference in the results comes from the
    // load's own rules for each fan.
    machine.Import(R"(Windows Registry Editor Version 5.00
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save]
"ChipID"=dword:0000005c
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\FAN1]
"Enable"=hex:01
"SmartFAN"=hex:01
"HiSpeed"=dword:00000110
"HiTemp"=dword:0000003c
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\FAN2]
"Enable"=hex:01
"SmartFAN"=hex:01
"HiSpeed"=dword:00000110
"HiTemp"=dword:0000003c
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\FAN3]
"Enable"=hex:01
"SmartFAN"=hex:01
"HiSpeed"=dword:00000110
"HiTemp"=dword:0000003c
)");
    const struct {
        bool enable, smartFan;
        // 0x110 does not fit in a byte, so 0x10 remains. FAN2 and FAN3 read no HiSpeed at all and
        // stay at 0.
        uint8_t hiSpeed;  // the low byte of what is stored
    } kFans[] = {{true, true, 0x10}, {true, false, 0}, {false, false, 0}};
    auto m = MakeMonitor();
    ASSERT_FALSE(m->LoadSettings(HKEY_LOCAL_MACHINE, kSettings));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m->FAN[i].Enable, kFans[i].enable) << "FAN" << i + 1;
        EXPECT_EQ(m->FAN[i].SmartFAN, kFans[i].smartFan) << "FAN" << i + 1;
        EXPECT_EQ(m->FAN[i].HiSpeed, kFans[i].hiSpeed) << "FAN" << i + 1;
        EXPECT_EQ(m->FAN[i].HiTemp, 60) << "FAN" << i + 1;
    }
}

TEST_F(SettingsTest, ASaveWritesTheValuesOfEachItemInItsOrder) {
    // The item keys start empty, so whatever is listed afterwards was written by the save. Volt2
    // needs an R2 other than zero, or its two limits would be left out; the missing R1 reads as 0.
    machine.Import(R"(Windows Registry Editor Version 5.00
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save]
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\FAN1]
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\Temp1]
[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\Volt2]
"R2"=dword:00000001
)");
    auto m = MakeMonitor();
    ASSERT_FALSE(m->LoadSettings(HKEY_LOCAL_MACHINE, kSettings));
    ASSERT_TRUE(m->SaveSettings(HKEY_LOCAL_MACHINE, kSettings));
    const struct {
        const char* key;
        std::vector<std::string> names;
    } kItems[] = {
        {"", {"Time"}},
        {"\\FAN1",
         {"Enable", "EnableWarning", "ShotDown", "SmartFAN", "Beep", "LoLimit", "HiTemp", "LoTemp",
          "HiSpeed", "MidSpeed", "LoSpeed"}},
        {"\\Temp1", {"Enable", "EnableWarning", "Beep", "ShotDown", "LoLimit", "HiLimit"}},
        {"\\Volt2", {"R2", "Enable", "EnableWarning", "Beep", "ShotDown", "LoLimit", "HiLimit"}},
    };
    // The comparison covers order as well as names, and relies on the store listing values in the
    // order they were first written. R2 therefore leads in Volt2: the import put it there before
    // the save.
    for (const auto& item : kItems) {
        std::vector<std::pair<std::string, RegValue>> values;
        ASSERT_TRUE(machine.store->ListValues(HKEY_LOCAL_MACHINE, kSettings + std::string(item.key),
                                              &values));
        std::vector<std::string> names;
        for (const auto& v : values) names.push_back(v.first);
        EXPECT_EQ(names, item.names) << item.key;
    }
}

TEST_F(SettingsTest, SavingToAMissingKeyCreatesItWithTimeOnly) {
    auto m = MakeMonitor();
    m->Time = 5;
    EXPECT_TRUE(m->SaveSettings(HKEY_LOCAL_MACHINE, kSettings));
    EXPECT_EQ(Dword(kSettings, "Time"), 5u);
    // No subkey at index 0 and no value at index 1: the new key holds Time and nothing else, as a
    // save does not create item keys.
    EXPECT_FALSE(machine.store->EnumSubKey(HKEY_LOCAL_MACHINE, kSettings, 0));
    EXPECT_FALSE(machine.store->EnumValue(HKEY_LOCAL_MACHINE, kSettings, 1));
}

TEST_F(SettingsTest, DefaultsComeFromTheDefaultKeyBesideTheSettings) {
    machine.Import(TestSettingsReg());
    auto m = MakeMonitor();
    ASSERT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
    EXPECT_EQ(m->FAN[0].DefHiTemp, 65);
    EXPECT_EQ(m->FAN[0].DefLoTemp, 45);
    EXPECT_EQ(m->Temp[0].DefLoLimit, 5);
    EXPECT_EQ(m->Temp[0].DefHiLimit, 85);
    // 1.44 V is 180 counts through Volt1's factor of 1. Volt3's 3.2 V below is 200 counts, doubled
    // by its divider.
    EXPECT_DOUBLE_EQ(m->Volt[0].DefLoLimit, 1.44);
    EXPECT_DOUBLE_EQ(m->Volt[0].DefHiLimit, 195 * 0.008);
    EXPECT_DOUBLE_EQ(m->Volt[2].DefLoLimit, 3.2);  // through Volt3's 10/10 divider

    // Without the defaults key the defaults stay as they were.
    machine.store->DeleteKey(HKEY_LOCAL_MACHINE, "Software\\Dravo\\Ostrevan\\2C58\\Default");
    m->Temp[0].DefHiLimit = 70;
    // False here means that the key was not found, whereas LoadSettings reports a missing key with
    // true.
    EXPECT_FALSE(m->LoadDefaults(HKEY_LOCAL_MACHINE, kSettings));
    EXPECT_EQ(m->Temp[0].DefHiLimit, 70);
}

TEST_F(SettingsTest, ReloadLoadsTheSourceAndSavesItAsTheSettings) {
    machine.Import(TestSettingsReg());
    auto m = MakeMonitor();
    ASSERT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);

    // Only the source is passed in. The result is saved under the path given to Initialize, so
    // Initialize has to come first.
    EXPECT_EQ(m->ReloadSettings(HKEY_LOCAL_MACHINE, "Software\\Dravo\\Ostrevan\\2C58\\default"), 0)
        << "the defaults key loads (its Temp1 has no Enable, so it is disabled)";
    EXPECT_EQ(m->Temp[0].HiLimit, 85);
    EXPECT_EQ(Dword(kTemp1, "HiLimit"), 85u);

    m->Temp[0].HiLimit = 77;
    // The source is checked before anything is changed: the edited 77 stays in memory, and it is
    // not saved over the stored 85 either.
    EXPECT_EQ(m->ReloadSettings(HKEY_LOCAL_MACHINE, "Software\\Nowhere"), kResultNoSource);
    EXPECT_EQ(m->Temp[0].HiLimit, 77);
    EXPECT_EQ(Dword(kTemp1, "HiLimit"), 85u);
}

// A file that cannot be opened gives an empty string and no error, so the caller has to check for
// that.
std::string ReadText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST_F(SettingsTest, TheFactorySettingsOfTheSimulatedCardLoad) {
    const std::string reg = ReadText(KESTRONE_MONITOR_FACTORY_REG);
    ASSERT_FALSE(reg.empty()) << KESTRONE_MONITOR_FACTORY_REG;
    machine.Import(reg);
    auto m = MakeMonitor();
    // The path is built from the configured subsystem ID and not taken from kSettings, because the
    // factory file is written for that card.
    const std::string path =
        std::string("Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID + "\\save";
    ASSERT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, path), 0);
    // The stored ChipID must be the address at which the simulated chip answers, or the factory
    // settings would not fit the simulated card.
    EXPECT_EQ(m->ChipID, sim.chip().address());
    EXPECT_EQ(m->Temp[0].HiLimit, 90);
    EXPECT_EQ(m->Temp[0].LoBound, 0);
    EXPECT_EQ(m->Temp[0].HiBound, 127);
    // The tolerance only absorbs floating point error. A single count is 8 mV, so a limit that is
    // off by one count still fails.
    EXPECT_NEAR(m->Volt[0].LoLimit, 1.4, 1e-9);
    EXPECT_NEAR(m->Volt[0].HiLimit, 1.6, 1e-9);
    EXPECT_LT(m->Volt[1].LoLimit, 1.4);
    EXPECT_GT(m->Volt[1].HiLimit, 1.4);
    EXPECT_EQ(m->Temp[0].DefHiLimit, 90);
    EXPECT_TRUE(m->FAN[0].SmartFAN);
}

}  // namespace
}  // namespace kestrone::test
