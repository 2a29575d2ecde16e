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
// these, handed to each object at construction: long-lived objects keep a copy, objects made
// on the stack (registry keys, profile files, version records) take the one port they use.
// The main opens the machine and passes its ports down. Current() and Install() remain for
// the tests' machines (ScopedPorts); nothing below the programs reads them (tests/layers).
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
