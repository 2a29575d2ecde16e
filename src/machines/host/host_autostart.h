#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ports/autostart.h"
#include "ports/files.h"
#include "ports/os_identity.h"

namespace kestrone {

// The program's entry in the desktop session's autostart folder:
// $XDG_CONFIG_HOME/autostart/kestrone.desktop, or ~/.config/autostart/kestrone.desktop when
// XDG_CONFIG_HOME is unset or not absolute. Empty when neither gives a folder.
std::string AutostartEntryPath();

// The Exec value that runs `argv`: arguments quoted where the desktop entry format requires,
// then escaped for a string value.
std::string DesktopExecValue(const std::vector<std::string>& argv);

// The real machine: the desktop's autostart entry, which starts this machine's program with
// the session, beside the simulated Windows' own value (`windows`), which keeps the command
// line it is given.
class HostAutostart final : public IAutostart {
public:
    HostAutostart(std::unique_ptr<IAutostart> windows, IOSIdentity* os, IFiles* files)
        : windows_(std::move(windows)), os_(os), files_(files) {}

    // Whether the entry is there.
    bool Read() const override;
    // Writes the entry, replacing any earlier one in one step.
    bool Set(const std::string& commandLine, std::string* error) override;
    bool Clear(std::string* error) override;

private:
    std::unique_ptr<IAutostart> windows_;
    IOSIdentity* os_;
    IFiles* files_;
};

}  // namespace kestrone
