#include "host/first_start.h"

#include "host/card_settings.h"
#include "host/driver_file.h"
#include "host/host_devices.h"
#include "host/nvgpio/adapter_probe.h"
#include "host/nvgpio/bus_config.h"
#include "ports/nvgpio.h"

namespace kestrone {

bool PrepareHostCard(IRegistryStore& store, const std::string& storeFile,
                     const HostCardPlaces& places, HostCardState* state, std::string* error) {
    auto functions = ScanPciFunctions(places.pciDump);
    if (!functions) return true;  // the card detection says what it cannot find
    const auto card = FindMakersCard(*functions, MakerPciId());
    if (!card) return true;
    state->card = card->address;

    if (!places.systemFolder.empty()) {
        const BoundDriver driver = DriverOfCard(places.sysfsRoot, places.procRoot, card->address);
        const DriverFilePlan plan = PlanDriverFile(driver, places.systemFolder);
        std::string said;
        CarryOutDriverFilePlan(plan, &said);
        if (!said.empty()) state->said.push_back(said);
        // Nothing to write: why the card detection will ask for a driver.
        if (plan.action == DriverFilePlan::Action::kNone) state->said.push_back(plan.problem);
    }

    const std::string id = SubsystemIdText(card->subDevice);
    std::string said;
    const FirstStart tree = WriteFactorySettings(store, storeFile, id, &said);
    if (!said.empty()) state->said.push_back(said);
    if (tree == FirstStart::kFailed) return true;

    state->busDevice = nvgpio_host::ReadBridgeConfig(places.busConfigFiles).DeviceFor(kMonitorPort);
    if (state->busDevice.empty()) {
        nvgpio_host::DeviceIo* io = places.io ? places.io : &nvgpio_host::SystemDeviceIo();
        const nvgpio_host::AdapterProbe probe(places.sysfsRoot, places.devFolder, io);
        const uint8_t chipId = ChipIdOf(store, CardSettingsTree(id));
        const nvgpio_host::ProbeResult found = probe.Find(card->address, chipId);
        if (found.device.empty()) {
            state->busMissing = true;
            for (const std::string& line : probe.Explain(found, card->address, chipId))
                state->said.push_back(line);
            return true;
        }
        state->busDevice = found.device;
        state->busFound = true;
        std::string why;
        const std::string what = "the card's monitor bus: " + found.device +
                                 (found.name.empty() ? std::string() : " (" + found.name + ")");
        if (places.userBusConfig.empty()) {
            state->said.push_back(what + "; no configuration folder to remember it in (no HOME)");
        } else if (nvgpio_host::RememberAdapter(places.userBusConfig, kMonitorPort, found.device,
                                                "found at first start: the adapter of card " +
                                                    card->address +
                                                    " where the monitor chip answered",
                                                &why)) {
            state->said.push_back(what + ", remembered in " + places.userBusConfig);
        } else {
            state->said.push_back(what + "; not remembered: " + why);
        }
    }

    BusLock::Refusal refusal = BusLock::Refusal::kNone;
    std::string why;
    state->busLock = BusLock::Acquire(state->busDevice, &refusal, &why, places.procRoot);
    if (refusal == BusLock::Refusal::kHeld) {
        if (error) *error = why;
        return false;
    }
    // Nothing of this user's can use it then; the bus library's transfers fail alike.
    if (refusal == BusLock::Refusal::kCannotOpen)
        state->said.push_back("the card's monitor bus: " + why);
    return true;
}

}  // namespace kestrone
