#pragma once

#include <functional>
#include <string>
#include <system_error>

namespace kestrone {

// The administrator's settings for every user of the computer.
inline constexpr const char* kSystemConfigFile = "/etc/kestrone/kestrone.conf";

// Where the program finds the files it reads and where it puts the files it writes.
//
// Run from a program folder (Root.ini beside the executable: the build's image, or a copy
// of it) everything stays as it always was: the folder is read and written. Installed, the
// executables sit in <prefix>/bin and the program folder, read-only, in <prefix>/lib/kestrone;
// what the program writes goes to the user's XDG folders, or to the service's state folder
// when systemd gives one (STATE_DIRECTORY).
struct ProgramLayout {
    std::string executable;     // the real program file
    std::string programFolder;  // Root.ini, Torvel.ini, help packages, skin, bus libraries, sim/
    bool installed = false;
    // Error.log when not beside the program file: (installed) $XDG_STATE_HOME/kestrone.
    std::string logFolder;
    // The real machine's store and identity: $XDG_DATA_HOME/kestrone.
    std::string hostFolder;
    // The simulated machines' working copies (installed only): $XDG_DATA_HOME/kestrone.
    std::string simFolder;
    // The administrator's settings for the whole computer (kSystemConfigFile). Run from a
    // program folder, KESTRONE_SYSTEM_CONFIG names another file, so tests never read /etc;
    // installed, the administrator's file is always the one in /etc.
    std::string systemConfigFile;

    // The program file as the program sees itself: inside its program folder, whose files it
    // finds beside itself wherever the installed executable really is.
    std::string ModuleFileName() const;
    // The folder a simulated machine runs in: the machine in the program folder, or
    // (installed) the user's working copy of it.
    std::string SimMachineFolder(const std::string& name) const;
};

using EnvironmentLookup = std::function<std::string(const char*)>;
std::string ProcessEnvironment(const char* name);

// The layout of the program file `executable`. `installedProgramFolder` is where an
// installed program folder lies, relative to the executable's folder ("../lib/kestrone").
// Empty folders where the environment names none (no HOME): opening a machine then says so.
ProgramLayout FindProgramLayout(const std::string& executable,
                                const std::string& installedProgramFolder,
                                const EnvironmentLookup& env = ProcessEnvironment);
// The layout of this process.
ProgramLayout CurrentProgramLayout();

// Makes `path` and the folders above it that are missing, each the user's alone (0700), as
// the XDG rules ask of the folders a program makes; folders already there keep their mode.
bool CreatePrivateFolders(const std::string& path, std::error_code& ec);

// Copies the read-only machine `templateFolder` to `workFolder` unless it has a working copy
// there already (its machine.ini). The copy is assembled beside the target and renamed into
// place, so a start that breaks off leaves no half copy. False with the reason otherwise.
bool EnsureWorkingCopy(const std::string& templateFolder, const std::string& workFolder,
                       std::string* error);

}  // namespace kestrone
