// The display driver's version file on a real machine: the card detection reads the driver's
// version from a driver file in the system folder, which only the first start can provide.
#include "host/driver_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "adapter/file_version_info.h"
#include "adapter/vga_adapter.h"
#include "adapter/vga_card.h"
#include "common/host_files.h"
#include "common/store/sqlite_store.h"
#include "host/first_start.h"
#include "host/host_devices.h"
#include "stand_ins.h"
#include "support/test_machine.h"

namespace kestrone::test {
namespace {

namespace fs = std::filesystem;

TEST(DriverFile, LinuxVersionsInTheWindowsDriversScheme) {
    const struct {
        const char* linux;
        const char* windows;
    } kCases[] = {
        {"173.14.39", "6.14.11.7314"},
        {"96.43.23", "6.14.10.9643"},
        {"1.0-9639", "6.14.10.9639"},
        {"340.108", "6.14.13.4010"},
        {"535.183.01", "6.14.15.3518"},
        {"304.137", "6.14.13.0413"},
        {"71.86.15", "6.14.10.7186"},
        {"550.4.1", "6.14.15.5004"},
        {"", ""},
        {"nouveau", ""},
        {"1.0-96", ""},
        {"1234.5", ""},
        {"x.1", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(WindowsFileVersion(c.linux), c.windows) << c.linux;
}

// The stand-in computer's card bound to a driver, with the driver's version where it tells it.
void Bind(StandInComputer& computer, const std::string& driver, const std::string& moduleVersion,
          const std::string& procText = {}) {
    const std::string drivers = computer.dir.path() + "/sys/bus/pci/drivers/" + driver;
    fs::create_directories(drivers);
    fs::create_directory_symlink(drivers, computer.cardFolder + "/driver");
    if (!moduleVersion.empty()) {
        fs::create_directories(computer.dir.path() + "/sys/module/" + driver);
        WriteFileText(computer.dir.path() + "/sys/module/" + driver + "/version",
                      moduleVersion + "\n");
    }
    if (!procText.empty()) {
        fs::create_directories(computer.dir.path() + "/proc/driver/nvidia");
        WriteFileText(computer.dir.path() + "/proc/driver/nvidia/version", procText);
    }
}

TEST(DriverFile, TheBoundDriverAndItsVersion) {
    {
        StandInComputer computer;
        Bind(computer, "nvidia", "173.14.39");
        const BoundDriver d = DriverOfCard(computer.dir.path() + "/sys",
                                           computer.dir.path() + "/proc", "0000:01:00.0");
        EXPECT_EQ(d.name, "nvidia");
        EXPECT_EQ(d.version, "173.14.39");
    }
    {
        StandInComputer computer;
        Bind(computer, "nvidia", "",
             "NVRM version: NVIDIA UNIX x86 Kernel Module  96.43.23  Thu Feb  9 12:00:00 PST "
             "2012\nGCC version:  gcc version 4.6.3\n");
        const BoundDriver d = DriverOfCard(computer.dir.path() + "/sys",
                                           computer.dir.path() + "/proc", "0000:01:00.0");
        EXPECT_EQ(d.version, "96.43.23");
        EXPECT_EQ(d.versionSource, computer.dir.path() + "/proc/driver/nvidia/version");
    }
    {
        StandInComputer computer;
        const BoundDriver d = DriverOfCard(computer.dir.path() + "/sys",
                                           computer.dir.path() + "/proc", "0000:01:00.0");
        EXPECT_EQ(d.name, "");
    }
}

// The card detection on the real machine's ports over the stand-in computer: its device list
// from the libpci dump, its system folder in a temporary folder.
class Detection {
public:
    explicit Detection(StandInComputer& computer)
        : devices_(machine.store.get(), {}, computer.dir.file("pci.dump")) {
        machine.os.windowsFolder = computer.dir.path() + "/windows";
        ports_ = machine.ports();
        ports_.devices = &devices_;
        scope_ = std::make_unique<ScopedPorts>(ports_);
    }
    const Ports& ports() const { return ports_; }
    std::string SystemFolder() const { return machine.os.windowsFolder + "/system32"; }
    bool Detected() {
        CVgaAdapter adapter(false, ports_, kMakerId);
        return adapter.IsDetected();
    }

    TestMachine machine;

private:
    HostDeviceList devices_;
    Ports ports_;
    std::unique_ptr<ScopedPorts> scope_;
};

TEST(DriverFile, TheFirstStartLetsTheCardDetectionFindTheNvidiaDriver) {
    StandInComputer computer;
    Bind(computer, "nvidia", "173.14.39");
    Detection detection(computer);
    // Without the file the card is not detected: the document says "Please update driver first!".
    EXPECT_FALSE(detection.Detected());

    HostCardPlaces places = computer.Places();
    places.systemFolder = detection.SystemFolder();
    HostCardState state;
    std::string error;
    ASSERT_TRUE(PrepareHostCard(*detection.machine.store, "the store", places, &state, &error));
    const std::string file = detection.SystemFolder() + "/nvcpl.dll";
    ASSERT_FALSE(state.said.empty());
    EXPECT_EQ(state.said[0],
              "wrote the display driver's version (NVIDIA 173.14.39, as "
              "6.14.11.7314) into " +
                  file);

    CVgaAdapter adapter(false, detection.ports(), kMakerId);
    ASSERT_TRUE(adapter.IsDetected());
    EXPECT_EQ(adapter.GetVgaInfo()->driverVersion, "7314");
    EXPECT_EQ(adapter.GetVgaInfo()->subsystemDeviceId, KESTRONE_SUBSYSTEM_ID);

    // The next start finds it as it should be and says nothing of it.
    HostCardState again;
    ASSERT_TRUE(PrepareHostCard(*detection.machine.store, "the store", places, &again, &error));
    for (const std::string& line : again.said) EXPECT_EQ(line.find("nvcpl.dll"), std::string::npos);
}

TEST(DriverFile, FollowsTheDriverAndNeverTouchesARealDriverFile) {
    StandInComputer computer;
    Bind(computer, "nvidia", "96.43.23");
    const std::string folder = computer.dir.path() + "/windows/system32";
    const std::string file = folder + "/nvcpl.dll";
    CFileVersionInfo info(&PlainFiles());

    auto carryOut = [&](const BoundDriver& driver) {
        std::string said;
        EXPECT_TRUE(CarryOutDriverFilePlan(PlanDriverFile(driver, folder), &said));
        return said;
    };
    carryOut({"nvidia", "96.43.23", ""});
    ASSERT_TRUE(info.Read(file));
    EXPECT_EQ(info.FileVersion, "6.14.10.9643");

    // An update of the driver is followed at the next start.
    EXPECT_EQ(PlanDriverFile({"nvidia", "173.14.39", ""}, folder).action,
              DriverFilePlan::Action::kWrite);
    carryOut({"nvidia", "173.14.39", ""});
    ASSERT_TRUE(info.Read(file));
    EXPECT_EQ(info.FileVersion, "6.14.11.7314");

    // nouveau: the card is found; it has no version and no clock control.
    EXPECT_EQ(carryOut({"nouveau", "", ""}),
              "wrote the display driver's version (nouveau, as 0.0.0.0) into " + file +
                  "; nouveau has no clock control");

    // No driver any more: the file we wrote goes, so the detection asks for a driver again.
    EXPECT_EQ(carryOut({"", "", ""}),
              "removed " + file +
                  ": no display driver is bound to the card: install the NVIDIA driver (or use "
                  "nouveau)");
    EXPECT_FALSE(fs::exists(file));

    // A driver file of someone else's (a Windows partition's, copied) stays as it is.
    WriteFileText(file, "MZ not ours");
    for (const BoundDriver& driver : {BoundDriver{"nvidia", "173.14.39", ""}, BoundDriver{}}) {
        EXPECT_EQ(PlanDriverFile(driver, folder).action, DriverFilePlan::Action::kPresent);
        carryOut(driver);
        EXPECT_EQ(ReadFileText(file), "MZ not ours");
    }
}

TEST(DriverFile, WithoutADriverNothingIsWrittenAndTheStartSaysWhy) {
    const struct {
        BoundDriver driver;
        const char* problem;
    } kCases[] = {
        {{}, "no display driver is bound to the card: install the NVIDIA driver (or use nouveau)"},
        {{"vfio-pci", "", ""},
         "the card is bound to \"vfio-pci\", not to a display driver (nvidia or nouveau)"},
        {{"nvidia", "", ""},
         "the nvidia driver tells no version (neither /sys/module/nvidia/version nor "
         "/proc/driver/nvidia/version)"},
        {{"nvidia", "open", ""},
         "the nvidia driver's version \"open\" is not one the program knows how to read"},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        const DriverFilePlan plan = PlanDriverFile(c.driver, dir.path());
        EXPECT_EQ(plan.action, DriverFilePlan::Action::kNone) << c.problem;
        EXPECT_EQ(plan.problem, c.problem);
        EXPECT_TRUE(CarryOutDriverFilePlan(plan, nullptr));
        EXPECT_FALSE(fs::exists(dir.file("nvcpl.dll")));
    }
}

}  // namespace
}  // namespace kestrone::test
