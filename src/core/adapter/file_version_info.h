#pragma once

#include <cstdint>
#include <string>

namespace kestrone {

class IFiles;

// The version resource of one file: its length and the twelve strings of its first
// translation.
class CFileVersionInfo {
public:
    // Files are read through `files` (none: nothing reads).
    explicit CFileVersionInfo(IFiles* files) : files_(files) {}

    // False, with every field empty, when the file cannot be opened or has no version
    // resource. A name that does not exist as given is looked up again in its folder
    // without regard to case (a driver file on a Windows partition may be NVCPL.DLL).
    bool Read(const std::string& path);
    void Clear();

    uint32_t fileLength = 0;
    std::string Comments, InternalName, ProductName, CompanyName, LegalCopyright, ProductVersion,
        FileDescription, LegalTrademarks, PrivateBuild, FileVersion, OriginalFilename, SpecialBuild;

private:
    IFiles* files_;
};

// The driver version text of a "FileVersion": its last 4 characters, or the last 3 when
// the first of those is "." ("6.14.10.4403" gives "4403", "6.14.10.441" gives "441"); a
// shorter text as a whole.
std::string DriverVersionText(const std::string& fileVersion);

}  // namespace kestrone
