#pragma once

#include <string>

#include "ports/ports.h"

namespace kestrone {

// The alarm log "Error.log" beside the program: an INI file with a record counter in
// section "Log" and one "Status<n>" key per record in section "ErrorRecord".
class CErrorLog {
public:
    explicit CErrorLog(const Ports& ports);

    // Adds the record under the number after the counter's; when the counter is not a
    // number, after the highest record present, so no record is ever overwritten. False
    // when the file could not be written.
    bool Append(const std::string& record);
    // Counter back to 0 and every record gone.
    void Clear();
    // Shows the log in the desktop's text viewer: the shell's answer, above 32 when it
    // opened (also without a shell, where there is nothing to tell).
    int OpenInViewer();
    const std::string& GetPath() const { return path_; }

private:
    Ports ports_;
    std::string path_;
};

}  // namespace kestrone
