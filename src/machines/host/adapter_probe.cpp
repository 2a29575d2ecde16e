#include "host/nvgpio/adapter_probe.h"

#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kestrone::nvgpio_host {

namespace fs = std::filesystem;

namespace {

// DP-AUX channels sit in drm/cardN/cardN-DP-M below the device: four levels.
constexpr int kMaxDepth = 4;

std::string Hex(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// "i2c-12" gives 12; -1 for any other name.
int AdapterNumber(const std::string& name) {
    if (name.rfind("i2c-", 0) != 0 || name.size() == 4 || name.size() > 10) return -1;
    int n = 0;
    for (size_t i = 4; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::string FirstLine(const std::string& path) {
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);
    return line;
}

std::string GroupOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    char buffer[4096];
    group g{};
    group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &g, buffer, sizeof buffer, &found) == 0 && found) return g.gr_name;
    return std::to_string(st.st_gid);
}

}  // namespace

std::string AdapterTrial::Describe(uint8_t chipId) const {
    std::string text = device + (name.empty() ? "" : " (" + name + ")") + ": ";
    switch (outcome) {
        case Outcome::kAnswered:
            return text + "the monitor chip answered";
        case Outcome::kNoDeviceFile:
            return text +
                   "no device file: the i2c-dev module is not loaded (sudo modprobe i2c-dev)";
        case Outcome::kNoPermission:
            if (group.empty() || group == "root")
                return text +
                       "no permission to open it, and only root may (a udev rule can give "
                       "i2c-dev files a group of their own)";
            return text + "no permission to open it: join the group \"" + group +
                   "\" (sudo adduser $USER " + group + ") and log in again";
        case Outcome::kNoAnswer:
            return text + "nothing answered at address " + Hex(static_cast<uint8_t>(chipId >> 1));
        case Outcome::kOtherChip:
            return text + "a chip answered at address " + Hex(static_cast<uint8_t>(chipId >> 1)) +
                   " with id " + Hex(id) + ", not the monitor chip's " + Hex(chipId);
        case Outcome::kFailed:
            break;
    }
    return text + std::strerror(error);
}

std::vector<AdapterProbe::Adapter> AdapterProbe::AdaptersOf(const std::string& pciAddress) const {
    std::vector<Adapter> adapters;
    std::error_code ec;
    // The device's own folder (bus/pci/devices/... is a link to it); below it no link is
    // followed, so nothing outside the card is reached.
    const fs::path card = fs::canonical(sysfsRoot_ + "/bus/pci/devices/" + pciAddress, ec);
    if (ec) return adapters;
    fs::recursive_directory_iterator it(card, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        if (!entry.is_directory(typeError) || entry.is_symlink(typeError)) {
            continue;
        }
        const int number = AdapterNumber(entry.path().filename().string());
        if (number >= 0) {
            adapters.push_back({number, entry.path().string()});
            it.disable_recursion_pending();  // its own i2c-dev folder repeats the name
        } else if (it.depth() + 1 >= kMaxDepth) {
            it.disable_recursion_pending();
        }
    }
    std::sort(adapters.begin(), adapters.end(),
              [](const Adapter& a, const Adapter& b) { return a.number < b.number; });
    adapters.erase(
        std::unique(adapters.begin(), adapters.end(),
                    [](const Adapter& a, const Adapter& b) { return a.number == b.number; }),
        adapters.end());
    return adapters;
}

AdapterTrial AdapterProbe::Try(const Adapter& adapter, uint8_t chipId, std::string device) const {
    AdapterTrial trial;
    trial.device =
        device.empty() ? devFolder_ + "/i2c-" + std::to_string(adapter.number) : std::move(device);
    if (!adapter.folder.empty()) trial.name = FirstLine(adapter.folder + "/name");
    const int fd = io_->Open(trial.device);
    if (fd < 0) {
        trial.error = errno;
        if (trial.error == ENOENT) {
            trial.outcome = AdapterTrial::Outcome::kNoDeviceFile;
        } else if (trial.error == EACCES || trial.error == EPERM) {
            trial.outcome = AdapterTrial::Outcome::kNoPermission;
            trial.group = GroupOf(trial.device);
        }
        return trial;
    }
    uint8_t pointer = kChipIdRegister;
    uint8_t id = 0;
    i2c_msg messages[2] = {
        {static_cast<uint16_t>(chipId >> 1), 0, 1, &pointer},
        {static_cast<uint16_t>(chipId >> 1), I2C_M_RD, 1, &id},
    };
    const int result = io_->Transfer(fd, messages, 2);
    trial.error = result < 0 ? errno : 0;
    io_->Close(fd);
    if (result < 0) {
        // Adapters say "no acknowledge" in their own ways.
        if (trial.error == ENXIO || trial.error == EREMOTEIO || trial.error == EIO)
            trial.outcome = AdapterTrial::Outcome::kNoAnswer;
        return trial;
    }
    trial.id = id;
    trial.outcome =
        id == chipId ? AdapterTrial::Outcome::kAnswered : AdapterTrial::Outcome::kOtherChip;
    return trial;
}

AdapterTrial AdapterProbe::TryDevice(const std::string& pciAddress, const std::string& device,
                                     uint8_t chipId) const {
    Adapter adapter{AdapterNumber(fs::path(device).filename().string()), {}};
    for (const Adapter& a : AdaptersOf(pciAddress))
        if (a.number == adapter.number) adapter = a;
    return Try(adapter, chipId, device);
}

ProbeResult AdapterProbe::Find(const std::string& pciAddress, uint8_t chipId) const {
    ProbeResult result;
    result.cardFolder = sysfsRoot_ + "/bus/pci/devices/" + pciAddress;
    for (const Adapter& adapter : AdaptersOf(pciAddress)) {
        result.trials.push_back(Try(adapter, chipId));
        const AdapterTrial& trial = result.trials.back();
        if (trial.outcome == AdapterTrial::Outcome::kAnswered) {
            result.device = trial.device;
            result.name = trial.name;
            break;
        }
    }
    return result;
}

std::vector<std::string> AdapterProbe::Explain(const ProbeResult& result,
                                               const std::string& pciAddress,
                                               uint8_t chipId) const {
    std::vector<std::string> lines;
    if (result.trials.empty()) {
        lines.push_back("the card " + pciAddress + " has no I2C adapters in " + result.cardFolder +
                        " (is its driver, nvidia or nouveau, loaded?)");
        return lines;
    }
    lines.push_back("no I2C adapter of the card " + pciAddress +
                    " answered as the monitor chip (address " +
                    Hex(static_cast<uint8_t>(chipId >> 1)) + ", id " + Hex(chipId) + "):");
    for (const AdapterTrial& trial : result.trials) lines.push_back("  " + trial.Describe(chipId));
    return lines;
}

}  // namespace kestrone::nvgpio_host
