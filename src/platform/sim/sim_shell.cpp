/*
 * Records every shell request and passes on just the opening of notepad.exe, when a desktop shell
 * is set. File copies are really carried out.
 */
#include "platform/sim/sim_shell.h"

#include <filesystem>

namespace kestrone {

int SimShell::ShellExecute(const std::string& verb, const std::string& file,
                           const std::string& parameters) {
    opens.push_back({verb, file, parameters});
    if (desktop_ && verb == "open" && file == "notepad.exe") return desktop_->ShellExecute(verb, file, parameters);
    return 42;
}

bool SimShell::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    std::error_code ec;
    auto opt = failIfExists ? std::filesystem::copy_options::none
                            : std::filesystem::copy_options::overwrite_existing;
    // With copy_options::none an existing target is an error, so the result is false.
    return std::filesystem::copy_file(from, to, opt, ec) && !ec;
}

}  // namespace kestrone
