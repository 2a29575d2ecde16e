#pragma once

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ports/autostart.h"
#include "ports/clock.h"
#include "ports/mail.h"
#include "ports/os_identity.h"
#include "ports/shell.h"
#include "ports/user_messages.h"

namespace kestrone::test {

// Time that moves only when the test says so (or when the code under test sleeps).
class ManualClock final : public IClock {
public:
    static constexpr int64_t kFrequency = 1'000'000;  // microseconds

    int64_t QueryPerformanceCounter() override { return ticks_; }
    int64_t QueryPerformanceFrequency() override { return kFrequency; }
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        Advance(ms);
    }
    LocalTime GetLocalTime() override;

    void Advance(int64_t ms) { ticks_ += ms * (kFrequency / 1000); }
    // The computer sleeps for `ms`: the wall and the boot clock move on, the counter not.
    void Suspend(int64_t ms) { suspended_ += ms; }
    int64_t SinceBootMillis() override { return ticks_ / (kFrequency / 1000) + suspended_; }
    void SetLocalTime(const LocalTime& t) {
        base_ = t;
        baseTicks_ = ticks_;
    }

    std::vector<uint32_t> sleeps;  // every Sleep asked for, in order

private:
    int64_t ticks_ = 1'000'000'000;
    int64_t baseTicks_ = 1'000'000'000;
    int64_t suspended_ = 0;
    LocalTime base_{2026, 12, 15, 2, 10, 30, 0, 0};
};

struct RecordedMessage {
    std::string caption, text;
    uint32_t type = MB_OK;
};

class RecordingMessages final : public IUserMessages {
public:
    std::vector<RecordedMessage> shown;

protected:
    int Show(const std::string& caption, const std::string& text, uint32_t type) override {
        shown.push_back({caption, text, type});
        return IDOK;
    }
};

class RecordingProcess final : public IProcess {
public:
    void ExitProcess(int code) override { exits.push_back(code); }
    std::vector<int> exits;
};

class RecordingShell final : public IShell {
public:
    struct Open {
        std::string verb, file, parameters;
    };
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters) override {
        opens.push_back({verb, file, parameters});
        return result;
    }
    std::string FailureReason(int) const override { return reason; }
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override {
        copies.push_back({from, to, failIfExists ? "fail" : "overwrite"});
        return copyResult;
    }
    bool copyResult = true;  // what every copy answers
    std::vector<Open> opens;
    std::vector<Open> copies;  // from, to, mode
    int result = 42;           // what every open answers
    std::string reason;        // and why, when that is a failure
};

// Mail that only records: Load gives a session unless `unavailable`; Logon answers
// `logonResult`.
class RecordingMail final : public IMailSystem {
public:
    std::unique_ptr<IMailSession> Load(const MailSettings& settings) override;

    bool unavailable = false;
    int logonResult = 0;
    int logons = 0, logoffs = 0;
    std::vector<MailSettings> loads;
    std::vector<MailMessage> sent;
};

// A session start that keeps the command line it is given; with a `failure`, Set and Clear
// change nothing and give that sentence.
class RecordingAutostart final : public IAutostart {
public:
    bool Read() const override { return commandLine.has_value(); }
    bool Set(const std::string& line, std::string* error) override {
        if (!failure.empty()) return Fail(error);
        commandLine = line;
        return true;
    }
    bool Clear(std::string* error) override {
        if (!failure.empty()) return Fail(error);
        commandLine.reset();
        return true;
    }

    std::optional<std::string> commandLine;
    std::string failure;

private:
    bool Fail(std::string* error) const {
        if (error) *error = failure;
        return false;
    }
};

// An identity the test sets field by field; NT 5.1 English by default.
class FakeOSIdentity final : public IOSIdentity {
public:
    FakeOSIdentity() { SetVersion(2, 5, 1, 2600, ""); }

    void SetVersion(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build,
                    const char* csd) {
        std::memset(&version, 0, sizeof version);
        version.dwOSVersionInfoSize = sizeof version;
        version.dwPlatformId = platform;
        version.dwMajorVersion = major;
        version.dwMinorVersion = minor;
        version.dwBuildNumber = build;
        std::strncpy(version.szCSDVersion, csd, sizeof version.szCSDVersion - 1);
    }

    bool GetVersionEx(OSVERSIONINFOA* info) override {
        if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
        *info = version;
        return true;
    }
    uint32_t GetVersion() override;
    uint16_t GetUserDefaultLangID() override { return langId; }
    std::string GetWindowsDirectory() override { return windowsFolder; }
    std::string GetModuleFileName() override { return moduleFileName; }
    std::string GetExecutablePath() override {
        return executablePath.empty() ? moduleFileName : executablePath;
    }
    std::string GetProgramDataFolder() override { return programDataFolder; }
    std::string GetComputerName() override { return computerName; }
    uint32_t GetLastError() override { return lastError; }
    void SetLastError(uint32_t e) override { lastError = e; }

    OSVERSIONINFOA version{};
    uint16_t langId = 0x0409;
    std::string windowsFolder = "/tmp/kestrone-windows";
    std::string moduleFileName = "/opt/kestrone/kestrone";
    std::string executablePath;     // empty: the module
    std::string programDataFolder;  // empty: beside the module
    std::string computerName = "TESTBOX";
    uint32_t lastError = 0;
};

}  // namespace kestrone::test
