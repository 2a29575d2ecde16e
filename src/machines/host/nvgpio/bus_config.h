#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/nvgpio/i2c_dev_bridge.h"

namespace kestrone::nvgpio_host {

// The value of an environment variable, empty when unset.
using Environment = std::function<std::string(const char*)>;
std::string ProcessEnvironmentValue(const char* name);

// The "nvgpio.ini" files the library reads, in order: beside the library (a program folder
// of one's own), the service's configuration folder (systemd's CONFIGURATION_DIRECTORY), the
// user's ($XDG_CONFIG_HOME/kestrone, else ~/.config/kestrone).
std::vector<std::string> BridgeConfigFiles(const std::string& libraryFolder,
                                           const Environment& env = ProcessEnvironmentValue);
// The user's own file, the last of them; empty without HOME.
std::string UserBridgeConfigFile(const Environment& env = ProcessEnvironmentValue);

// The files taken together: each port's adapter from the first file that names one, so an
// example file that names none does not hide the one found at first start.
BridgeConfig ReadBridgeConfig(const std::vector<std::string>& files);

// Names `device` for the bus port `port` in the file `path`, keeping everything else in it
// (another port's line, comments); the file and its folder are made when missing. The file
// is replaced whole, so a reader never sees half of it. False with the reason.
bool RememberAdapter(const std::string& path, uint32_t port, const std::string& device,
                     const std::string& comment, std::string* error);

}  // namespace kestrone::nvgpio_host
