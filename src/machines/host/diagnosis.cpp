/*
 * Checks step by step whether this machine can watch the card and collects the answers as lines of
 * topic, text and level. Diagnose runs the steps in the order they feed each other: the card's
 * subsystem id selects the settings tree, the tree gives the chip id and rule, and these together
 * with the card's address lead the bus check to the chip. The desktop services come last and are
 * asked through callbacks, so a caller can leave out or replace them. A single kMissing line makes
 * CanRun false, while a kNote only informs. The store is opened read-only.
 */
#include "host/diagnosis.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "adapter/build_settings.h"
#include "common/desktop_sound.h"
#include "common/host_files.h"
#include "common/power_policy.h"
#include "common/store/sqlite_store.h"
#include "host/adapter_probe.h"
#include "host/bus_lock.h"
#include "host/card_settings.h"
#include "host/driver_file.h"
#include "host/host_devices.h"
#include "host/nv_control.h"
#include "host/nvgpio/bus_config.h"
#include "host/nvgpio/card_adapters.h"
#include "host/sd_bus_library.h"
#include "ports/nvgpio.h"

namespace kestrone {

namespace {

using Level = DiagnosisLine::Level;

// The digit count is a minimum, filled with zeros: Hex(0x3, 4) gives "0003". The digits are lower
// case and meant for display; the name of a settings tree needs the upper-case form of
// SubsystemIdText.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// A D-Bus call on the session bus (`system` false) or the system bus, answering one value of
// `type`; the call never starts a service. libsystemd is opened for it as for the notices.
ServiceAnswer CallBus(bool system, const char* destination, const char* path, const char* interface,
                      const char* member, const char* argument, char type) {
    ServiceAnswer answer;
    const char* busName = system ? "system bus" : "session bus";
    // Static, so the library object is made at the first call and shared by all later ones,
    // whichever bus they ask.
    static SdBusLibrary sd("asking the desktop's services");
    if (!sd.Load()) {
        answer.detail = sd.library.Missing();
        return answer;
    }
    sd_bus* bus = nullptr;
    // sd-bus functions return a negative errno on failure, hence the strerror(-r) here and below.
    if (int r = system ? sd.open_system(&bus) : sd.open_user(&bus); r < 0) {
        answer.detail = std::string("no ") + busName + ": " + std::strerror(-r);
        return answer;
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd.message_new_method_call(bus, &call, destination, path, interface, member);
    // Each step runs only while r is not negative, so the first failure skips the rest and is the
    // one that gets reported.
    if (r >= 0) r = sd.message_set_auto_start(call, 0);
    if (r >= 0 && argument) r = sd.message_append(call, "s", argument);
    // The timeout is in microseconds: after two seconds a stuck service counts as not answering,
    // and the diagnosis goes on.
    if (r >= 0) r = sd.call(bus, call, 2'000'000, &error, &reply);
    if (r >= 0) {
        // For 'b', `answers` is the boolean itself: a plain "no" from the service leaves `detail`
        // empty, while a failed call puts its error there, and callers tell the two apart by that.
        // For other types a readable string counts as an answer, whatever it says, and its meaning
        // is left to the caller. sd-bus stores a boolean in an int, so `value` must not become a
        // bool.
        if (type == 'b') {
            int value = 0;
            r = sd.message_read(reply, "b", &value);
            answer.answers = r >= 0 && value;
        } else {
            const char* value = nullptr;
            r = sd.message_read(reply, "s", &value);
            answer.answers = r >= 0;
            // The string lives inside the reply message, so it has to be copied before the unref
            // below.
            if (value) answer.detail = value;
        }
    } else {
        answer.detail = error.message ? error.message : std::strerror(-r);
    }
    sd.error_free(&error);
    if (reply) sd.message_unref(reply);
    if (call) sd.message_unref(call);
    sd.flush_close_unref(bus);
    return answer;
}

DiagnosisLine Line(std::string topic, std::string text, Level level) {
    return {std::move(topic), std::move(text), level};
}

// The card: the maker's NVIDIA display controller, or what there is instead.
struct CardFound {
    std::optional<PciFunctionInfo> card;
    // Looked up only after the card is found, so it keeps its default state while `card` is empty.
    BoundDriver driver;
};

// Both early returns leave `card` empty. Diagnose then skips the bus check, and DiagnoseStore
// reports on the store file without naming a settings tree.
CardFound DiagnoseCard(const HostCardPlaces& places, std::vector<DiagnosisLine>* lines) {
    CardFound found;
    const auto functions = ScanPciFunctions(places.pciDump);
    if (!functions) {
        lines->push_back(Line("card", "libpci cannot read the PCI bus", Level::kMissing));
        return found;
    }
    const unsigned maker = MakerPciId();
    found.card = FindMakersCard(*functions, maker);
    if (!found.card) {
        std::string others;
        // The top byte of the 24-bit class code is the base class, and 0x03 is a display
        // controller: 0x030000 (VGA) and 0x030200 (3D) are listed, while the same board's audio
        // function, 0x040300, is not. The list shows the user which NVIDIA cards of other makers
        // were passed over.
        for (const PciFunctionInfo& f : *functions)
            if (f.vendor == 0x10DE && (f.classCode >> 16) == 0x03)
                others += (others.empty() ? "" : ", ") + f.address + " (maker " +
                          Hex(f.subVendor, 4) + ")";
        lines->push_back(Line("card",
                              "no NVIDIA display card of maker " + Hex(maker, 4) + " (Dravo)" +
                                  (others.empty() ? std::string("; NVIDIA display cards: none")
                                                  : "; NVIDIA display cards: " + others),
                              Level::kMissing));
        return found;
    }
    const PciFunctionInfo& c = *found.card;
    lines->push_back(Line("card",
                          c.address + ": " + Hex(c.vendor, 4) + ":" + Hex(c.device, 4) +
                              (c.name.empty() ? "" : " " + c.name) + ", subsystem " +
                              Hex(c.subVendor, 4) + ":" + Hex(c.subDevice, 4) + " (maker Dravo)",
                          Level::kGood));
    found.driver = DriverOfCard(places.sysfsRoot, places.procRoot, c.address);
    const BoundDriver& d = found.driver;
    // Either display driver is good enough to go on. No driver at all, or another one such as
    // "vfio-pci", adds a kMissing line, but the card is still returned so that the later checks
    // can run.
    if (d.name == "nvidia")
        lines->push_back(
            Line("driver",
                 "nvidia " + (d.version.empty() ? std::string("(version unknown)")
                                                : d.version + " (" + d.versionSource + ")"),
                 Level::kGood));
    else if (d.name == "nouveau")
        lines->push_back(Line("driver", "nouveau", Level::kGood));
    else
        lines->push_back(Line("driver",
                              d.name.empty() ? "none bound to the card: install the NVIDIA "
                                               "driver (or use nouveau)"
                                             : "\"" + d.name + "\", not a display driver",
                              Level::kMissing));
    // An empty systemFolder leaves this check out. A file that is already in place is good, one
    // that the plan would write is only a note, and the other plans count as missing.
    if (!places.systemFolder.empty()) {
        const DriverFilePlan plan = PlanDriverFile(d, places.systemFolder);
        const bool fine = plan.action == DriverFilePlan::Action::kPresent ||
                          plan.action == DriverFilePlan::Action::kWrite;
        lines->push_back(Line("driver file", DescribeDriverFilePlan(plan),
                              plan.action == DriverFilePlan::Action::kPresent ? Level::kGood
                              : fine                                          ? Level::kNote
                                                                              : Level::kMissing));
    }
    return found;
}

// The store and the card's settings tree in it, read only; the chip's id from the tree.
struct ChipFacts {
    uint8_t chipId = kSimulatedChipId;
    std::optional<CustomChipRule> rule;
};

// The defaults of ChipFacts (the simulated chip id and no rule) stand on every path that does not
// reach a "save" key. The bus check can therefore still ask for a chip on a machine where the
// first start has not yet written any settings.
ChipFacts DiagnoseStore(const std::string& storeFile, const std::optional<PciFunctionInfo>& card,
                        std::vector<DiagnosisLine>* lines) {
    ChipFacts chipId;
    const std::string tree =
        card ? CardSettingsTree(SubsystemIdText(card->subDevice)) : std::string();
    // The error_code form does not throw; a path that cannot be examined counts as a store that is
    // not there.
    std::error_code ec;
    if (!std::filesystem::exists(storeFile, ec)) {
        lines->push_back(Line("store", storeFile + ": would be made at first start", Level::kNote));
        if (card)
            lines->push_back(Line("settings tree",
                                  "HKEY_LOCAL_MACHINE\\" + tree +
                                      ": the factory settings would be written at first start",
                                  Level::kNote));
        return chipId;
    }
    std::string error;
    auto store = SqliteStore::Open(storeFile, SqliteStore::Mode::ReadOnly, &error);
    if (!store) {
        lines->push_back(Line("store", error, Level::kMissing));
        return chipId;
    }
    lines->push_back(Line("store", storeFile, Level::kGood));
    if (!card) return chipId;
    // The "save" key is tested before the tree itself, since a tree that has the key would pass
    // the second test too.
    if (store->KeyExists(HKEY_LOCAL_MACHINE, tree + "\\save")) {
        chipId.chipId = ChipIdOf(*store, tree);
        chipId.rule = ChipRuleOf(*store, tree);
        lines->push_back(Line("settings tree", "HKEY_LOCAL_MACHINE\\" + tree, Level::kGood));
    } else if (store->KeyExists(HKEY_LOCAL_MACHINE, tree)) {
        // The first start never touches a tree that is there.
        lines->push_back(Line("settings tree",
                              "HKEY_LOCAL_MACHINE\\" + tree +
                                  " has no \"save\" key: import the card's settings with "
                                  "kestrone-reg, or remove the tree to have the factory one",
                              Level::kMissing));
    } else {
        lines->push_back(Line("settings tree",
                              "HKEY_LOCAL_MACHINE\\" + tree +
                                  ": the factory settings would be written at first start",
                              Level::kNote));
    }
    return chipId;
}

// Whether i2c-dev gives the adapters device files, and whether this user may open the
// card's; nothing is sent.
void DiagnoseAccess(const HostCardPlaces& places, const std::string& card,
                    nvgpio_host::DeviceIo* io, std::vector<DiagnosisLine>* lines) {
    // Either entry is proof enough: a driver built into the kernel can have its class folder
    // without a module folder.
    std::error_code ec;
    const bool loaded = std::filesystem::exists(places.sysfsRoot + "/module/i2c_dev", ec) ||
                        std::filesystem::exists(places.sysfsRoot + "/class/i2c-dev", ec);
    lines->push_back(Line("i2c-dev",
                          loaded ? std::string("loaded")
                                 : "not loaded: sudo modprobe i2c-dev (the package loads it at "
                                   "every boot through /usr/lib/modules-load.d/kestrone.conf)",
                          loaded ? Level::kGood : Level::kMissing));
    if (!loaded) return;
    std::string can, cannot;
    for (const auto& adapter : nvgpio_host::CardAdaptersOf(places.sysfsRoot, card)) {
        const std::string device = places.devFolder + "/i2c-" + std::to_string(adapter.number);
        const int fd = io->Open(device);
        // Saved at once, because a later library call may change errno before the text is made.
        const int error = errno;
        if (fd >= 0) {
            io->Close(fd);
            can += (can.empty() ? "" : ", ") + device;
        } else {
            cannot += (cannot.empty() ? "" : "; ") + device + ": " + std::strerror(error);
        }
    }
    if (can.empty() && cannot.empty()) return;  // the bus line says the card has none
    if (cannot.empty()) {
        lines->push_back(
            Line("access", "this user can open the card's adapters " + can, Level::kGood));
        return;
    }
    // One adapter that opens lowers this to a note, since the chip may well be on that one. With
    // i2c-3 open and i2c-4 refused, the line names i2c-4 and is a kNote; with both refused it is
    // kMissing.
    lines->push_back(Line("access",
                          "this user cannot open " + cannot +
                              " (the package's udev rule gives the card's adapters to the "
                              "logged-in user and the group i2c)",
                          can.empty() ? Level::kMissing : Level::kNote));
}

// The monitor bus and the chip on it: the adapter nvgpio.ini names, asked under the bus lock
// for the moment of the question, or the card's adapters asked as the first start asks them.
void DiagnoseBus(const HostCardPlaces& places, const std::string& card, const ChipFacts& facts,
                 std::vector<DiagnosisLine>* lines) {
    using nvgpio_host::AdapterTrial;
    nvgpio_host::DeviceIo* io = places.io ? places.io : &nvgpio_host::SystemDeviceIo();
    DiagnoseAccess(places, card, io, lines);
    const nvgpio_host::AdapterProbe probe(places.sysfsRoot, places.devFolder, io);
    const uint8_t chipId = facts.chipId;
    const auto config = nvgpio_host::ReadBridgeConfig(places.busConfigFiles);
    const std::string named = config.DeviceFor(kMonitorPort);
    const std::string device = nvgpio_host::ResolveAdapter(places.sysfsRoot, places.devFolder,
                                                           nvgpio_host::ParseAdapterRef(named));
    // Only a note, because the search among the card's own adapters further down still decides
    // whether the chip can be reached.
    if (!named.empty() && device.empty())
        lines->push_back(Line("monitor bus",
                              "\"" + named +
                                  "\", named in nvgpio.ini, is not there now; a start "
                                  "would ask the card's adapters again",
                              Level::kNote));
    if (!device.empty()) {
        lines->push_back(
            Line("monitor bus",
                 device + (named == device ? "" : " (\"" + named + "\")") + ", named in nvgpio.ini",
                 Level::kGood));
        // Only kHeld ends the check here, and as good news: a program is already using the bus.
        // With kCannotOpen there is no lock, yet the adapter is tried all the same, so that the
        // chip line carries the trial's own account of what went wrong.
        BusLock::Refusal refusal = BusLock::Refusal::kNone;
        std::string why;
        auto lock = BusLock::Acquire(device, &refusal, &why, places.procRoot);
        if (refusal == BusLock::Refusal::kHeld) {
            // Its program is watching the chip; a question now would come between its own.
            lines->push_back(Line("chip", "not asked: " + why, Level::kGood));
            return;
        }
        const AdapterTrial trial = probe.TryDevice(card, device, chipId, facts.rule);
        // The lock is given back as soon as the answer is in, so it is not held through the wider
        // search below.
        lock.reset();
        const bool good = trial.outcome == AdapterTrial::Outcome::kAnswered;
        lines->push_back(Line("chip", trial.Describe(), good ? Level::kGood : Level::kMissing));
        if (trial.outcome == AdapterTrial::Outcome::kDriverBound)
            lines->push_back(
                Line("", nvgpio_host::AdapterProbe::LetGoAdvice(trial), Level::kMissing));
        // A named adapter that does not answer is not the end: the card's adapters are searched
        // next, and Find is handed this device as the one already asked.
        if (good) return;
    }
    const nvgpio_host::ProbeResult found = probe.Find(card, chipId, facts.rule, device);
    // The named adapter was the card's only one: said above.
    if (found.device.empty() && found.trials.empty() && !device.empty()) return;
    if (found.device.empty()) {
        // The first explanation completes the topic line and the others follow under an empty
        // topic, without their first two characters. This relies on Explain returning at least one
        // entry, and on each later entry having at least two characters, as substr(2) throws on a
        // shorter one.
        const auto explained = probe.Explain(found, card, chipId);
        lines->push_back(Line("monitor bus",
                              (named.empty() ? "no adapter named in nvgpio.ini; "
                                             : "and among the card's own adapters: ") +
                                  explained[0],
                              Level::kMissing));
        for (size_t i = 1; i < explained.size(); ++i)
            lines->push_back(Line("", explained[i].substr(2), Level::kMissing));
        return;
    }
    // Adapters that were asked without success are added to the line; the one that answered is
    // left out because it already heads it.
    std::string tried;
    for (const AdapterTrial& trial : found.trials)
        if (trial.device != found.device) tried += "; tried " + trial.Describe();
    lines->push_back(
        Line("monitor bus",
             found.device + (found.name.empty() ? "" : " (" + found.name + ")") +
                 ", found among the card's adapters; would be remembered by name in " +
                 (places.userBusConfig.empty() ? std::string("(no HOME)") : places.userBusConfig) +
                 tried,
             Level::kNote));
    lines->push_back(
        Line("chip", found.identity.Describe() + ", on " + found.device, Level::kGood));
}

}  // namespace

// Notes do not count against the card. An empty list gives true as well, so the answer means
// something only once Diagnose has filled the lines.
bool Diagnosis::CanRun() const {
    for (const DiagnosisLine& line : lines)
        if (line.level == Level::kMissing) return false;
    return true;
}

// Prints the lines in the order they were collected and ends with a verdict that names the topics
// to look at. A kMissing line without a topic is not named there, so it has to follow a kMissing
// line that has one, as the lines from DiagnoseBus do.
std::string Diagnosis::Text() const {
    constexpr size_t kWidth = 15;
    std::string text;
    std::string missing;
    for (const DiagnosisLine& line : lines) {
        std::string topic = line.topic.empty() ? "" : line.topic + ":";
        // Texts start at column 15 where the topic allows it: "card:" gets ten spaces and
        // "settings tree:", with 14 characters, gets one. A longer topic still gets one space. An
        // empty topic becomes 15 spaces, which puts its text under that of the line before.
        topic.resize(std::max(kWidth, topic.size() + 1), ' ');
        text += topic + line.text + "\n";
        // A topic is listed once however many of its lines are missing. The test is a substring
        // search, so a topic contained in one already listed is left out too; "driver" is
        // collected before "driver file", and both can therefore appear.
        if (line.level == Level::kMissing && !line.topic.empty() &&
            missing.find(line.topic) == std::string::npos)
            missing += (missing.empty() ? "" : ", ") + line.topic;
    }
    text += CanRun() ? "The program can watch the card.\n"
                     : "The program cannot watch the card: see " + missing + ".\n";
    return text;
}

// The order of the cases matters. Wayland comes first because a Wayland session usually offers an
// X display through Xwayland as well, and the later cases would take that for plain X11. After it
// come no display, missing libraries, a display that does not open and an XRandR that is too old,
// so the last case can rely on all of them being ruled out.
std::vector<DiagnosisLine> DiagnoseDisplay(const DisplayServer& server) {
    const std::string why = WhyModeCannotChange(server);
    std::string what;
    if (!server.wayland.empty())
        what = "Wayland (" + server.wayland + ")" +
               (server.x11Opens ? ", Xwayland " + server.x11 : std::string()) +
               ": the display mode cannot be changed from the program; the monitor setting "
               "page says so";
    else if (server.x11.empty())
        what = "none (DISPLAY is not set): the window cannot open; kestrone-monitor runs";
    else if (!server.missing.empty())
        what = "X11 " + server.x11 + ": " + server.missing;
    else if (!server.x11Opens)
        what = "the X display " + server.x11 + " does not open: the window cannot open";
    else if (!why.empty())
        what = "X11 " + server.x11 + " without XRandR 1.3: the display mode cannot be changed";
    else
        what = "X11 " + server.x11 + " with XRandR " + std::to_string(server.randrMajor) + "." +
               std::to_string(server.randrMinor) + ": the display mode can be changed";
    // The level comes from WhyModeCannotChange alone and is a note at worst, so a machine without
    // a display can still pass CanRun: the monitor program needs no window.
    return {Line("display", what, why.empty() ? Level::kGood : Level::kNote)};
}

// The administrator's file is judged first, so its refusal is the reason shown even when logind
// would agree. The caller has asked logind by then and hands in the answer. No result here is
// worse than a note, as watching the card does not depend on power-off.
DiagnosisLine DiagnosePowerOff(IFiles& files, const std::string& powerConfig,
                               const ServiceAnswer& logind) {
    const PowerOffAvailability admin = AdminPowerOff(files, powerConfig);
    if (!admin.Available()) return Line("power-off", "forbidden: " + admin.reason, Level::kNote);
    const PowerOffAvailability system = LogindPowerOff({logind.answers, logind.detail});
    if (!system.Available())
        return Line("power-off", "not possible: " + system.reason, Level::kNote);
    return Line("power-off",
                "allowed by each reading's \"System Shutdown\" box (logind's CanPowerOff: yes; " +
                    powerConfig + " does not forbid it)",
                Level::kGood);
}

// A missing card does not stop the run: the store and the services are still reported, so the user
// sees the other problems in the same pass. A service whose callback is empty adds no line.
Diagnosis Diagnose(const DiagnosisPlaces& places, const DiagnosisServices& services) {
    Diagnosis d;
    auto& lines = d.lines;
    const CardFound found = DiagnoseCard(places.card, &lines);
    const ChipFacts chip = DiagnoseStore(places.storeFile, found.card, &lines);
    if (found.card) DiagnoseBus(places.card, found.card->address, chip, &lines);

    // With nouveau the clockControl callback is not called at all, since the answer is already
    // known.
    if (found.driver.name == "nouveau") {
        lines.push_back(Line("clock control",
                             "nouveau has none: the clocks show \"--\" (the NVIDIA driver "
                             "with Coolbits has it)",
                             Level::kNote));
    } else if (services.clockControl) {
        const ServiceAnswer clocks = services.clockControl();
        std::string why = clocks.detail;
        // Drops the leading "clocks: ", which is 8 characters long and would repeat the topic:
        // "clocks: no display" becomes "no display". The same words further inside the text stay.
        if (why.rfind("clocks: ", 0) == 0) why.erase(0, 8);
        lines.push_back(Line("clock control", clocks.answers ? "NV-CONTROL, " + why : why,
                             clocks.answers ? Level::kGood : Level::kNote));
    }
    if (services.display)
        for (DiagnosisLine& line : DiagnoseDisplay(services.display()))
            lines.push_back(std::move(line));
    if (services.notifications) {
        const ServiceAnswer a = services.notifications();
        lines.push_back(Line("notices",
                             a.answers ? "org.freedesktop.Notifications answers"
                                       : "no notification server (" + a.detail +
                                             "): alarms are not shown on the desktop",
                             a.answers ? Level::kGood : Level::kNote));
    }
    if (services.sound) {
        const ServiceAnswer a = services.sound();
        lines.push_back(Line("sound",
                             a.answers ? "the desktop's sound service answers"
                                       : a.detail + "; the alarm beep is not heard",
                             a.answers ? Level::kGood : Level::kNote));
    }
    if (services.powerOff)
        lines.push_back(DiagnosePowerOff(PlainFiles(), places.powerConfig, services.powerOff()));
    return d;
}

// Only builds the callbacks; a bus or display is not touched until Diagnose calls them. Each one
// turns its source's answer into `answers` and a `detail` that can be shown to the user.
DiagnosisServices SystemDiagnosisServices() {
    DiagnosisServices s;
    s.display = [] { return DisplayServerOfSession(); };
    // The question goes to the bus daemon, not to the notification server, so it gets an answer
    // even when no server runs.
    s.notifications = [] {
        ServiceAnswer a =
            CallBus(false, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "NameHasOwner", "org.freedesktop.Notifications", 'b');
        // An empty detail means the bus answered that the name has no owner; a failed call has
        // brought its own text, which is kept.
        if (!a.answers && a.detail.empty()) a.detail = "none runs on the session bus";
        return a;
    };
    s.sound = [] {
        ServiceAnswer a;
        a.detail = DesktopSound::ServiceProblem();
        // ServiceProblem reports trouble as text, so an empty string is the good case.
        a.answers = a.detail.empty();
        return a;
    };
    // CanPowerOff only asks for permission and switches nothing off. Its reply is a word such as
    // "yes", "no" or "challenge", so `answers` is true for a refusal too; LogindPowerOff judges
    // the word in `detail`.
    s.powerOff = [] {
        return CallBus(true, "org.freedesktop.login1", "/org/freedesktop/login1",
                       "org.freedesktop.login1.Manager", "CanPowerOff", nullptr, 's');
    };
    s.clockControl = [] {
        // The control object lives only for this question and is gone when the callback returns.
        // Why() is read before that, and only when the state is not kReady.
        NvControl control(SystemNvControlPaths());
        ServiceAnswer a;
        a.answers = control.Open() == NvControl::State::kReady;
        a.detail = a.answers ? "clock control enabled" : control.Why();
        return a;
    };
    return s;
}

}  // namespace kestrone
