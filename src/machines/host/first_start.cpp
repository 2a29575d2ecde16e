#include "host/first_start.h"

#include "host/adapter_probe.h"
#include "host/card_settings.h"
#include "host/driver_file.h"
#include "host/host_devices.h"
#include "host/nvgpio/bus_config.h"
#include "host/nvgpio/card_adapters.h"
#include "ports/nvgpio.h"

namespace kestrone {

namespace {

using nvgpio_host::AdapterTrial;

bool BelongsToCard(const nvgpio_host::AdapterProbe& probe, const std::string& card, int number) {
    for (const auto& a : probe.AdaptersOf(card))
        if (a.number == number) return true;
    return false;
}

// Writes the adapter by the card's address and its own name (which survive a renumbering),
// and says so.
void Remember(const HostCardPlaces& places, const std::string& card, const std::string& device,
              const std::string& name, const std::string& chip, HostCardState* state) {
    const std::string what = "the card's monitor bus: " + device +
                             (name.empty() ? std::string() : " (" + name + ")") + ", " + chip;
    const std::string value = name.empty() ? device : nvgpio_host::AdapterRefText(card, name);
    std::string why;
    if (places.userBusConfig.empty()) {
        state->said.push_back(what + "; no configuration folder to remember it in (no HOME)");
    } else if (nvgpio_host::RememberAdapter(
                   places.userBusConfig, kMonitorPort, value,
                   "the adapter of card " + card + " where the monitor chip named itself", &why)) {
        state->said.push_back(what + ", remembered in " + places.userBusConfig);
    } else {
        state->said.push_back(what + "; not remembered: " + why);
    }
}

// The adapter that carries the monitor chip: the one nvgpio.ini names (by name, looked up
// anew at each start, or a device file named by hand) when the chip there names itself, else
// the card's own adapter where it does. Every adapter is asked with reads only; what answered
// where is said.
void FindMonitorBus(IRegistryStore& store, const HostCardPlaces& places, const std::string& card,
                    const std::string& tree, HostCardState* state) {
    nvgpio_host::DeviceIo* io = places.io ? places.io : &nvgpio_host::SystemDeviceIo();
    const nvgpio_host::AdapterProbe probe(places.sysfsRoot, places.devFolder, io);
    const uint8_t chipId = ChipIdOf(store, tree);
    const auto rule = ChipRuleOf(store, tree);

    const std::string configured =
        nvgpio_host::ReadBridgeConfig(places.busConfigFiles).DeviceFor(kMonitorPort);
    const nvgpio_host::AdapterRef ref = nvgpio_host::ParseAdapterRef(configured);
    std::string tried;
    if (!configured.empty()) {
        const std::string device =
            nvgpio_host::ResolveAdapter(places.sysfsRoot, places.devFolder, ref);
        if (device.empty()) {
            state->said.push_back("the remembered adapter \"" + configured +
                                  "\" is not there now; asking the card's adapters again");
        } else if (!ref.ByName() &&
                   !BelongsToCard(probe, card, nvgpio_host::AdapterNumberOfDevice(device))) {
            // Another device's bus (the motherboard's SMBus, say): its chips are not ours to
            // ask, whatever answers there.
            tried = device;
            state->said.push_back("the adapter named in nvgpio.ini, " + device +
                                  ", is not one of the card " + card +
                                  "'s adapters: Kestrone does not use it");
        } else {
            const AdapterTrial trial = probe.TryDevice(card, device, chipId, rule);
            if (trial.outcome == AdapterTrial::Outcome::kAnswered) {
                state->busDevice = device;
                state->chip = trial.identity.Describe();
                state->monitorAdapter = configured;
                // A device file named by hand becomes the adapter's name.
                if (!ref.ByName() && !trial.name.empty()) {
                    state->monitorAdapter = nvgpio_host::AdapterRefText(card, trial.name);
                    Remember(places, card, device, trial.name, state->chip, state);
                }
                return;
            }
            tried = device;
            state->said.push_back("the adapter named in nvgpio.ini, " + trial.Describe());
            if (trial.outcome == AdapterTrial::Outcome::kDriverBound)
                state->said.push_back("  " + nvgpio_host::AdapterProbe::LetGoAdvice(trial));
        }
    }

    const nvgpio_host::ProbeResult found = probe.Find(card, chipId, rule, tried);
    if (found.device.empty()) {
        state->busMissing = true;
        // Asked again while the program runs (i2c-dev loaded later, an X server that brings
        // the adapters), in the same way; what it finds is remembered as at a start.
        state->finder = [places, card, chipId, rule, tried] {
            nvgpio_host::DeviceIo* io = places.io ? places.io : &nvgpio_host::SystemDeviceIo();
            const nvgpio_host::AdapterProbe again(places.sysfsRoot, places.devFolder, io);
            const nvgpio_host::ProbeResult now = again.Find(card, chipId, rule, tried);
            if (now.device.empty()) return std::string();
            HostCardState quiet;
            Remember(places, card, now.device, now.name, now.identity.Describe(), &quiet);
            return now.name.empty() ? now.device : nvgpio_host::AdapterRefText(card, now.name);
        };
        // The adapter named in nvgpio.ini was the only one asked: said above.
        if (found.trials.empty() && !tried.empty()) return;
        for (const std::string& line : probe.Explain(found, card, chipId))
            state->said.push_back(line);
        return;
    }
    state->busDevice = found.device;
    state->busFound = true;
    state->chip = found.identity.Describe();
    state->monitorAdapter =
        found.name.empty() ? found.device : nvgpio_host::AdapterRefText(card, found.name);
    Remember(places, card, found.device, found.name, state->chip, state);
    // The line named by hand may stand in a file read before the user's.
    if (!tried.empty() &&
        nvgpio_host::ReadBridgeConfig(places.busConfigFiles).DeviceFor(kMonitorPort) == configured)
        state->said.push_back("  an nvgpio.ini read before " + places.userBusConfig +
                              " still names " + configured +
                              " for 0x40: Kestrone uses the adapter it found; remove that line");
}

}  // namespace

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

    FindMonitorBus(store, places, card->address, CardSettingsTree(id), state);
    state->decided = true;
    // Without a bus there is nothing to lock; the lines above say why.
    if (state->busDevice.empty()) return true;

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
