/*
 * Turns a machine choice into a program's start: the option text gives a kind, the kind an opened
 * and locked machine, and the real machine then gets its card prepared, a failure at any step
 * ending the start. The start and the diagnosis take the card's places from the same helper, so
 * both look in the same folders. Working out those places needs the machine's OS identity, so that
 * must exist first.
 */
#include "common/startup.h"

#include "adapter/vga_card.h"
#include "host/host_bus_loader.h"
#include "host/host_machine.h"
#include "host/nvgpio/bus_config.h"

namespace kestrone {

bool TakeMachineOption(const std::string& argument, std::string* kind) {
    static const std::string option = "--machine=";
    // Searching backwards from position 0 can match just at the start, so this is a prefix test. A
    // bare "--machine=" matches too and gives an empty kind.
    if (argument.rfind(option, 0) != 0) return false;
    *kind = argument.substr(option.size());
    return true;
}

namespace {

// Where the real machine's start looks for the card's pieces, for the program `layout` runs.
HostCardPlaces HostPlaces(const ProgramLayout& layout, IOSIdentity& os) {
    HostCardPlaces places;
    // Beside the bus library the real machine loads (machine.cpp).
    places.busConfigFiles = nvgpio_host::BridgeConfigFiles(layout.programFolder + "/host");
    places.userBusConfig = nvgpio_host::UserBridgeConfigFile();
    places.systemFolder = SystemFolder(&os, CPlatformInfo(os));
    return places;
}

}  // namespace

bool OpenLockedMachine(const std::string& kind, LockedMachine* out, std::string* error) {
    out->machine = OpenMachine(kind, CurrentProgramLayout(), error);
    if (!out->machine) return false;
    out->lock = MachineLock::Acquire(out->machine->folder, error);
    if (!out->lock) return false;
    if (out->machine->kind != "host") return true;
    const HostCardPlaces places = HostPlaces(CurrentProgramLayout(), *out->machine->os);
    // The first start's factory settings are worth a longer wait than a tick's change.
    SetStoreWait(*out->machine, kStartStoreWaitMs);
    const bool prepared = PrepareHostCard(
        *out->machine->store, out->machine->folder + "/registry.db", places, &out->host, error);
    // Set before the result is looked at, so the store gets its running wait after a failed
    // preparation too.
    SetStoreWait(*out->machine, kRunStoreWaitMs);
    if (prepared && out->host.decided && out->machine->hostBus) {
        out->machine->hostBus->decided = true;
        out->machine->hostBus->monitorAdapter = out->host.monitorAdapter;
        out->machine->hostBus->finder = out->host.finder;
    }
    return prepared;
}

Diagnosis DiagnoseThisComputer() {
    const ProgramLayout layout = CurrentProgramLayout();
    // Returns before any path is built: an empty folder would turn the names below into files at
    // the root, such as /identity.ini.
    if (layout.hostFolder.empty()) {
        Diagnosis d;
        d.lines.push_back({"store", "no data folder: neither XDG_DATA_HOME nor HOME is set",
                           DiagnosisLine::Level::kMissing});
        return d;
    }
    DiagnosisPlaces places;
    places.identityFile = layout.hostFolder + "/identity.ini";
    HostOSIdentity os(places.identityFile, layout.hostFolder + "/windows");
    places.card = HostPlaces(layout, os);
    places.storeFile = layout.hostFolder + "/registry.db";
    places.powerConfig = layout.systemConfigFile;
    return Diagnose(places, SystemDiagnosisServices());
}

}  // namespace kestrone
