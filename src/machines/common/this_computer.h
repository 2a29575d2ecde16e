#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "ports/clock.h"
#include "ports/os_identity.h"
#include "ports/user_messages.h"

namespace kestrone {

// What both machines take from the computer they run on as it is: its clocks, standard
// error for the messages of a program without a window, the end of the process.

// A broken-down local time as the clock port gives it.
LocalTime LocalTimeOf(const std::tm& t, int milliseconds);

// Steady clock for the counter, the system's local time, real sleeps.
class SystemClock final : public IClock {
public:
    int64_t QueryPerformanceCounter() override;
    int64_t QueryPerformanceFrequency() override;
    void Sleep(uint32_t milliseconds) override;
    LocalTime GetLocalTime() override;
    int64_t SinceBootMillis() override;
};

// Message boxes of programs without a window: "program: text" on standard error.
class StderrMessages final : public IUserMessages {
protected:
    int Show(const std::string& caption, const std::string& text, uint32_t type) override;
};

class HostProcess final : public IProcess {
public:
    void ExitProcess(int code) override;
};

// Full name of the running program file.
std::string ExecutablePath();

// The last-error value of the calling thread, and the packed version number, of both
// machines' identities.
uint32_t ThreadLastError();
void SetThreadLastError(uint32_t error);
uint32_t PackVersion(const OSVERSIONINFOA& info);

}  // namespace kestrone
