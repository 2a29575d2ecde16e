#include "common/this_computer.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/journal.h"

namespace kestrone {

namespace {
thread_local uint32_t t_lastError = 0;
}

uint32_t ThreadLastError() {
    return t_lastError;
}
void SetThreadLastError(uint32_t error) {
    t_lastError = error;
}

uint32_t PackVersion(const OSVERSIONINFOA& info) {
    uint32_t v = (info.dwMajorVersion & 0xFF) | ((info.dwMinorVersion & 0xFF) << 8);
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
        v |= (info.dwBuildNumber & 0x7FFF) << 16;
    else
        v |= 0x80000000u;
    return v;
}

int64_t SystemClock::QueryPerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t SystemClock::QueryPerformanceFrequency() {
    return 1'000'000'000;
}

int64_t SystemClock::SinceBootMillis() {
    // The steady clock stops while the computer sleeps; this one does not.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void SystemClock::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LocalTime LocalTimeOf(const std::tm& t, int milliseconds) {
    LocalTime out;
    out.year = t.tm_year + 1900;
    out.month = t.tm_mon + 1;
    out.day = t.tm_mday;
    out.dayOfWeek = t.tm_wday;
    out.hour = t.tm_hour;
    out.minute = t.tm_min;
    out.second = t.tm_sec;
    out.milliseconds = milliseconds;
    return out;
}

LocalTime SystemClock::GetLocalTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    return LocalTimeOf(t, static_cast<int>(ts.tv_nsec / 1'000'000));
}

int StderrMessages::Show(const std::string& caption, const std::string& text, uint32_t) {
    // Without a window a message box is what went wrong: an error to the journal. Its title
    // is the program's name or a word like "Warring": the text says it all.
    (void)caption;
    SayOnStandardError(kJournalError, text);
    return IDOK;
}

void HostProcess::ExitProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

std::string ExecutablePath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace kestrone
