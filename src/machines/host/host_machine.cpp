/*
 * Supplies the Windows identity the program sees: version, language, paths, computer name and last
 * error. The constructor settles the version from the identity file and the language from the
 * environment, and the getters return those stored values, so later changes to either are not
 * seen. The computer name and the last error are looked up at each call.
 */
#include "host/host_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/this_computer.h"
#include "config/profile_file.h"
#include "common/host_files.h"

namespace kestrone {

// The order is the POSIX one: LC_ALL overrides the category variable, which overrides LANG. An
// empty variable counts as unset.
std::string CurrentLocaleName() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

uint16_t LangIdFromLocale(const std::string& locale) {
    // Encoding and modifier are cut off, so de_DE.UTF-8 becomes de_DE.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return 0x0409;
    static constexpr struct {
        const char* locale;
        uint16_t id;
    } kLocales[] = {
        // Full matches first; the first entry of each language is its fallback.
        {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
        {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"de_DE", 0x0407}, {"de_CH", 0x0807},
        {"de_AT", 0x0C07}, {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C},
        {"fr_CH", 0x100C}, {"es_ES", 0x040A}, {"es_MX", 0x080A}, {"it_IT", 0x0410},
        {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
        {"sv_SE", 0x041D}, {"da_DK", 0x0406}, {"fi_FI", 0x040B}, {"nb_NO", 0x0414},
        {"no_NO", 0x0414}, {"pl_PL", 0x0415}, {"cs_CZ", 0x0405}, {"sk_SK", 0x041B},
        {"sl_SI", 0x0424}, {"hu_HU", 0x040E}, {"el_GR", 0x0408}, {"ru_RU", 0x0419},
        {"tr_TR", 0x041F}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"zh_CN", 0x0804},
        {"zh_TW", 0x0404}, {"th_TH", 0x041E}, {"id_ID", 0x0421}, {"ca_ES", 0x0403},
        {"eu_ES", 0x042D},
    };
    for (const auto& l : kLocales)
        if (name == l.locale) return l.id;
    // An unlisted country falls back to its language: en_ZA gives "en", whose first entry is
    // en_US, 0x0409. Testing for '_' right after the prefix stops a shorter string from matching
    // part of a language code. An unknown language returns 0.
    std::string lang = name.substr(0, name.find('_'));
    for (const auto& l : kLocales)
        if (std::strncmp(l.locale, lang.c_str(), lang.size()) == 0 && l.locale[lang.size()] == '_')
            return l.id;
    return 0;
}

HostOSIdentity::HostOSIdentity(const std::string& identityFile, std::string windowsFolder,
                               std::string moduleFileName, std::string programDataFolder)
    : windowsFolder_(std::move(windowsFolder)),
      moduleFileName_(std::move(moduleFileName)),
      programDataFolder_(std::move(programDataFolder)) {
    CProfileFile ini(identityFile, &PlainFiles());
    // Zeroing first also supplies the terminator of szCSDVersion, since the strncpy below never
    // writes its last byte.
    std::memset(&version_, 0, sizeof version_);
    version_.dwOSVersionInfoSize = sizeof version_;
    version_.dwPlatformId =
        static_cast<uint32_t>(ini.ReadInt("OS", "PlatformId", VER_PLATFORM_WIN32_NT));
    version_.dwMajorVersion = static_cast<uint32_t>(ini.ReadInt("OS", "Major", 5));
    version_.dwMinorVersion = static_cast<uint32_t>(ini.ReadInt("OS", "Minor", 1));
    version_.dwBuildNumber = static_cast<uint32_t>(ini.ReadInt("OS", "Build", 2600));
    std::string csd = ini.ReadString("OS", "ServicePack", "Service Pack 3");
    std::strncpy(version_.szCSDVersion, csd.c_str(), sizeof version_.szCSDVersion - 1);
    langId_ = LangIdFromLocale(CurrentLocaleName());
}

bool HostOSIdentity::GetVersionEx(OSVERSIONINFOA* info) {
    // The caller must fill in the structure size beforehand, as on Windows; with another size
    // nothing is written.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
    *info = version_;
    return true;
}

uint32_t HostOSIdentity::GetVersion() {
    return PackVersion(version_);
}
uint16_t HostOSIdentity::GetUserDefaultLangID() {
    return langId_;
}
std::string HostOSIdentity::GetExecutablePath() {
    return ExecutablePath();
}
std::string HostOSIdentity::GetModuleFileName() {
    return moduleFileName_.empty() ? ExecutablePath() : moduleFileName_;
}

std::string HostOSIdentity::GetComputerName() {
    char name[256] = {};
    // One byte less than the zeroed buffer is offered, so even a cut name stays terminated.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

uint32_t HostOSIdentity::GetLastError() {
    return ThreadLastError();
}
void HostOSIdentity::SetLastError(uint32_t error) {
    SetThreadLastError(error);
}

}  // namespace kestrone
