#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrone {

// One present device as the setup interface reports it.
struct PresentDevice {
    enum class Status {
        kOk,            // hardwareIds holds the device's hardware-ID list, most specific first
        kNoHardwareId,  // the device has no hardware-ID property (ERROR_INVALID_DATA)
        kError,         // the property could not be read for another reason
    };
    Status status = Status::kOk;
    std::vector<std::string> hardwareIds;
};

// The list of present devices of all classes (the setup interface's view of the machine).
class IDeviceList {
public:
    virtual ~IDeviceList() = default;
    // nullopt when the list cannot be had at all (an invalid list handle).
    virtual std::optional<std::vector<PresentDevice>> PresentDevices() = 0;
};

}  // namespace kestrone
