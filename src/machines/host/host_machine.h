#pragma once

#include <string>

#include "ports/os_identity.h"

namespace kestrone {

// A Windows identity for a Linux machine. The version comes from a small INI file
// (section "OS": PlatformId, Major, Minor, Build, ServicePack), defaulting to NT 5.1; the
// language from the locale; the computer name from the host name.
class HostOSIdentity final : public IOSIdentity {
public:
    // `moduleFileName` empty: the running executable.
    HostOSIdentity(const std::string& identityFile, std::string windowsFolder,
                   std::string moduleFileName = {}, std::string programDataFolder = {});

    bool GetVersionEx(OSVERSIONINFOA* info) override;
    uint32_t GetVersion() override;
    uint16_t GetUserDefaultLangID() override;
    std::string GetWindowsDirectory() override { return windowsFolder_; }
    std::string GetModuleFileName() override;
    std::string GetExecutablePath() override;
    std::string GetProgramDataFolder() override { return programDataFolder_; }
    std::string GetComputerName() override;
    uint32_t GetLastError() override;
    void SetLastError(uint32_t error) override;

private:
    OSVERSIONINFOA version_{};
    std::string windowsFolder_;
    std::string moduleFileName_;
    std::string programDataFolder_;
    uint16_t langId_;
};

// LANGID of a POSIX locale name ("de_DE.UTF-8" gives 0x0407); 0x0409 for C and POSIX,
// the language's primary country when only the language matches, 0 when unknown.
uint16_t LangIdFromLocale(const std::string& locale);
// The locale in force for messages: LC_ALL, LC_MESSAGES, then LANG.
std::string CurrentLocaleName();

}  // namespace kestrone
