/*
 * Answers the program's questions about its operating system from values read once, in the
 * constructor, so later changes to the description file have no effect on an existing object.
 */
#include "sim/sim_machine.h"

#include <cstdlib>
#include <cstring>

#include "common/this_computer.h"
#include "config/profile_file.h"
#include "common/host_files.h"

namespace kestrone {

namespace {
uint32_t Number(const CProfileFile& ini, const char* key, uint32_t def) {
    std::string text = ini.ReadString("OS", key);
    if (text.empty()) return def;
    // Base 0 lets the prefix choose the notation: 0x0409 and 1033 are the same number, while 010
    // is octal and gives 8. Text that is no number gives 0, not the default.
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}
}  // namespace

SimOSIdentity::SimOSIdentity(const std::string& descriptionFile, std::string windowsFolder,
                             std::string moduleFileName, std::string programDataFolder)
    : windowsFolder_(std::move(windowsFolder)),
      moduleFileName_(std::move(moduleFileName)),
      programDataFolder_(std::move(programDataFolder)) {
    CProfileFile ini(descriptionFile, &PlainFiles());
    std::memset(&version_, 0, sizeof version_);
    version_.dwOSVersionInfoSize = sizeof version_;
    version_.dwPlatformId = Number(ini, "PlatformId", VER_PLATFORM_WIN32_NT);
    version_.dwMajorVersion = Number(ini, "Major", 5);
    version_.dwMinorVersion = Number(ini, "Minor", 1);
    version_.dwBuildNumber = Number(ini, "Build", 2600);
    std::string csd = ini.ReadString("OS", "ServicePack");
    // At most all but the last byte is copied, and the memset above zeroed that one, so a text
    // that is too long is cut but still ends in a zero.
    std::strncpy(version_.szCSDVersion, csd.c_str(), sizeof version_.szCSDVersion - 1);
    langId_ = static_cast<uint16_t>(Number(ini, "LangId", 0x0409));
    computerName_ = ini.ReadString("OS", "ComputerName", "TALVEX-PC");
}

bool SimOSIdentity::GetVersionEx(OSVERSIONINFOA* info) {
    // The caller must fill in the size field first, as for the Windows call; on a mismatch the
    // structure is left untouched.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
    *info = version_;
    return true;
}

uint32_t SimOSIdentity::GetVersion() {
    return PackVersion(version_);
}
std::string SimOSIdentity::GetExecutablePath() {
    return ExecutablePath();
}
std::string SimOSIdentity::GetModuleFileName() {
    return moduleFileName_.empty() ? ExecutablePath() : moduleFileName_;
}
uint32_t SimOSIdentity::GetLastError() {
    return ThreadLastError();
}
void SimOSIdentity::SetLastError(uint32_t error) {
    SetThreadLastError(error);
}

}  // namespace kestrone
