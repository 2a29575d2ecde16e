#include "machine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/dl_library_loader.h"
#include "common/host_files.h"
#include "common/host_shell.h"
#include "common/journal.h"
#include "common/metrics_http.h"
#include "common/smtp_mail.h"
#include "common/store/sqlite_store.h"
#include "common/this_computer.h"
#include "config/profile_file.h"
#include "config/system_variables.h"
#include "host/dbus_notifier.h"
#include "host/host_autostart.h"
#include "host/host_bus_loader.h"
#include "host/host_devices.h"
#include "host/host_display.h"
#include "host/host_machine.h"
#include "host/host_power.h"
#include "host/nv_control_driver.h"
#include "sim/driver/sim_display.h"
#include "sim/driver/sim_nv_driver.h"
#include "sim/jumping_clock.h"
#include "sim/outbox_mail.h"
#include "sim/sim_autostart.h"
#include "sim/sim_devices.h"
#include "sim/sim_machine.h"
#include "sim/sim_notifier.h"
#include "sim/sim_power.h"
#include "sim/sim_question.h"
#include "sim/sim_shell.h"

namespace kestrone {

Ports Machine::GetPorts() const {
    Ports p;
    p.store = store.get();
    p.os = os.get();
    p.clock = clock.get();
    p.messages = messages.get();
    p.process = process.get();
    p.shell = shell.get();
    p.mail = mail.get();
    p.power = power.get();
    p.debug = debug.get();
    p.libraries = libraries.get();
    p.devices = devices.get();
    p.display = display.get();
    p.question = question.get();
    p.commands = commands.get();
    p.files = files.get();
    p.notifier = notifier.get();
    p.metrics = metrics.get();
    p.autostart = autostart.get();
    return p;
}

namespace {
// The mail sender's diagnostics: what did not go out.
void StderrDebug(const std::string& text) {
    SayOnStandardError(kJournalWarning, text);
}

// A machine in `folder` with its store and what both machines take alike from this computer:
// its clock, files, desktop, mail, metrics endpoint and sound (the program's own tones lie in
// `programFolder`). nullptr with a message when the store cannot be opened.
std::unique_ptr<Machine> NewMachine(const std::string& kind, const std::string& folder,
                                    SqliteStore::Mode storeMode, const std::string& programFolder,
                                    std::string* error) {
    auto store =
        SqliteStore::OpenForWatching(folder + "/registry.db", storeMode, error, kStartStoreWaitMs);
    if (!store) return nullptr;
    store->SetBusyTimeout(kRunStoreWaitMs);
    store->SetFailureReport(StderrDebug);
    if (const std::string why = store->ReadOnlyReason(); !why.empty())
        StderrDebug(why + "; the card is watched with the stored settings, which are read-only " +
                    "until the store can be written again");
    auto m = std::make_unique<Machine>();
    m->kind = kind;
    m->folder = folder;
    m->store = std::move(store);
    m->clock = std::make_unique<SystemClock>();
    m->messages = std::make_unique<StderrMessages>();
    m->process = std::make_unique<HostProcess>();
    m->debug = std::make_unique<StderrDebugOutput>();
    m->files = std::make_unique<HostFiles>();
    m->libraries = std::make_unique<DlLibraryLoader>();
    m->metrics = std::make_unique<MetricsHttpServers>();
    m->desktop = std::make_unique<HostShell>();
    m->smtp = std::make_unique<SmtpMailSystem>(StderrDebug);
    m->sound = std::make_unique<DesktopSound>(programFolder + "/sounds", StderrDebug);
    return m;
}
}  // namespace

void SetStoreWait(Machine& machine, int ms) {
    if (auto* store = dynamic_cast<SqliteStore*>(machine.store.get())) store->SetBusyTimeout(ms);
}

// The simulated machine: its identity, driver, devices and display come from its description;
// the shell and mail sit in front of the real desktop and mail; beeps go to the desktop.
std::unique_ptr<Machine> OpenSimMachine(const std::string& simFolder, std::string* error,
                                        const ProgramLayout* layout) {
    namespace fs = std::filesystem;
    const std::string description = simFolder + "/machine.ini";
    if (PlainFiles().PlainFileSize(description) < 0) {
        if (error)
            *error = "simulated machine " + simFolder +
                     (PlainFiles().Exists(description) ? ": " + description + " is not a plain file"
                                                       : ": no machine.ini");
        return nullptr;
    }
    // Without a layout the machine is the one in a program folder.
    const std::string programFolder =
        layout ? layout->programFolder : fs::path(simFolder).parent_path().string();
    auto m = NewMachine("sim", simFolder, SqliteStore::Mode::OpenExisting, programFolder, error);
    if (!m) return nullptr;
    m->os = layout ? std::make_unique<SimOSIdentity>(description, simFolder + "/windows",
                                                     layout->ModuleFileName(), layout->logFolder)
                   : std::make_unique<SimOSIdentity>(description, simFolder + "/windows");
    m->shell = std::make_unique<SimShell>(m->desktop.get());
    m->mail = std::make_unique<OutboxMailSystem>(simFolder + "/outbox", m->smtp.get());
    auto power = std::make_unique<SimPower>();
    power->speaker = [sound = m->sound.get()](uint32_t type) { sound->Beep(type); };
    power->availability = SimPower::FromDescription(description);
    m->power = std::move(power);
    m->notifier = std::make_unique<SimNotifier>();
    m->autostart = std::make_unique<SimAutostart>(m->store.get());
    AddSimDriverPorts(*m, description);
    return m;
}

void AddSimDriverPorts(Machine& m, const std::string& description, IClock* timeSource) {
    SimDriverSettings settings = LoadSimDriverSettings(description);
    settings.appliedClocksFile = m.folder + "/applied-clocks.ini";
    if (!timeSource && DescriptionWantsJumpingWaits(description))
        m.clock = std::make_unique<JumpingClock>(std::move(m.clock));
    // The driver's component finishes its work while the program sleeps.
    auto clock = timeSource ? std::make_unique<SimDriverClock>(timeSource, nullptr)
                            : std::make_unique<SimDriverClock>(std::move(m.clock), nullptr);
    auto driver = std::make_unique<SimNvDriver>(m.store.get(), clock->inner(), settings);
    clock->SetDriver(driver.get());
    driver->StartWindows();
    m.clock = std::move(clock);
    m.commands = std::move(driver);
    m.devices = std::make_unique<SimDeviceList>(
        m.store.get(), CProfileFile(description, &PlainFiles()).ReadInt("Devices", "FailAt", -1));
    m.display = std::make_unique<SimDisplay>(SimDisplay::FromDescription(description));
    m.question = std::make_unique<SimCountdownQuestion>(
        m.clock.get(), SimCountdownQuestion::AnswerFromDescription(description));
}

// The real machine: the shell and mail are the desktop's and the mail server's themselves;
// the card, devices, display and power are this computer's.
std::unique_ptr<Machine> OpenHostMachine(const ProgramLayout& layout, std::string* error) {
    namespace fs = std::filesystem;
    if (layout.hostFolder.empty()) {
        if (error) *error = "no data folder: neither XDG_DATA_HOME nor HOME is set";
        return nullptr;
    }
    const std::string& folder = layout.hostFolder;
    std::error_code ec;
    CreatePrivateFolders(folder + "/windows/system32", ec);
    if (ec) {
        if (error) *error = "cannot create " + folder + ": " + ec.message();
        return nullptr;
    }
    auto m =
        NewMachine("host", folder, SqliteStore::Mode::CreateIfMissing, layout.programFolder, error);
    if (!m) return nullptr;
    m->os = std::make_unique<HostOSIdentity>(folder + "/identity.ini", folder + "/windows",
                                             layout.ModuleFileName(), layout.logFolder);
    m->shell = std::move(m->desktop);
    m->mail = std::move(m->smtp);
    m->power = std::make_unique<HostPower>(layout.systemConfigFile, m->files.get(), m->sound.get(),
                                           HostPower::SystemLogind(StderrDebug));
    m->notifier = std::make_unique<DbusNotifier>("Kestrone", StderrDebug);
    // The program folder's own bus library is the simulated card's, in the build folder as in
    // the package: the real machine always takes the i2c-dev bridge beside it.
    m->hostBus = std::make_shared<HostBusDecision>();
    m->libraries = std::make_unique<HostBusLoader>(
        std::make_unique<DlLibraryLoader>(layout.programFolder + "/libnvgpio.so",
                                          layout.programFolder + "/host/libnvgpio.so"),
        layout.programFolder + "/libnvgpio.so", m->hostBus);
    m->devices = std::make_unique<HostDeviceList>(m->store.get(), StderrDebug);
    m->display = std::make_unique<HostDisplay>(std::string(), StderrDebug);
    // The countdown window comes with the program's window; until then a question lets its
    // count run out, so a mode change is always rolled back.
    m->question = std::make_unique<SimCountdownQuestion>(m->clock.get(),
                                                         SimCountdownQuestion::Answer::kTimeout);
    // The driver's component is the NVIDIA X driver's control interface, loaded at first use.
    m->commands = std::make_unique<NvControlDriver>(
        m->store.get(), [devices = m->devices.get()] { return NvidiaHardwareKey(devices); },
        SystemNvControlPaths(), StderrDebug);
    m->autostart = std::make_unique<HostAutostart>(std::make_unique<SimAutostart>(m->store.get()),
                                                   m->os.get(), m->files.get());
    return m;
}

std::unique_ptr<Machine> OpenMachine(const std::string& kind, const ProgramLayout& layout,
                                     std::string* error) {
    if (kind != "host" && kind != "sim" && !kind.empty()) {
        if (error) *error = "unknown machine \"" + kind + "\" (use sim or host)";
        return nullptr;
    }
    if (layout.installed) {
        // Written files have no place in the shared program folder; their folder is made on
        // first start.
        std::error_code ec;
        if (layout.logFolder.empty()) {
            if (error)
                *error = "no folder for the error log: neither XDG_STATE_HOME nor HOME is set";
            return nullptr;
        }
        const bool made = !std::filesystem::exists(layout.logFolder, ec);
        std::filesystem::create_directories(layout.logFolder, ec);
        // The user's own, as the XDG rules ask of the folders a program makes.
        if (!ec && made)
            std::filesystem::permissions(layout.logFolder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
        if (ec) {
            if (error) *error = "cannot create " + layout.logFolder + ": " + ec.message();
            return nullptr;
        }
    }
    if (kind == "host") return OpenHostMachine(layout, error);
    const std::string folder = layout.SimMachineFolder("sim");
    if (folder.empty()) {
        if (error) *error = "no data folder: neither XDG_DATA_HOME nor HOME is set";
        return nullptr;
    }
    if (layout.installed && !EnsureWorkingCopy(layout.programFolder + "/sim", folder, error))
        return nullptr;
    return OpenSimMachine(folder, error, &layout);
}

std::unique_ptr<Machine> OpenMachine(const std::string& kind, const std::string& programFolder,
                                     std::string* error) {
    ProgramLayout layout = FindProgramLayout(ExecutablePath(), {});
    layout.installed = false;
    layout.programFolder = programFolder;
    layout.logFolder.clear();
    return OpenMachine(kind, layout, error);
}

}  // namespace kestrone
