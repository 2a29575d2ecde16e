#include "monitor/error_log.h"

#include <cstdint>

#include "config/profile_file.h"
#include "config/system_variables.h"
#include "platform/ports.h"

namespace kestrone {

CErrorLog::CErrorLog() : path_(CSystemVariables().GetVariable("Path") + "/Error.log") {}

void CErrorLog::Append(const std::string& record) {
    CProfileFile log(path_);
    // Wraps as the 32-bit counter of the profile call does, rather than overflowing.
    const int n = static_cast<int>(static_cast<uint32_t>(log.ReadInt("Log", "LogItem", 0)) + 1u);
    // The counter goes first, so a crash between the two writes skips a number rather than
    // overwriting a record.
    log.WriteString("Log", "LogItem", std::to_string(n));
    log.WriteString("ErrorRecord", "Status" + std::to_string(n), record);
}

void CErrorLog::Clear() {
    CProfileFile log(path_);
    log.WriteString("Log", "LogItem", "0");
    log.WriteString("ErrorRecord", nullptr, nullptr);
}

void CErrorLog::OpenInViewer() {
    if (IShell* shell = Ports::Current().shell) shell->ShellExecute("open", "notepad.exe", path_);
}

}  // namespace kestrone
