/*
 * Finds an I2C adapter again by the card's PCI address and the adapter's own name, by walking the
 * card's folder in sysfs. ParseAdapterRef splits a configured value into a device file or an
 * address and name; ResolveAdapter returns the first as it stands and matches the second against
 * the list from CardAdaptersOf. BoundDriver separately looks up the driver bound at one bus
 * address. Nothing is kept between calls, and a failed lookup gives an empty result or -1.
 */
#include "host/nvgpio/card_adapters.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/host_files.h"

namespace kestrone::nvgpio_host {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxDepth = 4;

// "i2c-12" gives 12; -1 for any other name.
int AdapterNumber(const std::string& name) {
    // At most six digits pass, so the largest result is 999999 and the sum below cannot overflow
    // an int.
    if (name.rfind("i2c-", 0) != 0 || name.size() == 4 || name.size() > 10) return -1;
    int n = 0;
    for (size_t i = 4; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// A sysfs attribute: its first line, read without waiting and never more than a name's worth,
// whatever stands in its place.
std::string FirstLine(const std::string& path) {
    return KernelFileLine(path, 128);
}

}  // namespace

std::vector<CardAdapter> CardAdaptersOf(const std::string& sysfsRoot,
                                        const std::string& pciAddress) {
    std::vector<CardAdapter> adapters;
    // A PCI address is a name, never a path.
    if (pciAddress.empty() || pciAddress.find('/') != std::string::npos ||
        pciAddress.find("..") != std::string::npos)
        return adapters;
    std::error_code ec;
    // The entries under bus/pci/devices are links, so the real folder is resolved first; a card
    // that is not there ends here with an empty list.
    const fs::path card = fs::canonical(sysfsRoot + "/bus/pci/devices/" + pciAddress, ec);
    if (ec) return adapters;
    fs::recursive_directory_iterator it(card, fs::directory_options::skip_permission_denied, ec);
    // An error during the walk ends it, and the adapters found so far are still returned.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        if (!entry.is_directory(typeError) || entry.is_symlink(typeError)) continue;
        const int number = AdapterNumber(entry.path().filename().string());
        if (number >= 0) {
            adapters.push_back({number, entry.path().string(), FirstLine(entry.path() / "name")});
            it.disable_recursion_pending();  // its own i2c-dev folder repeats the name
        } else if (it.depth() + 1 >= kMaxDepth) {
            // depth() is 0 for the card's direct children, so a folder at depth 3, the fourth
            // level, is still examined but not entered.
            it.disable_recursion_pending();
        }
    }
    std::sort(adapters.begin(), adapters.end(),
              [](const CardAdapter& a, const CardAdapter& b) { return a.number < b.number; });
    adapters.erase(std::unique(adapters.begin(), adapters.end(),
                               [](const CardAdapter& a, const CardAdapter& b) {
                                   return a.number == b.number;
                               }),
                   adapters.end());
    return adapters;
}

AdapterRef ParseAdapterRef(const std::string& value) {
    AdapterRef ref;
    if (value.empty()) return ref;
    if (value[0] == '/') {
        ref.device = value;
        return ref;
    }
    const size_t slash = value.find('/');
    // Only the first slash splits: "0000:01:00.0/a/b" gives the address "0000:01:00.0" and the
    // name "a/b". A value with either side empty gives an empty reference.
    if (slash == std::string::npos || slash == 0 || slash + 1 == value.size()) return ref;
    ref.pciAddress = value.substr(0, slash);
    ref.name = value.substr(slash + 1);
    return ref;
}

std::string AdapterRefText(const std::string& pciAddress, const std::string& name) {
    return pciAddress + "/" + name;
}

std::string ResolveAdapter(const std::string& sysfsRoot, const std::string& devFolder,
                           const AdapterRef& ref) {
    if (!ref.device.empty()) return ref.device;
    if (!ref.ByName()) return {};
    // The list is sorted, so of two adapters with the same name the lower number wins.
    for (const CardAdapter& a : CardAdaptersOf(sysfsRoot, ref.pciAddress))
        if (a.name == ref.name) return devFolder + "/i2c-" + std::to_string(a.number);
    return {};
}

int AdapterNumberOfDevice(const std::string& device) {
    return AdapterNumber(fs::path(device).filename().string());
}

std::string I2cDeviceName(int number, uint8_t address) {
    char name[24];
    std::snprintf(name, sizeof name, "%d-%04x", number, address);
    return name;
}

std::string BoundDriver(const std::string& sysfsRoot, int number, uint8_t address) {
    if (number < 0) return {};
    std::error_code ec;
    const fs::path link =
        fs::path(sysfsRoot) / "bus/i2c/devices" / I2cDeviceName(number, address) / "driver";
    // The link is read, not followed: a target ending in "drivers/w83781d" gives "w83781d".
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return {};
    return target.filename().string();
}

}  // namespace kestrone::nvgpio_host
