// kestrone-monitor: the document and the once-a-second update without a window. One line
// per tick on standard output, each alert line as it is dispatched, start-up messages on
// standard error. Ctrl-C or SIGTERM ends it as the window's exit does.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "app/kestrone_doc.h"
#include "app/periodic_update.h"
#include "platform/machine.h"

using namespace kestrone;

namespace {

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

int Usage() {
    std::fputs(
        "usage: kestrone-monitor [--machine=sim|host] [--ticks=N]\n"
        "  --machine  the simulated machine of the program folder (default) or this computer\n"
        "  --ticks    stop after N updates (default: run until Ctrl-C or SIGTERM)\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string kind = "sim";
    long ticks = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--machine=", 0) == 0)
            kind = a.substr(10);
        else if (a.rfind("--ticks=", 0) == 0)
            ticks = std::strtol(a.c_str() + 8, nullptr, 10);
        else
            return Usage();
    }

    // The signals are taken synchronously by the tick loop, so they are blocked before any
    // thread (the mail sender) starts and inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string error;
    auto machine = OpenMachine(kind, ProgramFolderOfExecutable(), &error);
    if (!machine) {
        std::fprintf(stderr, "kestrone-monitor: %s\n", error.c_str());
        return 1;
    }
    Ports::Install(machine->GetPorts());

    StartupOptions options;
    options.checkHelpLibrary = false;
    CKestroneDoc doc(options);
    if (!doc.IsStarted()) return 0;  // the exit port has ended the process already

    CPeriodicUpdate update(doc);
    std::string fanLevel = "-";  // an unknown level keeps the last one shown
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    auto next = std::chrono::steady_clock::now();
    for (long n = 0; ticks < 0 || n < ticks; ++n) {
        const UpdateResult& r = update.Tick();
        if (r.fanLevel) fanLevel = *r.fanLevel;
        LocalTime t = machine->clock->GetLocalTime();
        std::printf("%02d:%02d:%02d  core %s  memory %s  fan %s  AGP VDDQ %s  NVVDD %s  temp %s  %s\n",
                    t.hour, t.minute, t.second, OneLine(r.coreClock).c_str(),
                    OneLine(r.memoryClock).c_str(), fanLevel.c_str(),
                    r.volt1.c_str(), r.volt2.c_str(), OneLine(r.temperature).c_str(), r.status.c_str());
        if (r.alertLine) std::printf("ALERT %s\n", r.alertLine->c_str());
        if (ticks >= 0 && n + 1 >= ticks) break;

        next += std::chrono::seconds(1);
        auto wait = next - std::chrono::steady_clock::now();
        if (wait < std::chrono::seconds(0)) {
            next = std::chrono::steady_clock::now();  // a slow tick delays, never queues
            continue;
        }
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        int sig = sigtimedwait(&stopSignals, nullptr, &timeout);
        if (sig == SIGINT || sig == SIGTERM) break;
    }
    doc.m_Monitor.Finalize();
    return 0;
}
