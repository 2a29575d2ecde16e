#pragma once

#include <memory>
#include <string>

#include "machine.h"
#include "sim/chip/in_process.h"
#include "sim/driver/sim_nv_driver.h"
#include "support/monitor_fakes.h"
#include "support/smtp_sink.h"

namespace kestrone::test {

// The whole simulated machine in a temporary program folder (store, devices, driver,
// display, Root.ini, a help package), with the card's chip linked in-process on a manual
// clock, and recording messages, exit, shell, power and debug output. Installed as the
// current ports while it lives.
class ProgramMachine {
public:
    ProgramMachine();
    ~ProgramMachine();

    // Applies registry text to the store (the card's settings key is SettingsKey()).
    void Import(const std::string& regText);
    std::string SettingsKey() const;  // "Software\\Dravo\\Ostrevan\\<id>\\save"
    // Mail goes to a real SMTP server on 127.0.0.1 from now on.
    void UseSmtp(int port, const std::string& addresses);
    // Rebuilds the installed ports after a change of a member.
    void Reinstall();
    // Builds the driver again from machine.ini's [Driver] as the test left it. Must come
    // before the document starts, which keeps the ports.
    void ReloadDriver();
    // The ports of the machine as last built, to hand to what a test makes.
    const Ports& ports() const { return ports_; }

    TempProgramFolder program;
    std::unique_ptr<Machine> machine;
    ManualClock clock;
    // The driver's control-panel component finishes its work while the program sleeps on
    // the manual clock, as it does on the machine's own clock.
    std::unique_ptr<SimNvDriver> driver;
    std::unique_ptr<SimDriverClock> driverClock;
    FakeOSIdentity os;
    RecordingMessages messages;
    RecordingProcess process;
    RecordingShell shell;
    RecordingPower power;
    RecordingDebugOutput debug;
    RecordingNotifier notifier;
    FakeLibraryLoader loader;
    std::unique_ptr<simchip::InProcessLibrary> chip;
    std::unique_ptr<IMailSystem> smtp;
    // Asks the countdown questions instead of the machine when set (as the window does).
    ICountdownQuestion* question = nullptr;

private:
    Ports ports_;
    std::unique_ptr<ScopedPorts> scope_;
};

}  // namespace kestrone::test
