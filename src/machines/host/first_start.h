#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/bus_lock.h"
#include "host/nvgpio/i2c_dev_bridge.h"
#include "ports/registry_store.h"

namespace kestrone {

// Where the real machine's start-up looks; tests point every one of them at stand-ins.
struct HostCardPlaces {
    std::string sysfsRoot = "/sys";
    std::string devFolder = "/dev";
    std::string procRoot = "/proc";
    std::string pciDump;                  // a libpci dump file in place of the PCI bus
    nvgpio_host::DeviceIo* io = nullptr;  // nullptr: the real device files
    // The bus library's nvgpio.ini files as it reads them, and the user's, where a found
    // adapter is written.
    std::vector<std::string> busConfigFiles;
    std::string userBusConfig;
    // The machine's system folder, where the display driver's version file goes (empty: none
    // is written).
    std::string systemFolder;
};

// What the start-up on the real machine did.
struct HostCardState {
    std::string card;       // the card's PCI address; empty when there is none
    std::string busDevice;  // the adapter of the monitor bus; empty when none is known
    bool busFound = false;  // ...found by asking the adapters at this start
    std::string chip;       // the chip that named itself there ("a Winbond W83782D at ...")
    // What the bus library is to use for the monitor port, over what nvgpio.ini names: the
    // adapter by name (or device file), or empty for none; and, while there is none, how to
    // look for it again.
    bool decided = false;
    std::string monitorAdapter;
    std::function<std::string()> finder;
    std::unique_ptr<BusLock> busLock;
    std::vector<std::string> said;  // lines for the user, in order
    bool busMissing = false;        // the monitor bus could not be found: said why
};

// The installation's part on a real machine, before the program looks at the card: the display
// driver's version file that the card detection reads (host/driver_file.h); the card's
// factory settings tree in the store when the store has none for it; the adapter of the card's
// monitor bus asked for and remembered in the user's nvgpio.ini when no file names one; and the
// bus locked for this program. False, with the reason in `error`, only when another program
// holds the bus; anything else that is missing is said in `state` and left to the start-up
// checks, which name what the program cannot do without it.
bool PrepareHostCard(IRegistryStore& store, const std::string& storeFile,
                     const HostCardPlaces& places, HostCardState* state, std::string* error);

}  // namespace kestrone
