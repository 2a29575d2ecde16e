/*
 * Asks a card's I2C adapters, one after another, for the monitor chip, and puts each outcome into
 * words for the user. Find walks the card's adapters and TryDevice takes a single named one; both
 * go through Try, which checks for a bound kernel driver, opens the device file, has the chip
 * identified and closes the file again. What happened is kept in an AdapterTrial, from which
 * Describe, LetGoAdvice and Explain later build their text without touching the bus. The probe
 * itself holds no state that changes between calls.
 */
#include "host/adapter_probe.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrone::nvgpio_host {

namespace {

// Gives an empty string when the file cannot be examined, and the group's number as text, such as
// "107", when the number has no name in the group database.
std::string GroupOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    char buffer[4096];
    group g{};
    group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &g, buffer, sizeof buffer, &found) == 0 && found) return g.gr_name;
    return std::to_string(st.st_gid);
}

// EIO counts as silence too, so a transfer that fails with it is told as "nothing answered" and
// not with the system's error text.
bool NoAcknowledge(int error) {
    // Adapters say "no acknowledge" in their own ways.
    return error == ENXIO || error == EREMOTEIO || error == EIO;
}

}  // namespace

std::string AdapterTrial::Describe() const {
    std::string text = device + (name.empty() ? "" : " (" + name + ")") + ": ";
    const std::string at = ChipAddressText(identity.address);
    switch (outcome) {
        case Outcome::kAnswered:
        case Outcome::kOtherChip:
            return text + identity.Describe();
        case Outcome::kNoDeviceFile:
            return text +
                   "no device file: the i2c-dev module is not loaded (sudo modprobe i2c-dev)";
        case Outcome::kNoPermission:
            // An empty group means the file's owner group could not be read; in that case, as with
            // root, there is no group worth telling the user to join.
            if (group.empty() || group == "root")
                return text +
                       "no permission to open it, and only root may (the package's udev rule "
                       "gives the card's adapters to the logged-in user and the group i2c)";
            return text + "no permission to open it: join the group \"" + group +
                   "\" (sudo adduser $USER " + group + ") and log in again";
        case Outcome::kNoAnswer:
            return text + "nothing answered at " + at;
        case Outcome::kDriverBound:
            return text + "the kernel driver " + driver + " drives the chip at " + at +
                   ", so Kestrone leaves it alone";
        // Leaves the switch for the return below it, the one text made from the saved errno.
        case Outcome::kFailed:
            break;
    }
    return text + std::strerror(error);
}

// Needs a trial that ended as kDriverBound: the driver's name, the adapter number and the chip
// address all go into the command, and Try fills in all three before it returns that outcome.
std::string AdapterProbe::LetGoAdvice(const AdapterTrial& trial) {
    const std::string device = I2cDeviceName(trial.number, trial.identity.address);
    return "to let Kestrone drive it: echo " + device + " | sudo tee /sys/bus/i2c/drivers/" +
           trial.driver + "/unbind, and remove the line \"" + trial.driver +
           "\" from /etc/modules (sensors-detect adds it there) or the file in "
           "/etc/modules-load.d that names it";
}

AdapterTrial AdapterProbe::Try(const CardAdapter& adapter, uint8_t chipId,
                               const std::optional<CustomChipRule>& rule,
                               std::string device) const {
    AdapterTrial trial;
    // The settings hold the address in 8-bit form with the read/write bit lowest, while the kernel
    // wants the 7 bits above it: 0x5C becomes 0x2E.
    const uint8_t address = static_cast<uint8_t>(chipId >> 1);
    trial.identity.address = address;
    trial.device =
        device.empty() ? devFolder_ + "/i2c-" + std::to_string(adapter.number) : std::move(device);
    trial.name = adapter.name;
    // A negative number means the adapter was not known by number, so it is taken from the device
    // file's name; the driver lookup below depends on it.
    trial.number = adapter.number >= 0 ? adapter.number : AdapterNumberOfDevice(trial.device);
    // A driver's chip is the driver's: not even read, since every read moves its pointer.
    trial.driver = BoundDriver(sysfsRoot_, trial.number, address);
    if (!trial.driver.empty()) {
        trial.outcome = AdapterTrial::Outcome::kDriverBound;
        return trial;
    }
    const int fd = io_->Open(trial.device);
    if (fd < 0) {
        // Saved at once, because the stat and group lookup in GroupOf may overwrite errno. An
        // error that matches neither case below leaves the outcome at its initial kFailed.
        trial.error = errno;
        if (trial.error == ENOENT) {
            trial.outcome = AdapterTrial::Outcome::kNoDeviceFile;
        } else if (trial.error == EACCES || trial.error == EPERM) {
            trial.outcome = AdapterTrial::Outcome::kNoPermission;
            trial.group = GroupOf(trial.device);
        }
        return trial;
    }
    int firstError = 0;
    // Each register read is one transfer of two messages, a one-byte write of the register number
    // and a one-byte read, so no other transfer on the adapter can move the chip's pointer between
    // them.
    trial.identity = IdentifyChip(
        [&](uint8_t reg, uint8_t* value) {
            uint8_t pointer = reg;
            i2c_msg messages[2] = {
                {address, 0, 1, &pointer},
                {address, I2C_M_RD, 1, value},
            };
            if (io_->Transfer(fd, messages, 2) >= 0) return true;
            // Only the first error is kept; it decides below between a silent address and a failed
            // adapter.
            if (!firstError) firstError = errno;
            return false;
        },
        address, rule);
    io_->Close(fd);
    switch (trial.identity.outcome) {
        case ChipIdentification::Outcome::kIdentified:
            trial.outcome = AdapterTrial::Outcome::kAnswered;
            break;
        case ChipIdentification::Outcome::kForeign:
            trial.outcome = AdapterTrial::Outcome::kOtherChip;
            break;
        case ChipIdentification::Outcome::kNoAnswer:
            trial.error = firstError;
            trial.outcome = NoAcknowledge(firstError) ? AdapterTrial::Outcome::kNoAnswer
                                                      : AdapterTrial::Outcome::kFailed;
            break;
    }
    return trial;
}

AdapterTrial AdapterProbe::TryDevice(const std::string& pciAddress, const std::string& device,
                                     uint8_t chipId, std::optional<CustomChipRule> rule) const {
    // Starts with just the number from the path and no name, so a device that is not among the
    // card's adapters is still tried.
    CardAdapter adapter{AdapterNumberOfDevice(device), {}, {}};
    for (const CardAdapter& a : AdaptersOf(pciAddress))
        if (a.number == adapter.number) adapter = a;
    return Try(adapter, chipId, rule, device);
}

ProbeResult AdapterProbe::Find(const std::string& pciAddress, uint8_t chipId,
                               std::optional<CustomChipRule> rule,
                               const std::string& skipDevice) const {
    ProbeResult result;
    result.cardFolder = sysfsRoot_ + "/bus/pci/devices/" + pciAddress;
    for (const CardAdapter& adapter : AdaptersOf(pciAddress)) {
        // Compared as text, so the device to skip must be spelled just as it is built here, for
        // example "/dev/i2c-3".
        if (devFolder_ + "/i2c-" + std::to_string(adapter.number) == skipDevice) continue;
        result.trials.push_back(Try(adapter, chipId, rule));
        const AdapterTrial& trial = result.trials.back();
        // Only a chip that named itself ends the search; a foreign chip or a failure is recorded
        // and the next adapter is asked.
        if (trial.outcome == AdapterTrial::Outcome::kAnswered) {
            result.device = trial.device;
            result.name = trial.name;
            result.identity = trial.identity;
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
                    " answered as a monitor chip Kestrone knows (" +
                    ChipAddressText(static_cast<uint8_t>(chipId >> 1)) + "):");
    for (const AdapterTrial& trial : result.trials) {
        lines.push_back("  " + trial.Describe());
        if (trial.outcome == AdapterTrial::Outcome::kDriverBound)
            lines.push_back("    " + LetGoAdvice(trial));
    }
    return lines;
}

}  // namespace kestrone::nvgpio_host
