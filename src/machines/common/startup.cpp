#include "common/startup.h"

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
    return out->lock != nullptr;
}

}  // namespace kestrone
