/*
 * Records every open request, then passes it to the desktop, refuses it or pretends success.
 */
#include "sim/sim_shell.h"

#include "common/host_shell.h"

namespace kestrone {

int SimShell::ShellExecute(const std::string& verb, const std::string& file,
                           const std::string& parameters) {
    // Recorded before the outcome is decided, so refused web addresses are in the list too.
    opens.push_back({verb, file, parameters});
    if (desktop_ && verb == "open" && file == "notepad.exe")
        return desktop_->ShellExecute(verb, file, parameters);
    if (file.rfind("http://", 0) == 0 || file.rfind("https://", 0) == 0) return kNoWebSites;
    // ShellExecute signals success by a value above 32, so 42 reads as opened, while kNoWebSites
    // (27) reads as a failure.
    return 42;
}

std::string SimShell::FailureReason(int result) const {
    if (result == kNoWebSites)
        return "the simulated machine opens no web sites (on this computer, started with "
               "--machine=host, the key opens it in the web browser)";
    return desktop_ ? desktop_->FailureReason(result) : std::string();
}

bool SimShell::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    return CopyFileOnDisk(from, to, failIfExists);
}

}  // namespace kestrone
