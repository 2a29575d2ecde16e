#pragma once

#include <memory>
#include <string>

#include "common/host_files.h"
#include "common/store/sqlite_store.h"
#include "ports/ports.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace kestrone::test {

// A machine for one test: an empty store in a temporary folder, a fake identity, a manual
// clock and recording message and exit ports, installed as the current ports while it lives.
class TestMachine {
public:
    TestMachine();
    ~TestMachine();

    // Imports registry text into the store; fails the test on a fault.
    void Import(const std::string& regText);

    TempDir dir;
    std::unique_ptr<SqliteStore> store;
    FakeOSIdentity os;
    ManualClock clock;
    RecordingMessages messages;
    RecordingProcess process;
    RecordingShell shell;
    RecordingMail mail;
    HostFiles files;
    RecordingAutostart autostart;

    Ports ports() const;

private:
    std::unique_ptr<ScopedPorts> scope_;
};

// A copy of the built program folder's simulated machine in a temporary folder, so a test
// may change it freely.
class TempProgramFolder {
public:
    TempProgramFolder();
    const std::string& path() const { return dir_.path(); }
    std::string sim() const { return dir_.path() + "/sim"; }

private:
    TempDir dir_;
};

// Path of a program built into the program folder (kestrone-reg, ...).
std::string ProgramPath(const std::string& name);
std::string TestDataPath(const std::string& name);

}  // namespace kestrone::test
