// kestrone-monitor: the document and the once-a-second update without a window. One line
// per tick on standard output, each alert line as it is dispatched, start-up messages on
// standard error. Every ending that can be caught (Ctrl-C, SIGTERM, a closed terminal, a
// reader of the output that went away, ...) runs the exit steps as the window's exit does.
// As a systemd service (Type=notify) it reports readiness, pings the watchdog from the update
// loop, and writes to the journal without times and with priorities.
#include <signal.h>
#include <systemd/sd-daemon.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "common/journal.h"
#include "common/machine_lock.h"
#include "common/metrics_http.h"
#include "document/kestrone_doc.h"
#include "document/metrics_publisher.h"
#include "document/periodic_update.h"
#include "machine.h"

using namespace kestrone;

namespace {

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

int Usage(FILE* to, int status) {
    std::fputs(
        "usage: kestrone-monitor [--machine=sim|host] [--ticks=N] [--metrics=ADDRESS]\n"
        "                        [--metrics-textfile=PATH]\n"
        "  --machine  the simulated machine of the program folder (default) or this computer\n"
        "  --ticks    stop after N updates, N a whole number (default: run until stopped)\n"
        "  --metrics  serve Prometheus metrics at http://ADDRESS/metrics for this run\n"
        "             (ADDRESS as 127.0.0.1:9775, [::1]:9775 or a port alone for loopback)\n"
        "  --metrics-textfile  write them to PATH after every update (node-exporter's\n"
        "             textfile collector reads *.prom files)\n",
        to);
    return status;
}

// N of --ticks=N: decimal digits only, within the range of a long.
bool ParseTicks(const std::string& text, long* ticks) {
    if (text.empty() || text.size() > 18) return false;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    *ticks = n;
    return true;
}

// The signals whose default action ends the process and that a process may catch. They
// are taken synchronously by the tick loop; SIGPIPE, blocked, turns a write to a reader
// that has gone into an error that the loop sees.
sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                    SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR})
        sigaddset(&set, sig);
    return set;
}

// Standard output no longer takes lines (the reader went away, the terminal closed).
bool OutputLost() {
    return std::fflush(stdout) != 0 || std::ferror(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string kind = "sim";
    long ticks = -1;
    std::optional<std::string> metricsAddress, metricsTextfile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return Usage(stdout, 0);
        if (a.rfind("--machine=", 0) == 0)
            kind = a.substr(10);
        else if (a.rfind("--metrics=", 0) == 0)
            metricsAddress = a.substr(10);
        else if (a.rfind("--metrics-textfile=", 0) == 0)
            metricsTextfile = a.substr(19);
        else if (a.rfind("--ticks=", 0) == 0) {
            if (!ParseTicks(a.substr(8), &ticks)) {
                std::fprintf(stderr, "kestrone-monitor: --ticks needs a whole number, not \"%s\"\n",
                             a.substr(8).c_str());
                return Usage(stderr, 2);
            }
        } else {
            std::fprintf(stderr, "kestrone-monitor: unknown argument \"%s\"\n", a.c_str());
            return Usage(stderr, 2);
        }
    }

    if (std::string why; metricsAddress && !CheckMetricsAddress(*metricsAddress, &why)) {
        std::fprintf(stderr, "kestrone-monitor: --metrics=%s: %s\n", metricsAddress->c_str(),
                     why.c_str());
        return Usage(stderr, 2);
    }

    // Blocked before any thread (the mail sender) starts, so every thread inherits the mask
    // and the signals wait for the tick loop.
    const sigset_t stopSignals = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const char* const errorPrefix = JournalPrefix(2, kJournalError);
    std::string error;
    auto machine = OpenMachine(kind, CurrentProgramLayout(), &error);
    if (!machine) {
        std::fprintf(stderr, "%skestrone-monitor: %s\n", errorPrefix, error.c_str());
        return 1;
    }
    const auto lock = MachineLock::Acquire(machine->folder, &error);
    if (!lock) {
        std::fprintf(stderr, "%skestrone-monitor: %s\n", errorPrefix, error.c_str());
        return 1;
    }
    Ports::Install(machine->GetPorts());

    StartupOptions options;
    options.checkHelpLibrary = false;
    options.nameMissingSettings = true;
    CKestroneDoc doc(options);
    if (!doc.IsStarted()) return 0;  // the exit port has ended the process already

    CPeriodicUpdate update(doc);
    // The options stand for this run only; the settings stay as they are.
    MetricsSettings metricsSettings = ReadMetricsSettings(doc.m_strRegPath);
    if (metricsAddress) metricsSettings.address = *metricsAddress;
    if (metricsTextfile) metricsSettings.textfile = *metricsTextfile;
    CMetricsPublisher metrics(metricsSettings);
    if (metrics.Port() > 0)
        std::fprintf(stderr, "kestrone-monitor: metrics on port %d at /metrics\n", metrics.Port());
    std::string fanLevel = "-";  // an unknown level keeps the last one shown
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The journal stamps every line itself. A tick line is a debug line there, so a unit may
    // keep only the alerts (LogLevelMax=info).
    const bool journal = WritesToJournal(1);
    const char* const tickPrefix = JournalPrefix(1, kJournalDebug);
    const char* const alertPrefix = JournalPrefix(1, kJournalWarning);
    // Under a service manager: ready once the start-up checks passed; a watchdog ping after
    // every update, so a hung update gets the service restarted. Both are no-ops elsewhere.
    uint64_t watchdogUsec = 0;
    const bool watchdog = sd_watchdog_enabled(0, &watchdogUsec) > 0;
    sd_notify(0, "READY=1\nSTATUS=Watching the card");
    std::string lastStatus;
    auto next = std::chrono::steady_clock::now();
    for (long n = 0; ticks < 0 || n < ticks; ++n) {
        const UpdateResult& r = update.Tick();
        if (watchdog) sd_notify(0, "WATCHDOG=1");
        if (r.status != lastStatus) {
            lastStatus = r.status;
            sd_notify(0, ("STATUS=" + OneLine(r.status)).c_str());
        }
        if (r.fanLevel) fanLevel = *r.fanLevel;
        metrics.Publish(update);
        std::string time;
        if (!journal) {
            LocalTime t = machine->clock->GetLocalTime();
            char stamp[16];
            std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d  ", t.hour, t.minute, t.second);
            time = stamp;
        }
        std::printf("%s%score %s  memory %s  fan %s  AGP VDDQ %s  NVVDD %s  temp %s  %s\n",
                    tickPrefix, time.c_str(), OneLine(r.coreClock).c_str(),
                    OneLine(r.memoryClock).c_str(), fanLevel.c_str(), r.volt1.c_str(),
                    r.volt2.c_str(), OneLine(r.temperature).c_str(), r.status.c_str());
        if (r.alertLine) std::printf("%sALERT %s\n", alertPrefix, r.alertLine->c_str());
        if (r.logFailed)
            std::fprintf(stderr, "%skestrone-monitor: the alert could not be written to %s\n",
                         errorPrefix, doc.m_ErrorLog.GetPath().c_str());
        if (OutputLost()) break;
        if (ticks >= 0 && n + 1 >= ticks) break;

        // A slow tick delays the next one, never queues it; the signals are looked at
        // after every tick all the same.
        next += std::chrono::seconds(1);
        auto wait = next - std::chrono::steady_clock::now();
        if (wait < std::chrono::seconds(0)) {
            next = std::chrono::steady_clock::now();
            wait = std::chrono::seconds(0);
        }
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        int sig;
        do {
            sig = sigtimedwait(&stopSignals, nullptr, &timeout);
        } while (sig < 0 && errno == EINTR);
        if (sig > 0) break;
    }
    sd_notify(0, "STOPPING=1\nSTATUS=Saving the settings, fan to full duty");
    doc.m_Monitor.Finalize();
    return 0;
}
