#pragma once

#include <memory>
#include <string>

#include "ports/ports.h"

namespace kestrone {

// One machine behind the ports: the simulated one that ships in the program folder, or
// the real Linux machine. Owns the implementations; Ports() hands out plain pointers.
struct Machine {
    std::string kind;    // "sim" or "host"
    std::string folder;  // the sim folder, or the user's data folder on the host
    std::unique_ptr<IRegistryStore> store;
    std::unique_ptr<IOSIdentity> os;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IUserMessages> messages;
    std::unique_ptr<IProcess> process;
    std::unique_ptr<IShell> desktop;  // the real desktop, behind the sim shell
    std::unique_ptr<IShell> shell;
    std::unique_ptr<IMailSystem> smtp;
    std::unique_ptr<IMailSystem> mail;
    std::unique_ptr<IPower> power;
    std::unique_ptr<IDebugOutput> debug;
    std::unique_ptr<ILibraryLoader> libraries;
    std::unique_ptr<IDeviceList> devices;
    std::unique_ptr<IDisplay> display;
    std::unique_ptr<ICountdownQuestion> question;
    std::unique_ptr<ICommandRunner> commands;
    std::unique_ptr<IFiles> files;
    std::unique_ptr<IMetricsServers> metrics;

    Ports GetPorts() const;
};

// The simulated machine in `simFolder` (description machine.ini, store registry.db,
// Windows folder windows/). nullptr with a message when it cannot be opened.
std::unique_ptr<Machine> OpenSimMachine(const std::string& simFolder, std::string* error);
// Adds the simulated display driver, device list, display and countdown question to a
// simulated machine described by `descriptionFile`. The driver wraps the machine's clock,
// or `timeSource` when given (a test's manual clock, which the machine does not own).
void AddSimDriverPorts(Machine& machine, const std::string& descriptionFile,
                       IClock* timeSource = nullptr);
// The real machine; its store and identity live in the user's data folder
// ($XDG_DATA_HOME/kestrone, else ~/.local/share/kestrone), created when missing.
std::unique_ptr<Machine> OpenHostMachine(std::string* error);
// "sim" opens <program folder>/sim, "host" the real machine.
std::unique_ptr<Machine> OpenMachine(const std::string& kind, const std::string& programFolder,
                                     std::string* error);

// Folder of the running program file.
std::string ProgramFolderOfExecutable();

}  // namespace kestrone
