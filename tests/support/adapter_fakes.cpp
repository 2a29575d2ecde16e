/*
 * Sets up a simulated Windows machine with an NVIDIA card and makes it available to the code under
 * test through ports. The constructor and both platform switches go through SetDriver, which
 * builds a new clock and driver and then has Install open a new port scope over them. The helpers
 * that write files and registry entries look up the platform in m.os when called, so a test must
 * pick its platform first.
 */
#include "support/adapter_fakes.h"

#include <filesystem>
#include <fstream>

#include "common/store/reg_text.h"
#include "pe_writer.h"

namespace kestrone::test {

AdapterTestMachine::AdapterTestMachine() {
    SimDriverSettings settings;
    settings.hardwareKey = kNtHardwareKey;
    settings.appliedClocksFile = m.dir.file("applied-clocks.ini");
    SetDriver(settings);
}

AdapterTestMachine::~AdapterTestMachine() = default;

void AdapterTestMachine::SetDriver(const SimDriverSettings& settings) {
    // The installed ports point to the old clock and driver, so their scope ends before those are
    // destroyed.
    scope_.reset();
    clock = std::make_unique<SimDriverClock>(&m.clock, nullptr);
    driver = std::make_unique<SimNvDriver>(m.store.get(), &m.clock, settings);
    clock->SetDriver(driver.get());
    Install();
}

void AdapterTestMachine::Install() {
    // Assignment alone would construct the new scope before destroying the old one.
    scope_.reset();
    scope_ = std::make_unique<ScopedPorts>(ports());
}

// The result holds bare pointers into this object, and SetDriver makes the clock and driver
// pointers stale.
Ports AdapterTestMachine::ports() const {
    Ports p = m.ports();
    p.clock = clock.get();
    p.devices = const_cast<FakeDeviceList*>(&devices);
    p.display = const_cast<FakeDisplay*>(&display);
    p.question = const_cast<ScriptedQuestion*>(&question);
    p.commands = driver.get();
    return p;
}

void AdapterTestMachine::Use98() {
    m.os.SetVersion(1, 4, 10, 2222, "");
    // A copy, because SetDriver destroys the driver it comes from; settings other than the key
    // carry over.
    SimDriverSettings s = driver->settings();
    s.hardwareKey = k98HardwareKey;
    SetDriver(s);
}

void AdapterTestMachine::UseXP() {
    m.os.SetVersion(2, 5, 1, 2600, "Service Pack 2");
    SimDriverSettings s = driver->settings();
    s.hardwareKey = kNtHardwareKey;
    SetDriver(s);
}

std::string AdapterTestMachine::SystemFolder() const {
    // Platform ID 1 is the Windows 9x family, 2 is NT.
    const bool is9x = m.os.version.dwPlatformId == 1;
    return m.os.windowsFolder + (is9x ? "/system/" : "/system32/");
}

void AdapterTestMachine::WriteDriverFiles(const std::string& fileVersion, bool openGlToo) {
    std::filesystem::create_directories(SystemFolder());
    pe::VersionInfo info;
    info.strings = {{"CompanyName", "NVIDIA Corporation"}, {"FileVersion", fileVersion}};
    auto image = pe::BuildPeImage(pe::BuildVersionBlock(info));
    for (const char* name : {"nvcpl.dll", "nvopengl.dll"}) {
        if (std::string(name) == "nvopengl.dll" && !openGlToo) continue;
        std::ofstream out(SystemFolder() + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
}

void AdapterTestMachine::AddCard(const std::string& path, const std::string& cls,
                                 const std::string& driverValue) {
    const bool is9x = m.os.version.dwPlatformId == 1;
    HKEY root = HKEY_LOCAL_MACHINE;
    auto set = [&](const std::string& key, const std::string& name, const std::string& value) {
        m.store->SetValue(root, key, name, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                          value.size() + 1);
    };
    const std::string enumKey = (is9x ? "Enum\\" : "System\\CurrentControlSet\\Enum\\") + path;
    set(enumKey, "Class", cls);
    set(enumKey, "DeviceDesc", "Talvex FX5200 Vorn");
    set(enumKey, "Driver", driverValue);
    set(enumKey, "Mfg", "NVIDIA");
    if (is9x) {
        // The lambda captures root by reference, so this sends the next entry to the other hive.
        root = HKEY_DYN_DATA;
        set("Config Manager\\Enum\\C29A2B70", "HardWareKey", path);
    } else {
        // Cuts the instance: PCI\X\0 becomes PCI\X.
        devices.Add({path.substr(0, path.rfind('\\'))});
    }
}

void AdapterTestMachine::WriteTorvel(const std::string& text) {
    std::ofstream(m.dir.file("Torvel.ini")) << text;
}

}  // namespace kestrone::test
