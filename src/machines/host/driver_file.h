#pragma once

#include <string>

namespace kestrone {

// The card detection reads the display driver's version from the version resource of a driver
// file in the machine's system folder ("nvcpl.dll"), as it does on Windows. On Linux no such
// file exists, so the real machine writes one from the kernel driver bound to the card.

// The kernel driver bound to a PCI device, and its version where it tells one.
struct BoundDriver {
    std::string name;           // "nvidia", "nouveau", another driver's name; empty: none
    std::string version;        // the NVIDIA driver's "173.14.39"; empty when not known
    std::string versionSource;  // the file it was read from
};

// The driver sysfs links to the device `pciAddress` ("0000:01:00.0"); the NVIDIA driver's
// version from `sysfsRoot`/module/nvidia/version, else `procRoot`/driver/nvidia/version.
BoundDriver DriverOfCard(const std::string& sysfsRoot, const std::string& procRoot,
                         const std::string& pciAddress);

// The Windows driver's file version for a Linux NVIDIA driver version, in the scheme the
// maker's Windows drivers use (6.14.1X.YYZZ for driver XYY.ZZ): "173.14.39" gives
// "6.14.11.7314", "96.43.23" "6.14.10.9643", the old "1.0-9639" "6.14.10.9639". A three-digit
// minor keeps its first two digits. Empty for text that is no such version.
std::string WindowsFileVersion(const std::string& linuxVersion);

// The driver file of the machine, what it should hold and what it holds.
struct DriverFilePlan {
    enum class Action {
        kPresent,  // it says what it should (or it is a real driver file, never touched)
        kWrite,    // missing, or written by us for another driver version
        kRemove,   // written by us, but no driver is bound any more
        kNone,     // no driver to describe and no file of ours
    };
    Action action = Action::kNone;
    std::string path;         // <system folder>/nvcpl.dll
    std::string fileVersion;  // what kWrite writes
    std::string product;      // the driver it describes: "NVIDIA 173.14.39", "nouveau"
    std::string problem;      // why there is no file to write: no driver, no version
};

// What the machine's driver file should be for `driver`, given the system folder (with or
// without a trailing separator).
DriverFilePlan PlanDriverFile(const BoundDriver& driver, const std::string& systemFolder);

// Carries the plan out; one line for the user in `said` when something was written, removed,
// or could not be.
bool CarryOutDriverFilePlan(const DriverFilePlan& plan, std::string* said);

// The line the diagnosis gives for a plan: what is there, or what a start would do.
std::string DescribeDriverFilePlan(const DriverFilePlan& plan);

}  // namespace kestrone
