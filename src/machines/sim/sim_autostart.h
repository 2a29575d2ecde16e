#pragma once

#include <string>

#include "ports/autostart.h"
#include "ports/registry_store.h"

namespace kestrone {

// The simulated Windows' "Run" value of the program under HKEY_LOCAL_MACHINE, which Windows
// runs at logon.
class SimAutostart final : public IAutostart {
public:
    explicit SimAutostart(IRegistryStore* store) : store_(store) {}

    bool Read() const override;
    // A store that fails reports that itself; the value is never said to be missing.
    bool Set(const std::string& commandLine, std::string* error) override;
    bool Clear(std::string* error) override;

private:
    IRegistryStore* store_;
};

}  // namespace kestrone
