#include "common/startup.h"

#include "adapter/vga_card.h"
#include "host/nvgpio/bus_config.h"

namespace kestrone {

bool TakeMachineOption(const std::string& argument, std::string* kind) {
    static const std::string option = "--machine=";
    if (argument.rfind(option, 0) != 0) return false;
    *kind = argument.substr(option.size());
    return true;
}

bool OpenLockedMachine(const std::string& kind, LockedMachine* out, std::string* error) {
    out->machine = OpenMachine(kind, CurrentProgramLayout(), error);
    if (!out->machine) return false;
    out->lock = MachineLock::Acquire(out->machine->folder, error);
    if (!out->lock) return false;
    if (out->machine->kind != "host") return true;
    const ProgramLayout layout = CurrentProgramLayout();
    HostCardPlaces places;
    places.busConfigFiles = nvgpio_host::BridgeConfigFiles(
        layout.installed ? layout.programFolder + "/host" : layout.programFolder);
    places.userBusConfig = nvgpio_host::UserBridgeConfigFile();
    IOSIdentity& os = *out->machine->os;
    places.systemFolder = SystemFolder(&os, CPlatformInfo(os));
    return PrepareHostCard(*out->machine->store, out->machine->folder + "/registry.db", places,
                           &out->host, error);
}

}  // namespace kestrone
