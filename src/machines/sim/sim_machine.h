#pragma once

#include <string>

#include "ports/os_identity.h"

namespace kestrone {

// The operating system the simulated machine reports, from the [OS] section of its
// description: PlatformId, Major, Minor, Build, ServicePack, LangId (decimal or 0x hex),
// ComputerName. The Windows folder is the machine's own "windows" folder.
class SimOSIdentity final : public IOSIdentity {
public:
    // `moduleFileName` empty: the running executable.
    SimOSIdentity(const std::string& descriptionFile, std::string windowsFolder,
                  std::string moduleFileName = {}, std::string programDataFolder = {});

    bool GetVersionEx(OSVERSIONINFOA* info) override;
    uint32_t GetVersion() override;
    uint16_t GetUserDefaultLangID() override { return langId_; }
    std::string GetWindowsDirectory() override { return windowsFolder_; }
    std::string GetModuleFileName() override;
    std::string GetExecutablePath() override;
    std::string GetProgramDataFolder() override { return programDataFolder_; }
    std::string GetComputerName() override { return computerName_; }
    uint32_t GetLastError() override;
    void SetLastError(uint32_t error) override;

private:
    OSVERSIONINFOA version_{};
    std::string windowsFolder_;
    std::string moduleFileName_;
    std::string programDataFolder_;
    std::string computerName_;
    uint16_t langId_ = 0x0409;
};

}  // namespace kestrone
