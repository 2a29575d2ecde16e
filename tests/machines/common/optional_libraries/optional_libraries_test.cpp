// A machine without one of the optional libraries: the feature that needs it is off after
// one line that names the library and the feature, and everything else goes on.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/desktop_sound.h"
#include "common/dl_library_loader.h"
#include "common/metrics_http.h"
#include "host/dbus_notifier.h"
#include "host/host_devices.h"
#include "host/host_display.h"
#include "ports/user_messages.h"
#include "support/temp_dir.h"

namespace kestrone {
namespace {

using Lines = std::vector<std::string>;

// Opens every library as usual except `soname`: missing, or (`stale`) a library that has
// none of the entry points asked for, as a version too old would be.
LibraryOpener Without(std::string soname, bool stale) {
    return [soname, stale](const char* name, std::string* why) -> void* {
        if (soname != name) return OpenSystemLibrary(name, why);
        if (stale) return OpenSystemLibrary("libm.so.6", why);
        *why = "not installed";
        return nullptr;
    };
}

// Uses one feature twice, as a run would; the lines it said.
using UseTwice = std::function<Lines()>;

Lines MetricsEndpoint() {
    Lines lines;
    MetricsHttpServers servers;
    for (int i = 0; i < 2; ++i) {
        std::string error;
        EXPECT_FALSE(servers.Listen("127.0.0.1:0", &error));
        // The publisher says the reason once; the reason itself is one line.
        if (i == 0) lines.push_back(error);
    }
    return lines;
}

Lines AlarmBeep() {
    Lines lines;
    test::TempDir dir;
    DesktopSound sound(dir.path(), [&](const std::string& line) { lines.push_back(line); });
    for (int i = 0; i < 2; ++i) {
        sound.Beep(MB_ICONHAND);
        sound.Flush();
    }
    return lines;
}

Lines DisplayModes() {
    Lines lines;
    // A display name nobody has: even with the libraries, no X server is ever reached.
    HostDisplay display(":987654", [&](const std::string& line) { lines.push_back(line); });
    DisplayModeRecord mode;
    EXPECT_FALSE(display.EnumDisplaySettings(0, &mode));
    EXPECT_EQ(display.GetScreenCaps().vRefresh, 0);
    EXPECT_EQ(display.ChangeDisplaySettings(mode, 0), DISP_CHANGE_FAILED);
    return lines;
}

Lines PciBus() {
    Lines lines;
    HostDeviceList devices(nullptr, [&](const std::string& line) { lines.push_back(line); });
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(devices.PresentDevices().has_value());
    return lines;
}

Lines DesktopNotices() {
    Lines lines;
    DbusNotifier notifier("Kestrone test", [&](const std::string& line) { lines.push_back(line); });
    for (int i = 0; i < 2; ++i) notifier.Notify({"Temperature", "too hot", {}});
    EXPECT_EQ(notifier.LastId(), 0u);
    return lines;
}

TEST(OptionalLibraries, AMissingLibraryTurnsOffItsFeatureWithOneLine) {
    const struct {
        const char* soname;
        const char* feature;  // as the line says it
        UseTwice use;
    } cases[] = {
        {"libmicrohttpd.so.12", "the metrics endpoint", MetricsEndpoint},
        {"libcanberra.so.0", "the alarm beep", AlarmBeep},
        {"libX11.so.6", "reading and changing the display mode", DisplayModes},
        {"libXrandr.so.2", "reading and changing the display mode", DisplayModes},
        {"libpci.so.3", "finding the graphics card on the PCI bus", PciBus},
        {"libsystemd.so.0", "desktop notices", DesktopNotices},
    };
    for (const auto& c : cases) {
        for (const bool stale : {false, true}) {
            SCOPED_TRACE(std::string(c.soname) + (stale ? " (lacking its entry points)" : ""));
            ScopedLibraryOpener opener(Without(c.soname, stale));
            const Lines lines = c.use();
            ASSERT_EQ(lines.size(), 1u);
            const std::string& line = lines[0];
            EXPECT_NE(line.find(c.soname), std::string::npos) << line;
            EXPECT_NE(line.find(std::string(c.feature) + " is off"), std::string::npos) << line;
            EXPECT_NE(line.find(stale ? "lacks" : "not installed"), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
    }
}

// Nothing is opened before its feature is used, and only once it is.
TEST(OptionalLibraries, AreOpenedAtFirstUseOnly) {
    Lines opened;
    ScopedLibraryOpener opener([&](const char* name, std::string* why) {
        opened.push_back(name);
        return OpenSystemLibrary(name, why);
    });
    MetricsHttpServers servers;
    test::TempDir dir;
    DesktopSound sound(dir.path(), {});
    HostDisplay display(":987654");
    HostDeviceList devices(nullptr);
    DbusNotifier notifier("Kestrone test");
    EXPECT_TRUE(opened.empty());
    std::string error;
    auto endpoint = servers.Listen("127.0.0.1:0", &error);
    ASSERT_TRUE(endpoint) << error;
    auto second = servers.Listen("127.0.0.1:0", &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(opened, Lines{"libmicrohttpd.so.12"});
    DisplayModeRecord mode;
    display.EnumDisplaySettings(0, &mode);
    EXPECT_EQ(opened, (Lines{"libmicrohttpd.so.12", "libX11.so.6", "libXrandr.so.2"}));
}

}  // namespace
}  // namespace kestrone
