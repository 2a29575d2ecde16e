/*
 * Runs the host's device list, command runner and display code on the machine at hand. Tests that
 * need PCI access or an X server skip where these are missing; the others run anywhere. For
 * display modes, DummyXServer starts a private Xorg as a child process and publishes its display
 * name only once the server's socket exists. HostDisplay then connects by that name, and an empty
 * name makes the test skip.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/host_commands.h"
#include "host/host_devices.h"
#include "host/host_display.h"
#include "support/test_machine.h"

// Handed to posix_spawn, so the X server inherits the test's environment.
extern char** environ;

namespace kestrone {
namespace {

// The identifiers run from the most specific to the least. SUBSYS puts the subsystem before its
// maker, the reverse of the argument order: D7A0 and C0DE become C0DED7A0. Class 030000 also
// appears cut to 0300.
TEST(HostDevices, HardwareIdsAsWindowsGivesThem) {
    auto ids = PciHardwareIds(0x10DE, 0x0322, 0xD7A0, 0xC0DE, 0xA1, 0x030000);
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "PCI\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1",
                       "PCI\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0", "PCI\\VEN_10DE&DEV_0322&REV_A1",
                       "PCI\\VEN_10DE&DEV_0322", "PCI\\VEN_10DE&DEV_0322&CC_030000",
                       "PCI\\VEN_10DE&DEV_0322&CC_0300"}));
}

TEST(HostDevices, ListsThisMachinesDevices) {
    test::TestMachine m;
    HostDeviceList list(m.store.get());
    auto devices = list.PresentDevices();
    if (!devices) GTEST_SKIP() << "no PCI access on this machine";
    for (const auto& d : *devices) {
        ASSERT_FALSE(d.hardwareIds.empty());
        // rfind from position 0 finds the text only at the very start, so this is a prefix check.
        EXPECT_EQ(d.hardwareIds[0].rfind("PCI\\VEN_", 0), 0u) << d.hardwareIds[0];
    }
}

TEST(HostCommands, ControlPanelIsNotStarted) {
    HostCommandRunner runner;
    // ShellExecute reports success with a value above 32, so 32 or less means that nothing was
    // started.
    EXPECT_LE(runner.ShellExecute("open", "rundll32.exe", "NvCpl.dll,NvStartup", "", 1), 32);
}

TEST(HostDisplay, WithoutAnXServerThereAreNoModes) {
    HostDisplay display(":kestrone-no-such-display");
    DisplayModeRecord m;
    EXPECT_FALSE(display.EnumDisplaySettings(0, &m));
    EXPECT_EQ(display.GetScreenCaps().horzRes, 0);
    EXPECT_EQ(display.ChangeDisplaySettings(m, 0), DISP_CHANGE_FAILED);
}

// An X server of its own with the dummy video driver, which offers real modes. Never the
// user's display.
class DummyXServer {
public:
    // Any return before the last line leaves `name_` empty, which tells the test that there is no
    // server.
    DummyXServer() {
        namespace fs = std::filesystem;
        if (!fs::exists("/usr/bin/Xorg") ||
            !fs::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"))
            return;
        // A number counts as free only if neither its socket nor its lock file exists.
        for (int n = 91; n < 120; ++n)
            if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
                !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
                number_ = n;
                break;
            }
        if (number_ < 0) return;
        test::WriteFileText(dir_.file("dummy.conf"), R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 28.0-80.0
  VertRefresh 48.0-75.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768" "800x600" "640x480"
    Virtual 1280 1024
  EndSubSection
EndSection
)");
        const std::string display = ":" + std::to_string(number_);
        const std::string config = dir_.file("dummy.conf"), log = dir_.file("x.log");
        // The array points into `display`, `config` and `log`, so these must live until
        // posix_spawn has returned.
        const char* argv[] = {"Xorg",      display.c_str(), "-config", config.c_str(),
                              "-noreset",  "-nolisten",     "tcp",     "-logfile",
                              log.c_str(), "-quiet",        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, "/usr/bin/Xorg", &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error instead of setting errno. The pid is then not usable, so
        // it is reset to keep the destructor from signalling it.
        if (rc != 0) {
            pid_ = -1;
            return;
        }
        // Wait for the server to take connections, or to give up.
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number_);
        // Waits up to 100 times 100 ms, about ten seconds.
        for (int i = 0; i < 100 && !fs::exists(socket); ++i) {
            int status = 0;
            // True only once the server has exited. It has then been reaped and its pid may be
            // reused, so the destructor must not signal it.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // After a timeout the name stays empty but `pid_` stays set, so the destructor still stops
        // the server.
        if (fs::exists(socket)) name_ = display;
    }
    // Waits for the server to end, which leaves no zombie and keeps its configuration and log
    // folder in place until it is gone.
    ~DummyXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    test::TempDir dir_;
    int number_ = -1;
    pid_t pid_ = -1;
    std::string name_;
};

// `server` is declared before `display`, so the connection is closed before the server is stopped.
TEST(HostDisplay, ModesAndChangeOnATestServer) {
    DummyXServer server;
    if (server.name().empty()) GTEST_SKIP() << "no test X server (Xorg with the dummy driver)";
    HostDisplay display(server.name());
    if (!display.IsOpen()) GTEST_SKIP() << "the test X server takes no connections";
    std::vector<DisplayModeRecord> modes;
    DisplayModeRecord m;
    for (uint32_t i = 0; display.EnumDisplaySettings(i, &m); ++i) modes.push_back(m);
    ASSERT_FALSE(modes.empty());
    bool has800 = false;
    for (const auto& mode : modes) {
        // The server runs at depth 24, but its pixels take 32 bits, and that is the figure
        // reported.
        EXPECT_EQ(mode.dmBitsPerPel, 32u);
        has800 |= mode.dmPelsWidth == 800 && mode.dmPelsHeight == 600;
    }
    ASSERT_TRUE(has800);
    const ScreenCaps before = display.GetScreenCaps();
    EXPECT_GT(before.horzRes, 0);
    EXPECT_EQ(before.bitsPixel, 32);

    DisplayModeRecord wanted;
    wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    wanted.dmPelsWidth = 800, wanted.dmPelsHeight = 600, wanted.dmBitsPerPel = 32;
    // The field is flagged as set, but 0 asks for no particular refresh rate.
    wanted.dmDisplayFrequency = 0;
    ASSERT_EQ(display.ChangeDisplaySettings(wanted, CDS_UPDATEREGISTRY | CDS_RESET),
              DISP_CHANGE_SUCCESSFUL);
    const ScreenCaps after = display.GetScreenCaps();
    EXPECT_EQ(after.horzRes, 800);
    EXPECT_EQ(after.vertRes, 600);
    // Each refusal changes one value of the request that has just succeeded: first a depth that no
    // listed mode has, then, with 32 bits restored, a width of 1000 that the server's
    // configuration does not name.
    wanted.dmBitsPerPel = 16;
    EXPECT_EQ(display.ChangeDisplaySettings(wanted, 0), DISP_CHANGE_BADMODE);
    wanted.dmBitsPerPel = 32;
    wanted.dmPelsWidth = 1000;
    EXPECT_EQ(display.ChangeDisplaySettings(wanted, 0), DISP_CHANGE_BADMODE);
}

}  // namespace
}  // namespace kestrone
