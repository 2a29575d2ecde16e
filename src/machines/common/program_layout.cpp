/*
 * Works out which folders the program reads and writes, and creates folders and working copies.
 * FindProgramLayout first looks for Root.ini beside the executable and only then in the installed
 * program folder; the environment comes in through a lookup function, so a caller can supply its
 * own. The layout's own methods build their paths from the fields it fills. EnsureWorkingCopy
 * fills a simulated machine's folder from a template by staging and renaming, with machine.ini as
 * the mark of a usable copy.
 */
#include "common/program_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "common/this_computer.h"

#ifndef KESTRONE_INSTALLED_PROGRAM_FOLDER
#define KESTRONE_INSTALLED_PROGRAM_FOLDER "../lib/kestrone"
#endif

namespace kestrone {

namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw: a missing or unreachable path simply counts as no file.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be
// ignored), else the fallback under HOME; empty when there is neither.
std::string XdgFolder(const EnvironmentLookup& env, const char* variable, const char* underHome) {
    const std::string value = env(variable);
    if (!value.empty() && value[0] == '/') return value;
    const std::string home = env("HOME");
    if (home.empty()) return {};
    return home + "/" + underHome;
}

// systemd's StateDirectory= for a service: the first of its folders.
std::string ServiceStateFolder(const EnvironmentLookup& env) {
    std::string value = env("STATE_DIRECTORY");
    // Without a colon find gives npos and substr keeps the whole value; /var/lib/a:/var/lib/b
    // becomes /var/lib/a.
    value = value.substr(0, value.find(':'));
    return !value.empty() && value[0] == '/' ? value : std::string();
}

// An empty base stays empty; joined anyway, it would give /kestrone, a folder at the root.
std::string Within(const std::string& base, const char* name) {
    return base.empty() ? std::string() : base + "/" + name;
}

}  // namespace

std::string ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ProgramLayout::ModuleFileName() const {
    if (!installed) return executable;
    // /usr/bin/prog with the program folder /usr/lib/kestrone gives /usr/lib/kestrone/prog, a name
    // that need not exist as a file.
    return programFolder + "/" + fs::path(executable).filename().string();
}

std::string ProgramLayout::SimMachineFolder(const std::string& name) const {
    if (!installed) return programFolder + "/" + name;
    return simFolder.empty() ? std::string() : simFolder + "/" + name;
}

ProgramLayout FindProgramLayout(const std::string& executable,
                                const std::string& installedProgramFolder,
                                const EnvironmentLookup& env) {
    ProgramLayout layout;
    layout.executable = executable;
    const fs::path beside = fs::path(executable).parent_path();
    layout.programFolder = beside.string();
    const std::string service = ServiceStateFolder(env);
    const std::string data =
        !service.empty() ? service
                         : Within(XdgFolder(env, "XDG_DATA_HOME", ".local/share"), "kestrone");
    layout.hostFolder = data;
    const std::string otherConfig = env("KESTRONE_SYSTEM_CONFIG");
    layout.systemConfigFile =
        !otherConfig.empty() && otherConfig[0] == '/' ? otherConfig : kSystemConfigFile;
    // Root.ini beside the executable wins over an installed folder; simFolder and logFolder stay
    // empty then.
    if (IsFile(beside / "Root.ini")) return layout;

    // Resolved as text, without following links: /usr/bin and ../lib/kestrone give
    // /usr/lib/kestrone.
    const fs::path installed = (beside / installedProgramFolder).lexically_normal();
    if (!IsFile(installed / "Root.ini")) return layout;
    layout.installed = true;
    layout.systemConfigFile = kSystemConfigFile;
    layout.programFolder = installed.string();
    // lexically_normal keeps a trailing slash, and the layout's methods add their own.
    if (layout.programFolder.size() > 1 && layout.programFolder.back() == '/')
        layout.programFolder.pop_back();
    layout.simFolder = data;
    layout.logFolder = !service.empty()
                           ? service
                           : Within(XdgFolder(env, "XDG_STATE_HOME", ".local/state"), "kestrone");
    return layout;
}

ProgramLayout CurrentProgramLayout() {
    return FindProgramLayout(ExecutablePath(), KESTRONE_INSTALLED_PROGRAM_FOLDER);
}

bool CreatePrivateFolders(const std::string& path, std::error_code& ec) {
    ec.clear();
    const fs::path target = fs::path(path).lexically_normal();
    fs::path made;
    for (const fs::path& part : target) {
        made /= part;
        // A trailing slash yields an empty last part, and the root needs no making.
        if (part.empty() || made == made.root_path()) continue;
        // EEXIST also covers a plain file of that name, so the check after the loop decides
        // whether the target is a folder.
        if (::mkdir(made.c_str(), 0700) == 0 || errno == EEXIST) continue;
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    if (!fs::is_directory(target, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    return true;
}

bool EnsureWorkingCopy(const std::string& templateFolder, const std::string& workFolder,
                       std::string* error) {
    auto fail = [&](const std::string& what, const std::error_code& ec) {
        if (error) *error = what + ": " + ec.message();
        return false;
    };
    if (IsFile(fs::path(workFolder) / "machine.ini")) return true;
    if (!IsFile(fs::path(templateFolder) / "machine.ini")) {
        if (error) *error = "simulated machine " + templateFolder + ": no machine.ini";
        return false;
    }
    std::error_code ec;
    const fs::path target(workFolder);
    // Asked before create_directories, since afterwards the folder exists either way and one that
    // was there before would lose its mode.
    const bool made = !fs::exists(target.parent_path(), ec);
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("cannot create " + target.parent_path().string(), ec);
    // The user's own, as the XDG rules ask of the folders a program makes.
    if (made)
        fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    // Beside the target, so the rename need not cross file systems; the process id keeps two
    // programs starting together apart. For a folder m and process 412 the name is .m.new-412.
    const fs::path staging = target.parent_path() / ("." + target.filename().string() + ".new-" +
                                                     std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left.
    fs::remove_all(staging, ec);
    fs::copy(templateFolder, staging, fs::copy_options::recursive, ec);
    if (ec) {
        fs::remove_all(staging, ec);
        return fail("cannot copy " + templateFolder, ec);
    }
    // The template is read-only where it is installed; the copy is the user's to change,
    // its own folder included (the store keeps its journal there), and the user's alone:
    // the store holds mail addresses.
    fs::permissions(staging, fs::perms::owner_all, fs::perm_options::replace, ec);
    // A folder gets its permissions in the loop body before the iterator steps into it, so
    // read-only folders can be walked too.
    for (const auto& entry : fs::recursive_directory_iterator(staging, ec)) {
        const bool folder = entry.is_directory(ec);
        fs::permissions(entry.path(),
                        fs::perms::owner_read | fs::perms::owner_write |
                            (folder ? fs::perms::owner_exec : fs::perms::none),
                        fs::perm_options::add, ec);
        fs::permissions(entry.path(), fs::perms::group_all | fs::perms::others_all,
                        fs::perm_options::remove, ec);
    }
    fs::remove(target, ec);  // an empty leftover folder only; a filled one stays
    fs::rename(staging, target, ec);
    if (ec) {
        // Kept apart from ec, which still holds the rename's error for the message.
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        // Another copy of the program may have finished first.
        if (IsFile(target / "machine.ini")) return true;
        return fail("cannot create " + workFolder, ec);
    }
    return true;
}

}  // namespace kestrone
