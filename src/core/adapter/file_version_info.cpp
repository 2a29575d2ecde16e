#include "adapter/file_version_info.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "adapter/hardware_id.h"
#include "adapter/version_resource.h"

namespace kestrone {

namespace {

// Driver files are a few megabytes; anything far larger is not one.
constexpr uintmax_t kMaxImage = 256u << 20;

std::string FindWithoutCase(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(path);
    if (fs::exists(p, ec)) return path;
    const std::string wanted = UpperAscii(p.filename().string());
    fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (UpperAscii(it->path().filename().string()) == wanted) return it->path().string();
    return path;
}

}  // namespace

void CFileVersionInfo::Clear() {
    *this = CFileVersionInfo();
}

bool CFileVersionInfo::Read(const std::string& path) {
    Clear();
    const std::string actual = FindWithoutCase(path);
    std::error_code ec;
    if (std::filesystem::is_directory(actual, ec)) return false;
    std::ifstream in(actual, std::ios::binary);
    if (!in) return false;
    const uintmax_t size = std::filesystem::file_size(actual, ec);
    if (ec) return false;
    fileLength = static_cast<uint32_t>(size);
    if (size > kMaxImage) return false;
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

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
        if (!QueryVersionValue(*block, prefix + f.name, &value, &text)) continue;
        std::string s = text ? NarrowFromUtf16(value.data(), value.size())
                             : std::string(value.begin(), value.end());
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
