#include "sim/sim_shell.h"

#include "common/host_shell.h"

namespace kestrone {

int SimShell::ShellExecute(const std::string& verb, const std::string& file,
                           const std::string& parameters) {
    opens.push_back({verb, file, parameters});
    if (desktop_ && verb == "open" && file == "notepad.exe")
        return desktop_->ShellExecute(verb, file, parameters);
    return 42;
}

bool SimShell::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    return CopyFileOnDisk(from, to, failIfExists);
}

}  // namespace kestrone
