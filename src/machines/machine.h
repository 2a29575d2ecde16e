#pragma once

#include <memory>
#include <string>

#include "common/desktop_sound.h"
#include "common/program_layout.h"
#include "ports/ports.h"

namespace kestrone {

// One machine behind the ports: the simulated one that ships in the program folder, or
// the real Linux machine. Owns the implementations; Ports() hands out plain pointers.
struct HostBusDecision;

struct Machine {
    std::string kind;    // "sim" or "host"
    std::string folder;  // the sim folder, or the user's data folder on the host
    std::unique_ptr<IRegistryStore> store;
    std::unique_ptr<IOSIdentity> os;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IUserMessages> messages;
    std::unique_ptr<IProcess> process;
    // This computer's desktop and mail: the simulated machine's shell and mail sit in front of
    // them; the real machine hands them out as its shell and mail (and these are then empty).
    std::unique_ptr<IShell> desktop;
    std::unique_ptr<IMailSystem> smtp;
    std::unique_ptr<IShell> shell;
    std::unique_ptr<IMailSystem> mail;
    std::unique_ptr<DesktopSound> sound;  // the real desktop's, behind either machine's power
    std::unique_ptr<IPower> power;
    std::unique_ptr<IDebugOutput> debug;
    std::unique_ptr<ILibraryLoader> libraries;
    std::unique_ptr<IDeviceList> devices;
    std::unique_ptr<IDisplay> display;
    std::unique_ptr<ICountdownQuestion> question;
    std::unique_ptr<ICommandRunner> commands;
    std::unique_ptr<IFiles> files;
    std::unique_ptr<INotifier> notifier;
    std::unique_ptr<IMetricsServers> metrics;
    std::unique_ptr<IAutostart> autostart;
    // The real machine: what its start-up concluded about the card's monitor bus, handed to
    // the bus library when the program loads it.
    std::shared_ptr<HostBusDecision> hostBus;

    Ports GetPorts() const;
};

// The simulated machine in `simFolder` (description machine.ini, store registry.db,
// Windows folder windows/). nullptr with a message when it cannot be opened. With a
// layout, the program sees itself in the layout's program folder.
std::unique_ptr<Machine> OpenSimMachine(const std::string& simFolder, std::string* error,
                                        const ProgramLayout* layout = nullptr);
// Adds the simulated display driver, device list, display and countdown question to a
// simulated machine described by `descriptionFile`. The driver wraps the machine's clock,
// or `timeSource` when given (a test's manual clock, which the machine does not own).
void AddSimDriverPorts(Machine& machine, const std::string& descriptionFile,
                       IClock* timeSource = nullptr);
// The real machine; its store and identity live in the layout's host folder (the user's
// data folder, or a service's state folder), created when missing. Installed, the machine
// loads the i2c-dev bus library (<program folder>/host/libnvgpio.so) where the program asks
// for the one in its program folder, which is the simulated card's.
std::unique_ptr<Machine> OpenHostMachine(const ProgramLayout& layout, std::string* error);
// "sim" opens the simulated machine of the layout (installed: the user's working copy of
// <program folder>/sim, made on first start), "host" the real machine.
std::unique_ptr<Machine> OpenMachine(const std::string& kind, const ProgramLayout& layout,
                                     std::string* error);
// The same for a program run from `programFolder`.
std::unique_ptr<Machine> OpenMachine(const std::string& kind, const std::string& programFolder,
                                     std::string* error);

// How long a change waits for the machine's store while another program holds it. Opening
// and the exit steps wait long; from its opening on the machine waits briefly, as the wait
// holds up the update and the window, and a change that does not get through is tried
// again later.
inline constexpr int kStartStoreWaitMs = 5000;
inline constexpr int kRunStoreWaitMs = 100;
void SetStoreWait(Machine& machine, int ms);

}  // namespace kestrone
