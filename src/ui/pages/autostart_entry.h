#pragma once

#include <string>
#include <vector>

namespace kestrone {

// The program's entry in the desktop session's autostart folder:
// $XDG_CONFIG_HOME/autostart/kestrone.desktop, or ~/.config/autostart/kestrone.desktop when
// XDG_CONFIG_HOME is unset or not absolute. Empty when neither gives a folder.
std::string AutostartEntryPath();

// The Exec value that runs `argv`: arguments quoted where the desktop entry format requires,
// then escaped for a string value.
std::string DesktopExecValue(const std::vector<std::string>& argv);

// Writes the entry (replacing any earlier one in one step) that starts `argv` with the session.
bool WriteAutostartEntry(const std::vector<std::string>& argv);
// Removes the entry; true when none is left.
bool RemoveAutostartEntry();

}  // namespace kestrone
