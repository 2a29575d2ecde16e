/*
 * Reads the version resource of a driver file into plain string fields. Read clears the object,
 * finds the file's real spelling, loads the image, and uses the first translation entry to build
 * the path under which the twelve strings are looked up. A separate helper cuts the short driver
 * version out of a full one.
 */
#include "adapter/file_version_info.h"

#include <cstdio>

#include "adapter/hardware_id.h"
#include "adapter/version_resource.h"
#include "ports/files.h"

namespace kestrone {

namespace {

// Driver files are a few megabytes; anything far larger is not one.
constexpr int64_t kMaxImage = 256 << 20;

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Windows names files without regard to case; the file may be spelt otherwise here.
std::string FindWithoutCase(IFiles& files, const std::string& path) {
    if (files.Exists(path)) return path;
    const size_t slash = path.rfind('/');
    // The folder keeps its trailing slash so that a found name can be appended directly; a bare
    // name is searched for in ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string wanted = UpperAscii(FileName(path));
    for (const std::string& name : files.FolderNames(folder))
        if (UpperAscii(name) == wanted) return (slash == std::string::npos ? "" : folder) + name;
    return path;
}

}  // namespace

// Assigning a fresh object resets all the fields at once, and passing files_ along keeps the
// reader usable afterwards.
void CFileVersionInfo::Clear() {
    *this = CFileVersionInfo(files_);
}

bool CFileVersionInfo::Read(const std::string& path) {
    Clear();
    if (!files_) return false;
    const std::string actual = FindWithoutCase(*files_, path);
    const int64_t size = files_->PlainFileSize(actual);
    if (size < 0) return false;
    fileLength = static_cast<uint32_t>(size);
    std::string image;
    if (size > kMaxImage || !files_->ReadFile(actual, kMaxImage, &image)) return false;

    auto block = FindVersionResource(image);
    if (!block) return false;

    std::vector<uint8_t> value;
    bool text = false;
    std::string prefix;
    if (QueryVersionValue(*block, "\\VarFileInfo\\Translation", &value, &text) &&
        value.size() >= 4) {
        unsigned language = value[0] | (value[1] << 8);
        unsigned codePage = value[2] | (value[3] << 8);
        char buf[40];
        std::snprintf(buf, sizeof buf, "\\StringFileInfo\\%04X%04X\\", language, codePage);
        prefix = buf;
    } else {
        return true;  // a resource without a translation table: all fields stay empty
    }
    const struct {
        const char* name;
        std::string CFileVersionInfo::*field;
    } kFields[] = {
        {"Comments", &CFileVersionInfo::Comments},
        {"InternalName", &CFileVersionInfo::InternalName},
        {"ProductName", &CFileVersionInfo::ProductName},
        {"CompanyName", &CFileVersionInfo::CompanyName},
        {"LegalCopyright", &CFileVersionInfo::LegalCopyright},
        {"ProductVersion", &CFileVersionInfo::ProductVersion},
        {"FileDescription", &CFileVersionInfo::FileDescription},
        {"LegalTrademarks", &CFileVersionInfo::LegalTrademarks},
        {"PrivateBuild", &CFileVersionInfo::PrivateBuild},
        {"FileVersion", &CFileVersionInfo::FileVersion},
        {"OriginalFilename", &CFileVersionInfo::OriginalFilename},
        {"SpecialBuild", &CFileVersionInfo::SpecialBuild},
    };
    for (const auto& f : kFields) {
        // A string the resource lacks is no failure; its field stays empty from Clear.
        if (!QueryVersionValue(*block, prefix + f.name, &value, &text)) continue;
        std::string s = text ? NarrowFromUtf16(value.data(), value.size())
                             : std::string(value.begin(), value.end());
        // The value may carry its terminating zero or padding, so the string ends at the first
        // zero, and at 1023 bytes at the latest.
        if (auto zero = s.find('\0'); zero != std::string::npos) s.resize(zero);
        if (s.size() > 1023) s.resize(1023);
        this->*f.field = s;
    }
    return true;
}

std::string DriverVersionText(const std::string& fileVersion) {
    if (fileVersion.size() < 4) return fileVersion;
    std::string last = fileVersion.substr(fileVersion.size() - 4);
    if (last[0] == '.') return last.substr(1);
    return last;
}

}  // namespace kestrone
