/*
 * Lists the simulated devices by walking three nested levels of registry keys, each read by index
 * from 0 until the store returns nothing, and splits each instance's ID value into strings.
 */
#include "sim/sim_devices.h"

namespace kestrone {

std::vector<std::string> SplitMultiString(const std::vector<uint8_t>& data) {
    std::vector<std::string> out;
    std::string current;
    for (uint8_t c : data) {
        if (c == 0) {
            // An empty string ends the list, so bytes after a double zero are ignored: A, 0, B, 0,
            // 0, C gives A and B.
            if (current.empty()) break;
            out.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    // Data that lacks its final zero still yields its last string.
    if (!current.empty()) out.push_back(current);
    return out;
}

std::optional<std::vector<PresentDevice>> SimDeviceList::PresentDevices() {
    // No store gives no list at all, which differs from an empty list, where no device is present.
    if (!store_) return std::nullopt;
    const std::string root = "System\\CurrentControlSet\\Enum";
    std::vector<PresentDevice> devices;
    for (uint32_t e = 0;; ++e) {
        auto enumerator = store_->EnumSubKey(HKEY_LOCAL_MACHINE, root, e);
        if (!enumerator) break;
        const std::string enumPath = root + "\\" + *enumerator;
        for (uint32_t d = 0;; ++d) {
            auto device = store_->EnumSubKey(HKEY_LOCAL_MACHINE, enumPath, d);
            if (!device) break;
            const std::string devicePath = enumPath + "\\" + *device;
            for (uint32_t i = 0;; ++i) {
                auto instance = store_->EnumSubKey(HKEY_LOCAL_MACHINE, devicePath, i);
                if (!instance) break;
                PresentDevice entry;
                auto ids = store_->GetValue(HKEY_LOCAL_MACHINE, devicePath + "\\" + *instance,
                                            "HardwareID");
                // The size so far is the index of this entry, counted across all enumerators and
                // devices: with failAt_ 2 the third instance found reports the error, even if its
                // value was read.
                if (failAt_ >= 0 && static_cast<int>(devices.size()) == failAt_)
                    entry.status = PresentDevice::Status::kError;
                else if (!ids)
                    entry.status = PresentDevice::Status::kNoHardwareId;
                else
                    entry.hardwareIds = SplitMultiString(ids->data);
                devices.push_back(std::move(entry));
            }
        }
    }
    return devices;
}

}  // namespace kestrone
