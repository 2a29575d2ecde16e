#include "monitor/error_log.h"

#include <algorithm>
#include <cstdint>

#include "config/profile_file.h"
#include "config/system_variables.h"
#include "ports/ports.h"

namespace kestrone {

namespace {
// Beside the program, unless the machine keeps the program's own files elsewhere.
std::string LogFolder(IOSIdentity* os) {
    std::string folder = os ? os->GetProgramDataFolder() : std::string();
    return folder.empty() ? CSystemVariables(os).GetVariable("Path") : folder;
}
}  // namespace

CErrorLog::CErrorLog(const Ports& ports)
    : ports_(ports), path_(LogFolder(ports.os) + "/Error.log") {}

namespace {

// The counter as GetPrivateProfileIntA reads it: an optional sign and decimal digits.
// False when it holds no number at all (missing, empty, or text).
bool CounterValue(const std::string& text, uint32_t* value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint32_t n = 0;  // wraps as the 32-bit conversion does
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10u + static_cast<uint32_t>(text[i] - '0');
    *value = negative ? 0u - n : n;
    return true;
}

// The highest n of the keys "Status<n>" present in the records, 0 when there are none.
uint32_t HighestRecord(const CProfileFile& log) {
    uint32_t highest = 0;
    for (const std::string& name : log.KeyNames("ErrorRecord")) {
        if (name.size() <= 6 || name.size() > 16) continue;
        bool status = true;
        for (size_t i = 0; i < 6; ++i)
            if ((name[i] | 0x20) != "status"[i]) status = false;
        if (!status) continue;
        uint64_t n = 0;
        size_t i = 6;
        for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
            n = n * 10 + (name[i] - '0');
        if (i != name.size() || n > 0x7FFFFFFF) continue;
        highest = std::max(highest, static_cast<uint32_t>(n));
    }
    return highest;
}

}  // namespace

bool CErrorLog::Append(const std::string& record) {
    // Another program on the same folder appends too: reading the counter and writing the
    // record must not interleave with it, or records are lost.
    std::unique_ptr<IFiles::Lock> lock;
    if (IFiles* files = ports_.files) {
        lock = files->LockForUpdate(path_);
        if (!lock) return false;
    }
    CProfileFile log(path_, ports_.files);
    uint32_t counter = 0;
    // A counter that is not a number would start again at Status1 and overwrite the oldest
    // records; continue after the highest one present instead.
    if (!CounterValue(log.ReadString("Log", "LogItem"), &counter)) counter = HighestRecord(log);
    // Wraps as the 32-bit counter of the profile call does, rather than overflowing.
    const int n = static_cast<int>(counter + 1u);
    // The counter goes first, so a crash between the two writes skips a number rather than
    // overwriting a record.
    const bool counted = log.Write("Log", "LogItem", std::to_string(n));
    const bool written = log.Write("ErrorRecord", "Status" + std::to_string(n), record);
    return counted && written;
}

void CErrorLog::Clear() {
    std::unique_ptr<IFiles::Lock> lock;
    if (IFiles* files = ports_.files) {
        lock = files->LockForUpdate(path_);
        if (!lock) return;
    }
    CProfileFile log(path_, ports_.files);
    log.WriteString("Log", "LogItem", "0");
    log.WriteString("ErrorRecord", nullptr, nullptr);
}

int CErrorLog::OpenInViewer() {
    IShell* shell = ports_.shell;
    return shell ? shell->ShellExecute("open", "notepad.exe", path_) : 42;
}

}  // namespace kestrone
