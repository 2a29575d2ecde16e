#pragma once

#include <cstdint>
#include <string>

namespace kestrone {

inline constexpr uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

// The version record as Windows fills it (148 bytes).
struct OSVERSIONINFOA {
    uint32_t dwOSVersionInfoSize;
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Who the machine says it is: Windows version, user language, folders and names.
class IOSIdentity {
public:
    virtual ~IOSIdentity() = default;

    // Fills the record; fails unless dwOSVersionInfoSize is 148 on entry.
    virtual bool GetVersionEx(OSVERSIONINFOA* info) = 0;
    // Packed as GetVersion packs it: major in the low byte, minor in the next, build in the
    // high word; the top bit set on the Windows 9x platform.
    virtual uint32_t GetVersion() = 0;
    virtual uint16_t GetUserDefaultLangID() = 0;
    virtual std::string GetWindowsDirectory() = 0;
    // Full name of the running program file.
    virtual std::string GetModuleFileName() = 0;
    // The file that starts the program, for the desktop to run: an installed program sees
    // itself in its program folder but is started from elsewhere.
    virtual std::string GetExecutablePath() { return GetModuleFileName(); }
    // Where the program writes its own files (the error log) when that is not beside the
    // program file, as for an installed program whose folder is read-only; empty otherwise.
    virtual std::string GetProgramDataFolder() { return {}; }
    virtual std::string GetComputerName() = 0;
    // The calling thread's last-error value.
    virtual uint32_t GetLastError() = 0;
    virtual void SetLastError(uint32_t error) = 0;
};

}  // namespace kestrone
