#pragma once

#include <string>

#include "ports/clock.h"
#include "ports/os_identity.h"
#include "ports/user_messages.h"

namespace kestrone {

// Steady clock for the counter, the system's local time, real sleeps.
class SystemClock final : public IClock {
public:
    int64_t QueryPerformanceCounter() override;
    int64_t QueryPerformanceFrequency() override;
    void Sleep(uint32_t milliseconds) override;
    LocalTime GetLocalTime() override;
    int64_t SinceBootMillis() override;
};

// Message boxes of programs without a window: "caption: text" on standard error.
class StderrMessages final : public IUserMessages {
protected:
    int Show(const std::string& caption, const std::string& text, uint32_t type) override;
};

class HostProcess final : public IProcess {
public:
    void ExitProcess(int code) override;
};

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

// Full name of the running program file.
std::string ExecutablePath();

// Shared by both machines.
uint32_t ThreadLastError();
void SetThreadLastError(uint32_t error);
uint32_t PackVersion(const OSVERSIONINFOA& info);

}  // namespace kestrone
