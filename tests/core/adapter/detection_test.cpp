/*
 * Checks how CVgaAdapter finds the display card of a given maker and what it reports with and
 * without one. The tests first fill an AdapterTestMachine with fake devices, registry values and
 * driver files, and then construct the adapter over its ports. On the NT family the card is found
 * through the setup interface's device list, on Windows 98 through the configuration manager
 * entries under HKEY_DYN_DATA. Detection needs a driver file as well as a matching card, and the
 * clock and start-up calls fail without it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "adapter/vga_adapter.h"
#include "config/registry_key.h"
#include "support/adapter_fakes.h"

namespace kestrone {
namespace {

using test::AdapterTestMachine;
using test::kTestCardId;
using test::kTestMaker;

const std::string kInstance = "4&2B8260C3&0&0008";
const std::string kCardPath = std::string(kTestCardId) + "\\" + kInstance;

// Stores text as the bytes of a zero-terminated UTF-16 little-endian string. Each char becomes its
// own byte followed by 0, so keep the text ASCII; "NV34" gives 4 * 2 + 2 = 10 bytes.
void SetUtf16(IRegistryStore& store, const std::string& key, const std::string& name,
              const std::string& text) {
    std::vector<uint8_t> bytes;
    for (char c : text) bytes.push_back(static_cast<uint8_t>(c)), bytes.push_back(0);
    bytes.push_back(0), bytes.push_back(0);
    store.SetValue(HKEY_LOCAL_MACHINE, key, name, REG_BINARY, bytes.data(), bytes.size());
}

TEST(Detection, FindsTheMakersCardOnTheNtFamily) {
    AdapterTestMachine t;
    t.WriteDriverFiles("6.14.10.4403");
    t.AddCard(kCardPath);
    CVgaAdapter adapter(true, t.ports(), kTestMaker);
    ASSERT_TRUE(adapter.IsDetected());
    EXPECT_TRUE(t.m.messages.shown.empty());
    const CDeviceRecord& r = adapter.Card().Record();
    EXPECT_EQ(r[CDeviceRecord::kVendorId], "10DE");
    EXPECT_EQ(r[CDeviceRecord::kDeviceId], "0322");
    // The subsystem field holds the device first and the vendor second: SUBSYS_C0DED7A0 splits
    // into C0DE and D7A0.
    EXPECT_EQ(r[CDeviceRecord::kSubsystemVendorId], "D7A0");
    EXPECT_EQ(r[CDeviceRecord::kSubsystemDeviceId], "C0DE");
    EXPECT_EQ(r[CDeviceRecord::kClass], "Display");
    EXPECT_EQ(r[CDeviceRecord::kDeviceDesc], "Talvex FX5200 Vorn");
    EXPECT_EQ(r[CDeviceRecord::kHwRevision], "");  // missing value: empty field
    EXPECT_EQ(r[CDeviceRecord::kInstancePath], kCardPath);
    // The device number is the hexadecimal id as an integer: 0x0322 = 3 * 256 + 2 * 16 + 2 = 802.
    // The driver version is the last group of the file version, here 4403.
    EXPECT_EQ(adapter.Card().deviceNumber(), 802);
    EXPECT_EQ(adapter.Card().driverVersion(), 4403);
    EXPECT_EQ(
        adapter.Card().driverKey(),
        "System\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000");
    const VgaInfo* info = adapter.GetVgaInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subsystemDeviceId, "C0DE");
    EXPECT_EQ(info->deviceId, "0322");
    EXPECT_EQ(info->driverVersion, "4403");
    EXPECT_EQ(info->modelName, "Talvex FX5200 Vorn");
    EXPECT_EQ(info->currentWidth, 1024);
    EXPECT_EQ(info->currentRefresh, 75);
}

// The setup-interface walk: which device lists find the card.
TEST(Detection, SetupInterfaceWalk) {
    using S = PresentDevice::Status;
    // devices and classes run in parallel by index, so an unreadable device still has an empty
    // class entry to keep later ones aligned. The maker id may stand anywhere in the hardware id:
    // DEV_D7A0 with SUBSYS_00000000 is a match, while SUBSYS_C0DE1043 without D7A0 elsewhere is
    // not.
    const struct {
        const char* what;
        std::vector<std::pair<S, std::string>> devices;  // first hardware id and its instance class
        std::vector<std::string> classes;
        bool detected;
        const char* deviceId;
    } kCases[] = {
        {"another maker's card",
         {{S::kOk, "PCI\\VEN_10DE&DEV_0322&SUBSYS_C0DE1043&REV_A1"}},
         {"Display"},
         false,
         ""},
        {"class in any case", {{S::kOk, kTestCardId}}, {"dIsPlAy"}, true, "0322"},
        {"other class passed over",
         {{S::kOk, kTestCardId}, {S::kOk, "PCI\\VEN_10DE&DEV_0311&SUBSYS_C0DED7A0&REV_A1"}},
         {"Media", "Display"},
         true,
         "0311"},
        {"maker id outside the subsystem field",
         {{S::kOk, "PCI\\VEN_10DE&DEV_D7A0&SUBSYS_00000000"}},
         {"Display"},
         true,
         "D7A0"},
        {"another vendor",
         {{S::kOk, "PCI\\VEN_1002&DEV_0322&SUBSYS_C0DED7A0&REV_A1"}},
         {"Display"},
         false,
         ""},
        {"device without the property skipped",
         {{S::kNoHardwareId, ""}, {S::kOk, kTestCardId}},
         {"", "Display"},
         true,
         "0322"},
        {"read error ends the walk",
         {{S::kError, ""}, {S::kOk, kTestCardId}},
         {"", "Display"},
         false,
         ""},
    };
    for (const auto& c : kCases) {
        AdapterTestMachine t;
        t.WriteDriverFiles("6.14.10.4403");
        for (size_t i = 0; i < c.devices.size(); ++i) {
            const auto& [status, id] = c.devices[i];
            if (status != S::kOk) {
                t.devices.AddWithStatus(status);
                continue;
            }
            // Each device gets a second, shorter id with DEV_0322. The rows expecting 0311 and
            // D7A0 therefore also show that the device id is taken from the first one.
            t.devices.Add({id, "PCI\\VEN_10DE&DEV_0322"});
            const std::string key = "System\\CurrentControlSet\\Enum\\" + id + "\\" + kInstance;
            t.m.store->SetValue(HKEY_LOCAL_MACHINE, key, "Class", REG_SZ,
                                reinterpret_cast<const uint8_t*>(c.classes[i].c_str()),
                                c.classes[i].size() + 1);
        }
        CVgaAdapter adapter(true, t.ports(), kTestMaker);
        EXPECT_EQ(adapter.IsDetected(), c.detected) << c.what;
        EXPECT_EQ(adapter.Card().Record()[CDeviceRecord::kDeviceId], c.deviceId) << c.what;
        if (!c.detected) {
            // An ASSERT, because shown[0] is read next and must exist.
            ASSERT_EQ(t.m.messages.shown.size(), 1u) << c.what;
            EXPECT_EQ(t.m.messages.shown[0].caption, "Device Detect Error!");
            EXPECT_EQ(t.m.messages.shown[0].text,
                      "Device Detect Error!\nDravo Display Card not Found!");
            EXPECT_EQ(t.m.messages.shown[0].type, MB_OK | MB_ICONERROR);
        }
    }
}

TEST(Detection, NoDeviceListMeansNoCard) {
    AdapterTestMachine t;
    t.WriteDriverFiles("6.14.10.4403");
    t.AddCard(kCardPath);
    // The registry entry and the driver files are in place, so the missing device list alone makes
    // detection fail.
    t.devices.devices.reset();
    CVgaAdapter quiet(false, t.ports(), kTestMaker);
    EXPECT_FALSE(quiet.IsDetected());
    EXPECT_TRUE(t.m.messages.shown.empty());  // no message when errors are not shown
}

// nvopengl.dll supplies the driver version when nvcpl.dll is gone. With neither file detection
// fails, even though the card itself is present.
TEST(Detection, DriverVersionFromEitherFile) {
    const struct {
        const char* what;
        bool cpl, openGl;
        bool detected;
    } kCases[] = {
        {"both", true, true, true},
        {"only nvopengl.dll", false, true, true},
        {"neither", false, false, false},
    };
    for (const auto& c : kCases) {
        AdapterTestMachine t;
        t.AddCard(kCardPath);
        if (c.cpl || c.openGl) t.WriteDriverFiles("6.14.10.441");
        if (!c.cpl) std::filesystem::remove(t.SystemFolder() + "nvcpl.dll");
        CVgaAdapter adapter(true, t.ports(), kTestMaker);
        EXPECT_EQ(adapter.IsDetected(), c.detected) << c.what;
        if (c.detected) {
            EXPECT_EQ(adapter.GetVgaInfo()->driverVersion, "441") << c.what;
        }
    }
}

TEST(Detection, ConfigurationManagerWalkOnWindows98) {
    AdapterTestMachine t;
    t.Use98();
    t.WriteDriverFiles("4.13.01.2313");
    auto setKey = [&](const std::string& entry, const std::string& value) {
        t.m.store->SetValue(HKEY_DYN_DATA, "Config Manager\\Enum\\" + entry, "HardWareKey", REG_SZ,
                            reinterpret_cast<const uint8_t*>(value.c_str()), value.size() + 1);
    };
    // The first entry belongs to another vendor, and the second has the card's id but ends in a
    // bus location. Both must be passed over for the instance path to end in 000800.
    setKey("C0000001", "PCI\\VEN_8086&DEV_7190&SUBSYS_00000000&REV_03\\BUS_00&DEV_00&FUNC_00");
    setKey("C0000002", std::string(kTestCardId) + "\\BUS_01&DEV_00&FUNC_00");  // the bus node
    t.AddCard(std::string(kTestCardId) + "\\000800", "DISPLAY", "DISPLAY\\0000");
    CVgaAdapter adapter(true, t.ports(), kTestMaker);
    ASSERT_TRUE(adapter.IsDetected());
    EXPECT_EQ(adapter.Card().Record()[CDeviceRecord::kInstancePath],
              std::string(kTestCardId) + "\\000800");
    EXPECT_EQ(adapter.Card().driverKey(),
              "System\\CurrentControlSet\\Services\\Class\\DISPLAY\\0000");
    EXPECT_EQ(adapter.Card().driverVersion(), 2313);
    EXPECT_TRUE(adapter.Card().Keys().IsOldDriver());
    EXPECT_EQ(t.devices.calls, 0);  // the setup interface is not asked on Windows 98
    const VgaInfo* info = adapter.GetVgaInfo();
    ASSERT_TRUE(info);
    // No hardware values are stored for this machine. On Windows 98 the memory text is then empty,
    // whereas the Windows XP row without a size in MemoryAndBiosTexts expects 0MB.
    EXPECT_EQ(info->chipType, "");
    EXPECT_EQ(info->memorySizeText, "");
    EXPECT_EQ(info->memorySize, 0);
}

TEST(Detection, Windows98PassesOverBusNodes) {
    AdapterTestMachine t;
    t.Use98();
    t.WriteDriverFiles("4.13.01.2313");
    // The value starts with the card's full id, so only the bus location after it can rule the
    // entry out.
    const std::string value = std::string(kTestCardId) + "\\BUS_01&DEV_00&FUNC_00";
    t.m.store->SetValue(HKEY_DYN_DATA, "Config Manager\\Enum\\C0000002", "HardWareKey", REG_SZ,
                        reinterpret_cast<const uint8_t*>(value.c_str()), value.size() + 1);
    CVgaAdapter adapter(true, t.ports(), kTestMaker);
    EXPECT_FALSE(adapter.IsDetected());
    EXPECT_EQ(t.m.messages.shown.size(), 1u);
}

// No card or driver file is set up. One machine serves both passes, so the last check on starts
// covers both: a refused call must fail before the driver is started.
TEST(Detection, OperationsNeedTheCard) {
    AdapterTestMachine t;
    for (bool showErrors : {true, false}) {
        CVgaAdapter adapter(showErrors, t.ports(), kTestMaker);
        // Distinct starting values let the later check on a show that refused calls leave it
        // alone.
        uint16_t a = 1, b = 2, c = 3, d = 4;
        int32_t r = 5;
        EXPECT_FALSE(adapter.IsDetected());
        EXPECT_EQ(adapter.GetVgaInfo(), nullptr);
        EXPECT_FALSE(adapter.GetCurrentClocks(a, b));
        EXPECT_FALSE(adapter.GetDefaultClocks(a, b));
        EXPECT_FALSE(adapter.GetClockLimits(a, b, c, d));
        EXPECT_FALSE(adapter.SetClocks(250, 400, false));
        EXPECT_FALSE(adapter.SetLoadOnStartup(true));
        EXPECT_FALSE(adapter.IsLoadOnStartup());
        EXPECT_FALSE(adapter.Has3DClocks());
        EXPECT_EQ(a, 1);
        // Display modes work without a card only when errors are not shown.
        EXPECT_EQ(adapter.GetCurrentMode(a, b, c, r), !showErrors);
    }
    EXPECT_TRUE(t.driver->starts().empty());
}

// Hardware texts come from the video key on Windows XP and from the nv service key on Windows
// 2000. Both keys are filled with different chip names in each row, so chipType tells which was
// read. The third row has no size in the video key and expects 0MB, not the service key's 64MB:
// there is no fallback.
TEST(AdapterInfo, MemoryAndBiosTexts) {
    const std::string video = "SYSTEM\\CurrentControlSet\\Control\\Video\\{VID}\\0000";
    const std::string nv = "SYSTEM\\CurrentControlSet\\Services\\nv\\Device0";
    // Sizes are reported in whole megabytes: 134217728 / 1048576 = 128. The prefix "Version " is
    // dropped from the BIOS text, and a text without it, such as V4.28, is kept whole.
    const struct {
        bool xp;
        uint32_t bytes;  // 0: no value
        const char* bios;
        uint16_t mb;
        const char *memText, *biosText, *chip;
    } kCases[] = {
        {true, 134217728, "Version 4.28.20.05.00", 128, "128MB", "4.28.20.05.00",
         "GeForce FX 5200"},
        {true, 8388608, "V4.28", 8, "8MB", "V4.28", "GeForce FX 5200"},
        {true, 0, "", 0, "0MB", "", "GeForce FX 5200"},
        // Windows 2000 reads the service key even when the video key has the values.
        {false, 0, "", 64, "64MB", "Version", "NV34"},
    };
    for (const auto& c : kCases) {
        AdapterTestMachine t;
        if (!c.xp) t.m.os.SetVersion(2, 5, 0, 2195, "");
        t.WriteDriverFiles("6.14.10.4403");
        t.AddCard(kCardPath);
        // VideoID names the card's key under Control\Video. The size 6 is the five characters of
        // {VID} plus the terminating zero.
        t.m.store->SetValue(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Enum\\" + kCardPath + "\\Device Parameters",
                            "VideoID", REG_SZ, reinterpret_cast<const uint8_t*>("{VID}"), 6);
        SetUtf16(*t.m.store, video, "HardwareInformation.ChipType", "GeForce FX 5200");
        if (c.bytes)
            t.m.store->SetValue(HKEY_LOCAL_MACHINE, video, "HardwareInformation.MemorySize",
                                REG_BINARY, reinterpret_cast<const uint8_t*>(&c.bytes), 4);
        if (*c.bios) SetUtf16(*t.m.store, video, "HardwareInformation.BiosString", c.bios);
        SetUtf16(*t.m.store, nv, "HardwareInformation.ChipType", "NV34");
        // 64u << 20 is 67108864 bytes, expected as 64. The size is a REG_DWORD here but four bytes
        // of REG_BINARY in the video key, and both forms have to be read.
        const uint32_t nvBytes = 64u << 20;
        t.m.store->SetValue(HKEY_LOCAL_MACHINE, nv, "HardwareInformation.MemorySize", REG_DWORD,
                            reinterpret_cast<const uint8_t*>(&nvBytes), 4);
        SetUtf16(*t.m.store, nv, "HardwareInformation.BiosString",
                 "Version ");  // exactly the prefix
        CVgaAdapter adapter(true, t.ports(), kTestMaker);
        const VgaInfo* info = adapter.GetVgaInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->memorySize, c.mb) << c.bytes;
        EXPECT_EQ(info->memorySizeText, c.memText);
        // biosText is compared on the Windows XP rows only. The Windows 2000 row, whose service
        // key holds just the prefix, expects an empty text.
        EXPECT_EQ(info->biosVersion, c.xp ? c.biosText : "");
        EXPECT_EQ(info->chipType, c.chip);
    }
}

}  // namespace
}  // namespace kestrone
