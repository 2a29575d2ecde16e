/*
 * Works out which kernel driver is bound to a PCI device and keeps a small PE file whose version
 * strings tell that driver's version. DriverOfCard gathers the name and version, PlanDriverFile
 * compares them with the file on disk and changes nothing, and the plan then goes to
 * CarryOutDriverFilePlan, which acts, or to DescribeDriverFilePlan, which only words it. The
 * InternalName string ties one run to the next: it is written into the file here and read back by
 * the next plan to tell our own file from a foreign one.
 */
#include "host/driver_file.h"

#include <pe_writer.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "adapter/version_resource.h"
#include "common/host_files.h"

namespace kestrone {

namespace {

namespace fs = std::filesystem;

constexpr const char kDriverFileName[] = "nvcpl.dll";
// The mark of a file we wrote: a real driver file someone copied over is never replaced.
constexpr const char kOurInternalName[] = "kestrone-driver-version";
// nouveau has no version of its own that the card detection could use.
constexpr const char kNoVersion[] = "0.0.0.0";

// The module's version file and the driver's /proc file hold one short line.
std::string FirstLine(const std::string& path) {
    return KernelFileLine(path, 512);
}

// Text of blanks alone comes back empty, which DriverOfCard takes as "no version here" and goes on
// to the /proc file.
std::string Trim(std::string text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// "NVRM version: NVIDIA UNIX x86_64 Kernel Module  535.183.01  Sun May 12 ..." (also "Open
// Kernel Module for x86_64"): the first word after "Module" that starts with a digit.
std::string VersionInProcText(const std::string& line) {
    // The 6 skips "Module" itself. In "Module for x86_64  535.183.01" the words "for" and "x86_64"
    // start with letters and are passed over; the date stands after the version, so its digits are
    // not reached.
    const size_t module = line.find("Module");
    if (module == std::string::npos) return {};
    std::istringstream words(line.substr(module + 6));
    std::string word;
    while (words >> word)
        if (word[0] >= '0' && word[0] <= '9') return word;
    return {};
}

// Empty text is refused too, so the std::stoul calls in WindowsFileVersion, which throw when there
// is no digit, get at least one.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

struct FileStrings {
    std::string fileVersion, internalName;
};

// The version strings of a driver file (of its first translation), read from the file format
// itself; nullopt when the file is missing. A file that holds no version resource, or is too
// large to read, gives empty strings: it is not ours. Ours are a few kilobytes; a driver's own
// file is some megabytes, and the bound keeps a planted giant from filling the start.
std::optional<FileStrings> ReadStrings(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    FileStrings strings;
    std::string image;
    // The bound is 32 MiB. A failed read returns empty strings and not nullopt, so PlanDriverFile
    // sees a file that is present but not ours and leaves it alone instead of writing over it.
    if (!PlainFiles().ReadFile(path, 32u << 20, &image)) return strings;
    auto block = FindVersionResource(image);
    std::vector<uint8_t> value;
    bool text = false;
    // A translation is two 16-bit words, language then code page, low byte first; the size check
    // covers the four bytes indexed below.
    if (!block || !QueryVersionValue(*block, "\\VarFileInfo\\Translation", &value, &text) ||
        value.size() < 4)
        return strings;
    char prefix[40];
    // The bytes 09 04 B0 04 give "\StringFileInfo\040904B0\", 25 characters, which fits the
    // buffer.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", value[0] | (value[1] << 8),
                  value[2] | (value[3] << 8));
    const struct {
        const char* name;
        std::string* to;
    } kWanted[] = {{"FileVersion", &strings.fileVersion}, {"InternalName", &strings.internalName}};
    // A string that is absent or not text leaves its field empty, and an empty InternalName counts
    // as not ours.
    for (const auto& w : kWanted)
        if (QueryVersionValue(*block, prefix + std::string(w.name), &value, &text) && text)
            *w.to = NarrowFromUtf16(value.data(), value.size());
    return strings;
}

}  // namespace

BoundDriver DriverOfCard(const std::string& sysfsRoot, const std::string& procRoot,
                         const std::string& pciAddress) {
    BoundDriver driver;
    std::error_code ec;
    const fs::path link = sysfsRoot + "/bus/pci/devices/" + pciAddress + "/driver";
    // The last part of the link's target is the driver's name. With no driver bound there is no
    // link, and the empty result is what PlanDriverFile reports as no driver.
    const fs::path target = fs::read_symlink(link, ec);
    if (ec) return driver;
    driver.name = target.filename().string();
    if (driver.name != "nvidia") return driver;
    const std::string moduleFile = sysfsRoot + "/module/nvidia/version";
    driver.version = Trim(FirstLine(moduleFile));
    driver.versionSource = moduleFile;
    if (driver.version.empty()) {
        const std::string procFile = procRoot + "/driver/nvidia/version";
        driver.version = VersionInProcText(FirstLine(procFile));
        driver.versionSource = procFile;
    }
    // Keeps the rule that versionSource names a file only when a version was read from it.
    if (driver.version.empty()) driver.versionSource.clear();
    return driver;
}

std::string WindowsFileVersion(const std::string& linuxVersion) {
    unsigned number = 0;
    if (linuxVersion.rfind("1.0-", 0) == 0) {
        // The drivers before 100: "1.0-9639" is 96.39.
        const std::string digits = linuxVersion.substr(4);
        // Exactly four digits, because the number is used as it stands: 9639 gives 0 and 9639
        // below, so "6.14.10.9639".
        if (!AllDigits(digits) || digits.size() != 4) return {};
        number = static_cast<unsigned>(std::stoul(digits));
    } else {
        const size_t dot = linuxVersion.find('.');
        if (dot == std::string::npos) return {};
        const std::string major = linuxVersion.substr(0, dot);
        const size_t end = linuxVersion.find('.', dot + 1);
        const std::string minor = linuxVersion.substr(
            dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
        // At most three digits of major and two used digits of minor keep the number at 99999 or
        // less, so its part above 10000 is a single digit.
        if (!AllDigits(major) || major.size() > 3 || !AllDigits(minor)) return {};
        const std::string two = minor.size() == 1 ? "0" + minor : minor.substr(0, 2);
        // "535.183.01" has major 535 and minor 183, cut to 18: 53518, which prints as
        // "6.14.15.3518". The third part of the version plays no role.
        number =
            static_cast<unsigned>(std::stoul(major)) * 100 + static_cast<unsigned>(std::stoul(two));
    }
    char text[32];
    std::snprintf(text, sizeof text, "6.14.1%u.%04u", number / 10000, number % 10000);
    return text;
}

DriverFilePlan PlanDriverFile(const BoundDriver& driver, const std::string& systemFolder) {
    DriverFilePlan plan;
    std::string folder = systemFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    plan.path = folder + kDriverFileName;
    const std::optional<FileStrings> present = ReadStrings(plan.path);
    const bool ours = present && present->internalName == kOurInternalName;
    // A foreign file wins whatever driver is bound, even none. The plan then carries the version
    // found in that file, and product stays empty.
    if (present && !ours) {
        plan.action = DriverFilePlan::Action::kPresent;
        plan.fileVersion = present->fileVersion;
        return plan;
    }

    if (driver.name == "nvidia") {
        plan.fileVersion = WindowsFileVersion(driver.version);
        plan.product = "NVIDIA " + driver.version;
        // From here on a non-empty problem means there is nothing to write; the choice of action
        // below rests on it.
        if (plan.fileVersion.empty())
            plan.problem = driver.version.empty()
                               ? "the nvidia driver tells no version (neither "
                                 "/sys/module/nvidia/version nor /proc/driver/nvidia/version)"
                               : "the nvidia driver's version \"" + driver.version +
                                     "\" is not one the program knows how to read";
    } else if (driver.name == "nouveau") {
        plan.fileVersion = kNoVersion;
        plan.product = "nouveau";
    } else {
        plan.problem = driver.name.empty()
                           ? std::string(
                                 "no display driver is bound to the card: install the "
                                 "NVIDIA driver (or use nouveau)")
                           : "the card is bound to \"" + driver.name +
                                 "\", not to a display driver (nvidia or nouveau)";
    }

    if (!plan.problem.empty()) {
        // Our own file goes also when the nvidia driver is bound but its version is missing or
        // unreadable, since a stale file would go on telling the card detection an earlier
        // version.
        plan.action = ours ? DriverFilePlan::Action::kRemove : DriverFilePlan::Action::kNone;
        return plan;
    }
    // Only the file version is compared, so an unchanged driver causes no write at each start.
    plan.action = ours && present->fileVersion == plan.fileVersion
                      ? DriverFilePlan::Action::kPresent
                      : DriverFilePlan::Action::kWrite;
    return plan;
}

// `said` may be null, and it is left untouched when there is nothing to do, so a caller that
// passes an empty string can take it as nothing to tell.
bool CarryOutDriverFilePlan(const DriverFilePlan& plan, std::string* said) {
    switch (plan.action) {
        case DriverFilePlan::Action::kPresent:
        case DriverFilePlan::Action::kNone:
            return true;
        case DriverFilePlan::Action::kRemove: {
            // A file that is already gone counts as removed.
            if (::unlink(plan.path.c_str()) != 0 && errno != ENOENT) {
                if (said) *said = "could not remove " + plan.path + ": " + std::strerror(errno);
                return false;
            }
            if (said) *said = "removed " + plan.path + ": " + plan.problem;
            return true;
        }
        case DriverFilePlan::Action::kWrite:
            break;
    }
    pe::VersionInfo info;
    // ReadStrings looks for FileVersion and InternalName under these very names. Without the
    // second, the next plan would take this file for a foreign one and no longer update or remove
    // it.
    info.strings = {{"CompanyName", "Kestrone"},
                    {"FileDescription", "The version of the display driver on this computer"},
                    {"FileVersion", plan.fileVersion},
                    {"InternalName", kOurInternalName},
                    {"OriginalFilename", kDriverFileName},
                    {"ProductName", plan.product},
                    {"ProductVersion", plan.fileVersion}};
    const std::vector<uint8_t> image = pe::BuildPeImage(pe::BuildVersionBlock(info));
    std::error_code ec;
    // An existing folder is no error here.
    fs::create_directories(fs::path(plan.path).parent_path(), ec);
    if (ec || !PlainFiles().ReplaceFile(plan.path, std::string(image.begin(), image.end()))) {
        if (said) *said = "could not write the display driver's version into " + plan.path;
        return false;
    }
    if (said)
        *said = "wrote the display driver's version (" + plan.product + ", as " + plan.fileVersion +
                ") into " + plan.path +
                (plan.product == "nouveau" ? "; nouveau has no clock control" : "");
    return true;
}

std::string DescribeDriverFilePlan(const DriverFilePlan& plan) {
    switch (plan.action) {
        case DriverFilePlan::Action::kPresent:
            return plan.path + " says " + plan.fileVersion;
        case DriverFilePlan::Action::kWrite:
            return "would write " + plan.path + " (" + plan.product + ", as " + plan.fileVersion +
                   ")";
        case DriverFilePlan::Action::kRemove:
            return "would remove " + plan.path + ": " + plan.problem;
        case DriverFilePlan::Action::kNone:
            break;
    }
    // Reached for kNone alone, which PlanDriverFile chooses only together with a problem text.
    return plan.problem;
}

}  // namespace kestrone
