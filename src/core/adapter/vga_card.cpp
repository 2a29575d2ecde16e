/*
 * Finds the display card in the registry and gathers what is known about it. Identify sets the
 * order: it locates the device path, by one route on Windows 9x and another on NT systems, fills
 * the device record, reads the driver version from a driver file, and only then sets up keys_ and
 * clocks_ with those results. ReadAdapterInfo is a separate, repeatable step for chip, memory and
 * BIOS data; on Windows XP it relies on the instance path that Identify stored, so it belongs
 * after a successful Identify.
 */
#include "adapter/vga_card.h"

#include <cstdio>
#include <cstring>

#include "adapter/file_version_info.h"
#include "adapter/hardware_id.h"
#include "adapter/version_resource.h"
#include "config/registry_key.h"
#include "config/system_variables.h"

namespace kestrone {

namespace {

constexpr const char kNvidiaPci[] = "PCI\\VEN_10DE&DEV_";
constexpr const char kNtEnum[] = "System\\CurrentControlSet\\Enum\\";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// A Windows directory of C:\WINDOWS gives C:\WINDOWS/system/ on 9x and C:\WINDOWS/system32/ on NT.
// With a null `os` or an empty directory the result is a relative path.
std::string SystemFolder(IOSIdentity* os, const CPlatformInfo& platform) {
    std::string windows = os ? os->GetWindowsDirectory() : std::string();
    if (!windows.empty() && windows.back() != '/' && windows.back() != '\\') windows += '/';
    return windows + (platform.isWindowsFamily() ? "system/" : "system32/");
}

bool FindConfigManagerPath(IRegistryStore* store, const std::string& makerId, std::string* path) {
    CRegistryKey key(store);
    key.SetRoot(HKEY_DYN_DATA);
    char name[1024];
    // Runs until the enumeration ends and takes the first entry that passes, leaving `path`
    // untouched if none does.
    for (uint32_t index = 0; key.EnumSubKey("Config Manager\\Enum", index, name, sizeof name);
         ++index) {
        std::string value =
            key.ReadString(std::string("Config Manager\\Enum\\") + name, "HardWareKey");
        if (Contains(value, kNvidiaPci) && Contains(value, makerId) && !Contains(value, "BUS_")) {
            *path = value;
            return true;
        }
    }
    return false;
}

CVgaCard::CVgaCard(const Ports& ports, const CPlatformInfo& platform, std::string makerId)
    : ports_(ports),
      platform_(platform),
      makerId_(std::move(makerId)),
      keys_(ports, platform.isWindowsFamily()),
      clocks_(ports, *this, keys_) {
    driverFilePath_ = SystemFolder(ports_.os, platform_) + "nvcpl.dll";
}

std::string CVgaCard::ProgramFolder() const {
    std::string module = ports_.os ? ports_.os->GetModuleFileName() : std::string();
    // The full qualification is needed because the member function of the same name hides the free
    // one.
    return ::kestrone::ProgramFolder(module) + "/";
}

bool CVgaCard::FindSetupInterfacePath(std::string* path) const {
    if (!ports_.devices) return false;
    auto devices = ports_.devices->PresentDevices();
    if (!devices) return false;
    CRegistryKey key(ports_.store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    for (const PresentDevice& device : *devices) {
        // A device without a hardware id is just passed over, whereas an error ends the whole
        // search with false.
        if (device.status == PresentDevice::Status::kNoHardwareId) continue;
        if (device.status == PresentDevice::Status::kError) return false;
        if (device.hardwareIds.empty()) continue;
        const std::string& id = device.hardwareIds.front();
        if (!Contains(id, kNvidiaPci) || !Contains(id, makerId_)) continue;
        const std::string deviceKey = kNtEnum + id;
        char instance[1024] = {};
        // Only the first instance key is looked at. The class test below then weeds out devices
        // with a matching id that are not display adapters; it ignores case, so "Display" passes
        // too.
        key.EnumSubKey(deviceKey, 0, instance, sizeof instance);
        if (UpperAscii(key.ReadString(deviceKey + "\\" + instance, "Class")) == "DISPLAY") {
            *path = id + "\\" + instance;
            return true;
        }
    }
    return false;
}

bool CVgaCard::Identify() {
    const bool is9x = platform_.isWindowsFamily();
    std::string path;
    if (!(is9x ? FindConfigManagerPath(ports_.store, makerId_, &path)
               : FindSetupInterfacePath(&path)))
        return false;

    HardwareIdFields ids = ParseHardwarePath(path);
    CDeviceRecord record;
    record[CDeviceRecord::kVendorId] = ids.vendorId;
    record[CDeviceRecord::kDeviceId] = ids.deviceId;
    record[CDeviceRecord::kSubsystemVendorId] = ids.subsystemVendorId;
    record[CDeviceRecord::kSubsystemDeviceId] = ids.subsystemDeviceId;
    record[CDeviceRecord::kInstancePath] = path;

    CRegistryKey key(ports_.store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    const std::string deviceKey = (is9x ? std::string("Enum\\") : std::string(kNtEnum)) + path;
    const struct {
        const char* name;
        CDeviceRecord::Field field;
    } kEnumValues[] = {
        {"Class", CDeviceRecord::kClass},           {"ClassGUID", CDeviceRecord::kClassGuid},
        {"DeviceDesc", CDeviceRecord::kDeviceDesc}, {"Driver", CDeviceRecord::kDriver},
        {"HWRevision", CDeviceRecord::kHwRevision}, {"Mfg", CDeviceRecord::kMfg},
    };
    for (const auto& v : kEnumValues) record[v.field] = key.ReadString(deviceKey, v.name);
    description_ = record[CDeviceRecord::kDeviceDesc];
    // Stored before the version is read, so a card whose driver files cannot be read still leaves
    // its record and description behind, although Identify answers false.
    record_ = record;

    std::string version;
    if (!ReadDriverVersion(&version)) return false;
    driverVersion_ = static_cast<uint16_t>(LeadingDecimal(version));
    hardwarePath_ = path;
    driverKey_ = (is9x ? "System\\CurrentControlSet\\Services\\Class\\"
                       : "System\\CurrentControlSet\\Control\\Class\\") +
                 record_[CDeviceRecord::kDriver];
    deviceNumber_ = DeviceNumberOf(record_[CDeviceRecord::kDeviceId]);
    // SetUp must come first, as it gives keys_ the version and driver key to work with. clocks_
    // was built on keys_, so its Init waits until the subkey has been searched for.
    keys_.SetUp(driverVersion_, driverKey_, DeviceSubkeyOf(HardwarePathBase(hardwarePath_)));
    keys_.FindDeviceSubkey(hardwarePath_);
    clocks_.Init();
    return true;
}

// Falls back to nvopengl.dll in the same folder when the first driver file cannot be read. `text`
// is written only on success.
bool CVgaCard::ReadDriverVersion(std::string* text) const {
    CFileVersionInfo info(ports_.files);
    if (!info.Read(driverFilePath_)) {
        const size_t slash = driverFilePath_.find_last_of("/\\");
        const std::string folder =
            slash == std::string::npos ? std::string() : driverFilePath_.substr(0, slash + 1);
        if (!info.Read(folder + "nvopengl.dll")) return false;
    }
    *text = DriverVersionText(info.FileVersion);
    return true;
}

void CVgaCard::ReadAdapterInfo() {
    if (platform_.isWindowsFamily()) {
        chipType_.clear();
        memorySizeText_.clear();
        biosVersion_.clear();
        memorySize_ = 0;
        return;
    }
    CRegistryKey key(ports_.store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    std::string path = "SYSTEM\\CurrentControlSet\\Services\\nv\\Device0";
    uint8_t buffer[1024];
    // On XP the adapter's values are looked up under a key named by the device's VideoID, so that
    // has to be read first; other NT systems use the fixed path above.
    if (platform_.isWinXP()) {
        std::memset(buffer, 0, sizeof buffer);
        key.ReadBinary("SYSTEM\\CurrentControlSet\\Enum\\" + record_[CDeviceRecord::kInstancePath] +
                           "\\Device Parameters",
                       "VideoID", buffer, sizeof buffer);
        std::string videoId(reinterpret_cast<const char*>(buffer),
                            strnlen(reinterpret_cast<const char*>(buffer), sizeof buffer));
        path = "SYSTEM\\CurrentControlSet\\Control\\Video\\" + videoId + "\\0000";
    }

    // The reads share one buffer, so it is cleared each time; otherwise the tail of a longer
    // earlier value could follow a shorter one.
    std::memset(buffer, 0, sizeof buffer);
    key.ReadBinary(path, "HardwareInformation.ChipType", buffer, sizeof buffer);
    chipType_ = NarrowFromUtf16(buffer, sizeof buffer);

    std::memset(buffer, 0, sizeof buffer);
    key.ReadBinary(path, "HardwareInformation.MemorySize", buffer, sizeof buffer);
    // Put together low byte first, then shifted down to whole megabytes: the bytes 00 00 00 04
    // make 0x04000000, which gives 64 and "64MB". Anything below 1 MB becomes 0.
    const uint32_t bytes =
        static_cast<uint32_t>(buffer[0]) | (static_cast<uint32_t>(buffer[1]) << 8) |
        (static_cast<uint32_t>(buffer[2]) << 16) | (static_cast<uint32_t>(buffer[3]) << 24);
    memorySize_ = static_cast<int32_t>(bytes >> 20);
    char text[32];
    std::snprintf(text, sizeof text, "%dMB", memorySize_);
    memorySizeText_ = text;

    std::memset(buffer, 0, sizeof buffer);
    key.ReadBinary(path, "HardwareInformation.BiosString", buffer, sizeof buffer);
    biosVersion_ = NarrowFromUtf16(buffer, sizeof buffer);
    // The comparison copes with text shorter than eight characters, even empty text. "Version
    // 3.11" becomes "3.11".
    if (biosVersion_.compare(0, 8, "Version ") == 0) biosVersion_.erase(0, 8);
}

}  // namespace kestrone
