// kestrone-monitor: watches the card's hardware monitor from a terminal, one line a second,
// with the same monitor, settings and card bus library as the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/profile_file.h"
#include "monitor/hardware_monitor.h"
#include "platform/machine.h"

using namespace kestrone;

namespace {

// Goes to stderr, which keeps stdout for the readings; main returns 2 after each call.
void Usage() {
    std::fprintf(stderr,
                 "usage: kestrone-monitor [--machine sim|host] [--card ID] [--seconds N]\n"
                 "  --card     the card's subsystem id (four hexadecimal digits); on the\n"
                 "             simulated machine it defaults to the one its description names\n"
                 "  --seconds  how many polls, one a second (default 10; 0: until stopped)\n");
}

// Compares exactly: any value other than 0.0 and 1.0, such as 2.0, reads as High.
const char* Level(double level) {
    if (level == 0.0) return "Low";
    if (level == 1.0) return "Middle";
    return "High";
}

}  // namespace

// Returns 2 for unusable arguments, 1 when the machine or the card's settings cannot be opened,
// and 0 once the requested polls are done.
int main(int argc, char** argv) {
    std::string kind = "sim", card;
    long seconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given as the last word has no value, fails this check and ends in the usage
        // text.
        if (arg == "--machine" && i + 1 < argc) {
            kind = argv[++i];
        } else if (arg == "--card" && i + 1 < argc) {
            card = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::strtol(argv[++i], nullptr, 10);
        } else {
            Usage();
            return 2;
        }
    }
    std::string error;
    auto machine = OpenMachine(kind, ProgramFolderOfExecutable(), &error);
    if (!machine) {
        std::fprintf(stderr, "kestrone-monitor: %s\n", error.c_str());
        return 1;
    }
    // Lives until main returns, so it spans the monitor's whole life and the Ports::Current() call
    // below.
    ScopedPorts ports(machine->GetPorts());
    if (card.empty() && machine->kind == "sim")
        card = CProfileFile(machine->folder + "/machine.ini").ReadString("Card", "SubsystemId");
    // Reached with an empty card on a host machine without --card, or when the simulated machine's
    // description names none.
    if (card.empty()) {
        Usage();
        return 2;
    }

    CHardwareMonitor monitor;
    const std::string settings = "Software\\Dravo\\Ostrevan\\" + card + "\\save";
    if (monitor.Initialize(HKEY_LOCAL_MACHINE, settings) != 0) {
        std::fprintf(stderr, "kestrone-monitor: no settings at HKLM\\%s\n", settings.c_str());
        return 1;
    }
    IClock* clock = Ports::Current().clock;
    // With 0 the first test holds on every pass and the loop never ends by itself; 10 gives polls
    // 1 to 10.
    for (long n = 1; seconds == 0 || n <= seconds; ++n) {
        const int result = monitor.Poll();
        const TempItem& t = monitor.Temp[0];
        const int celsius = static_cast<int>(t.Value);
        // Converted from the unrounded reading: 45.9 prints as 45 C and 114 F, while starting from
        // 45 would give 113.
        const int fahrenheit = static_cast<int>(t.Value * 1.8 + 32);
        // A shutdown result only adds a note to the line; polling goes on.
        std::printf("%4lds  Temp %d C/ %d F%s  AGP VDDQ %1.2fV%s  NVVDD %1.2fV%s  fan %s%s%s\n", n,
                    celsius, fahrenheit, t.OutOfRange ? " !" : "", monitor.Volt[0].Value,
                    monitor.Volt[0].OutOfRange ? " !" : "", monitor.Volt[1].Value,
                    monitor.Volt[1].OutOfRange ? " !" : "", Level(monitor.FAN[0].FanLevel),
                    monitor.IsChipResponding() ? "" : "  (chip not responding)",
                    result == kResultShutdown ? "  (power-off requested)" : "");
        // Stdout is block-buffered when piped, so without the flush the lines would arrive in
        // bursts.
        std::fflush(stdout);
        clock->Sleep(1000);
    }
    monitor.Finalize();
    return 0;
}
