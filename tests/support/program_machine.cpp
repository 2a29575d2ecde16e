/*
 * Assembles a whole simulated computer for program tests: program files, registry store, driver,
 * chip and recording ports. The constructor builds them in order of dependence and ends with
 * Reinstall, which gathers the current objects into one set of ports and makes it active. Whatever
 * replaces one of those objects later must call Reinstall again, as ReloadDriver and UseSmtp do.
 */
#include "support/program_machine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/smtp_mail.h"
#include "common/store/reg_text.h"
#include "sim/chip/scenario.h"

namespace kestrone::test {

ProgramMachine::ProgramMachine() {
    namespace fs = std::filesystem;
    const std::string built = KESTRONE_TEST_PROGRAM_DIR;
    for (const char* f : {"Root.ini", "Torvel.ini"})
        fs::copy_file(built + "/" + f, program.path() + "/" + f);
    WriteFileText(program.path() + "/KSTHLP.rcc", "");
    std::string error;
    machine = OpenSimMachine(program.sim(), &error);
    if (!machine) throw std::runtime_error(error);
    // Starts without a driver; ReloadDriver attaches one and needs both this clock and the
    // machine.
    driverClock = std::make_unique<SimDriverClock>(&clock, nullptr);
    ReloadDriver();
    os.moduleFileName = program.path() + "/kestrone";
    os.windowsFolder = program.sim() + "/windows";
    os.computerName = "TALVEX-PC";
    simchip::Scenario scenario;
    if (!simchip::LoadScenarioFile(program.sim() + "/chip-scenario.ini", &scenario, &error))
        throw std::runtime_error(error);
    chip = std::make_unique<simchip::InProcessLibrary>(scenario, &clock);
    // The resolver reads `chip` at each lookup, so a replaced chip is found without providing the
    // library again.
    loader.Provide(program.path() + "/libnvgpio.so",
                   [this](const char* name) { return chip->Symbol(name); });
    Reinstall();
}

ProgramMachine::~ProgramMachine() = default;

void ProgramMachine::ReloadDriver() {
    SimDriverSettings settings = LoadSimDriverSettings(program.sim() + "/machine.ini");
    settings.appliedClocksFile = program.sim() + "/applied-clocks.ini";
    // Detached first, because the assignment below destroys the old driver while the clock would
    // still point to it.
    driverClock->SetDriver(nullptr);
    driver = std::make_unique<SimNvDriver>(machine->store.get(), &clock, settings);
    driverClock->SetDriver(driver.get());
    // The active ports hold a raw pointer to the old driver. During construction no scope exists
    // yet, and the constructor installs the ports itself.
    if (scope_) Reinstall();
}

void ProgramMachine::Reinstall() {
    Ports p = machine->GetPorts();
    p.clock = driverClock.get();
    p.commands = driver.get();
    p.os = &os;
    p.messages = &messages;
    p.process = &process;
    p.shell = &shell;
    p.power = &power;
    p.debug = &debug;
    p.notifier = &notifier;
    p.libraries = &loader;
    if (smtp) p.mail = smtp.get();
    if (question) p.question = question;
    ports_ = p;
    // Without this reset the new scope would be built before the old one is destroyed, and the two
    // would end in the wrong order.
    scope_.reset();
    scope_ = std::make_unique<ScopedPorts>(p);
}

std::string ProgramMachine::SettingsKey() const {
    return std::string("Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID + "\\save";
}

void ProgramMachine::Import(const std::string& regText) {
    std::vector<RegOp> ops;
    RegTextError err;
    // A failed assertion leaves only this function; the caller runs on.
    ASSERT_TRUE(ParseRegText(regText, &ops, &err)) << "line " << err.line << ": " << err.message;
    std::string error;
    ASSERT_TRUE(ApplyRegOps(*machine->store, ops, &error)) << error;
}

void ProgramMachine::UseSmtp(int port, const std::string& addresses) {
    char dword[16];
    // Registry text writes a dword as eight hex digits: port 2525 becomes 000009dd.
    std::snprintf(dword, sizeof dword, "%08x", port);
    Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + SettingsKey() +
           "]\n\"EMailEnable\"=dword:1\n\"EMail\"=\"" + addresses +
           "\"\n\"SmtpServer\"=\"127.0.0.1\"\n\"SmtpPort\"=dword:" + dword +
           "\n\"SmtpFrom\"=\"talvex@example.com\"\n");
    auto system = std::make_unique<SmtpMailSystem>();
    system->limits.connectTimeoutMs = 2000;
    system->limits.transferTimeoutMs = 3000;
    smtp = std::move(system);
    Reinstall();
}

}  // namespace kestrone::test
