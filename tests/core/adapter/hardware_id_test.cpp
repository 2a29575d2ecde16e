/*
 * Checks the helpers that take card identifiers, revisions and versions out of hardware paths and
 * driver version strings, each through a table of inputs and expected results. Text goes in and
 * fields, text or numbers come out; the revision helper is the exception, as it changes its string
 * in place.
 */
#include <gtest/gtest.h>

#include "adapter/file_version_info.h"
#include "adapter/hardware_id.h"

namespace kestrone {
namespace {

TEST(HardwareId, DeviceIdsReadAsHexNumbers) {
    const struct {
        const char* id;
        uint16_t number;
    } kCases[] = {
        {"031A", 794}, {"0322", 802}, {"031a", 794}, {"FFFF", 65535},
        {"", 0},       {"zz", 0},     {"03G1", 3},
    };
    // Reading stops at the first character that is no hex digit, so "03G1" gives 0x03 = 3 and "zz"
    // gives 0.
    for (const auto& c : kCases) EXPECT_EQ(DeviceNumberOf(c.id), c.number) << c.id;
}

TEST(HardwareId, ParsesTheFourIdentifiersFromTheFirstOccurrence) {
    const struct {
        const char* path;
        const char *vendor, *device, *subVendor, *subDevice;
    } kCases[] = {
        {"PCI\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1\\000800", "10DE", "0322", "D7A0", "C0DE"},
        {"PCI\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0", "10DE", "0322", "D7A0", "C0DE"},
        // No subsystem part: both subsystem fields stay empty.
        {"PCI\\VEN_10DE&DEV_0322&REV_A1\\3&0", "10DE", "0322", "", ""},
        // Cut short by the end of the path.
        {"PCI\\VEN_10DE&DEV_03&SUBSYS_C0D", "10DE", "03&S", "", "C0D"},
        // The second "DEV_" (of the instance) is not taken.
        {"PCI\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0\\BUS_01&DEV_00", "10DE", "0322", "D7A0", "C0DE"},
    };
    // Four characters are taken after a tag whatever they are, hence "03&S". In SUBSYS_C0DED7A0
    // the device comes first and the vendor second.
    for (const auto& c : kCases) {
        HardwareIdFields f = ParseHardwarePath(c.path);
        EXPECT_EQ(f.vendorId, c.vendor) << c.path;
        EXPECT_EQ(f.deviceId, c.device) << c.path;
        EXPECT_EQ(f.subsystemVendorId, c.subVendor) << c.path;
        EXPECT_EQ(f.subsystemDeviceId, c.subDevice) << c.path;
    }
}

TEST(HardwareId, RevisionSearchOrder) {
    const struct {
        const char *from, *next;
    } kCases[] = {
        {"REV_A1", "REV_A2"}, {"REV_A2", "REV_A3"}, {"REV_A9", "REV_B0"}, {"REV_AF", "REV_B0"},
        {"REV_F9", "REV_00"}, {"REV_FF", "REV_00"}, {"REV_09", "REV_10"}, {"REV_99", "REV_A0"},
        {"REV_00", "REV_01"}, {"REV_/9", "REV_00"},
    };
    // The last digit counts 0 to 9, the one before it 0 to F with a wrap: A9 gives B0, 99 gives A0
    // and F9 gives 00.
    for (const auto& c : kCases) {
        std::string base = c.from;
        StepRevision(base);
        EXPECT_EQ(base, c.next) << c.from;
    }
    // A string too short to hold two revision digits must stay as it is.
    std::string tiny = "A";
    StepRevision(tiny);
    EXPECT_EQ(tiny, "A");
}

TEST(HardwareId, BaseIsBetweenTheFirstTwoBackslashes) {
    EXPECT_EQ(HardwarePathBase("PCI\\VEN_10DE&DEV_0322&REV_A1\\000800"),
              "VEN_10DE&DEV_0322&REV_A1");
    EXPECT_EQ(HardwarePathBase("PCI\\VEN_10DE"), "VEN_10DE");
    EXPECT_EQ(HardwarePathBase("PCI"), "");
}

TEST(DriverVersionText, LastFourOrThreeCharacters) {
    const struct {
        const char *fileVersion, *text;
    } kCases[] = {
        {"6.14.10.4403", "4403"},
        {"6.14.10.441", "441"},
        {"4.13.01.2313", "2313"},
        {"441", "441"},
        {"", ""},
        {"6.14.10.44", "0.44"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(DriverVersionText(c.fileVersion), c.text) << c.fileVersion;
    EXPECT_EQ(LeadingDecimal("4403"), 4403);
    EXPECT_EQ(LeadingDecimal("0.44"), 0);
    EXPECT_EQ(LeadingDecimal("x1"), 0);
}

}  // namespace
}  // namespace kestrone
