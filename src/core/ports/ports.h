#pragma once

#include "ports/autostart.h"
#include "ports/clock.h"
#include "ports/command_runner.h"
#include "ports/countdown_question.h"
#include "ports/debug_output.h"
#include "ports/device_list.h"
#include "ports/display.h"
#include "ports/files.h"
#include "ports/library_loader.h"
#include "ports/mail.h"
#include "ports/metrics_server.h"
#include "ports/notifier.h"
#include "ports/os_identity.h"
#include "ports/power.h"
#include "ports/registry_store.h"
#include "ports/shell.h"
#include "ports/user_messages.h"

namespace kestrone {

// The ports of the machine the program runs on. The core reaches the world only through
// these. Classes that the program creates on the stack wherever it needs them (registry
// keys, version records) find the ports of the current machine here; the program installs
// them once at start-up, a test installs its own for its duration (ScopedPorts).
struct Ports {
    IRegistryStore* store = nullptr;
    IOSIdentity* os = nullptr;
    IClock* clock = nullptr;
    IUserMessages* messages = nullptr;
    IProcess* process = nullptr;
    IShell* shell = nullptr;
    IMailSystem* mail = nullptr;
    IPower* power = nullptr;
    IDebugOutput* debug = nullptr;
    ILibraryLoader* libraries = nullptr;
    IDeviceList* devices = nullptr;
    IDisplay* display = nullptr;
    ICountdownQuestion* question = nullptr;
    ICommandRunner* commands = nullptr;
    IFiles* files = nullptr;
    INotifier* notifier = nullptr;
    IMetricsServers* metrics = nullptr;
    IAutostart* autostart = nullptr;

    static const Ports& Current();
    static void Install(const Ports& ports);
};

class ScopedPorts {
public:
    explicit ScopedPorts(const Ports& ports) : saved_(Ports::Current()) { Ports::Install(ports); }
    ~ScopedPorts() { Ports::Install(saved_); }
    ScopedPorts(const ScopedPorts&) = delete;
    ScopedPorts& operator=(const ScopedPorts&) = delete;

private:
    Ports saved_;
};

}  // namespace kestrone
