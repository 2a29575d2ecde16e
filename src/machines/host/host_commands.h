#pragma once

#include "ports/command_runner.h"

namespace kestrone {

// On Linux there is no NVIDIA control-panel component to start: the driver's tweak values
// only live in the store. Every start is reported on standard error and not made.
class HostCommandRunner final : public ICommandRunner {
public:
    intptr_t ShellExecute(const std::string& verb, const std::string& file,
                          const std::string& parameters, const std::string& directory,
                          int show) override;
};

}  // namespace kestrone
