// kestrone-monitor: the document and the once-a-second update without a window. One line
// per tick on standard output, each alert line as it is dispatched, start-up messages on
// standard error. Every ending that can be caught (Ctrl-C, SIGTERM, a closed terminal, a
// reader of the output that went away, ...) runs the exit steps as the window's exit does.
// As a systemd service (Type=notify) it reports readiness, pings the watchdog from the update
// loop, and writes to the journal without times and with priorities.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "common/journal.h"
#include "common/metrics_http.h"
#include "common/service_notify.h"
#include "common/startup.h"
#include "document/kestrone_doc.h"
#include "document/metrics_publisher.h"
#include "document/periodic_update.h"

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
        "       kestrone-monitor --machine=host --diagnose\n",
        to);
    std::fputs(kMachineOptionUsage, to);
    std::fputs(
        "  --ticks    stop after N updates, N a whole number (default: run until stopped)\n"
        "  --metrics  serve Prometheus metrics at http://ADDRESS/metrics for this run\n"
        "             (ADDRESS as 127.0.0.1:9775, [::1]:9775 or a port alone for loopback)\n"
        "  --metrics-textfile  write them to PATH after every update (node-exporter's\n"
        "             textfile collector reads *.prom files)\n"
        "  --diagnose print what the program finds on this computer and what it needs;\n"
        "             status 0 when it can watch the card (writes nothing)\n",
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

struct Options {
    std::string machine = "sim";
    bool machineGiven = false;
    bool diagnose = false;
    long ticks = -1;  // until stopped
    std::optional<std::string> metricsAddress, metricsTextfile;
};

// The options of the command line; an exit status when the program ends here.
std::optional<int> ParseArguments(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") return Usage(stdout, 0);
        if (TakeMachineOption(a, &o->machine)) {
            o->machineGiven = true;
            continue;
        }
        if (a == "--diagnose")
            o->diagnose = true;
        else if (a.rfind("--metrics=", 0) == 0)
            o->metricsAddress = a.substr(10);
        else if (a.rfind("--metrics-textfile=", 0) == 0)
            o->metricsTextfile = a.substr(19);
        else if (a.rfind("--ticks=", 0) == 0) {
            if (!ParseTicks(a.substr(8), &o->ticks)) {
                std::fprintf(stderr, "kestrone-monitor: --ticks needs a whole number, not \"%s\"\n",
                             a.substr(8).c_str());
                return Usage(stderr, 2);
            }
        } else {
            std::fprintf(stderr, "kestrone-monitor: unknown argument \"%s\"\n", a.c_str());
            return Usage(stderr, 2);
        }
    }
    if (o->diagnose && o->machineGiven && o->machine != "host") {
        std::fprintf(stderr,
                     "kestrone-monitor: --diagnose looks at this computer: use it with "
                     "--machine=host\n");
        return Usage(stderr, 2);
    }
    if (std::string why; o->metricsAddress && !CheckMetricsAddress(*o->metricsAddress, &why)) {
        std::fprintf(stderr, "kestrone-monitor: --metrics=%s: %s\n", o->metricsAddress->c_str(),
                     why.c_str());
        return Usage(stderr, 2);
    }
    return std::nullopt;
}

// One update's lines on standard output: the readings, and the alert when one was dispatched.
// The journal stamps every line itself; a tick line is a debug line there, so a unit may keep
// only the alerts (LogLevelMax=info).
class TickPrinter {
public:
    explicit TickPrinter(IClock* clock)
        : clock_(clock),
          journal_(WritesToJournal(1)),
          tickPrefix_(JournalPrefix(1, kJournalDebug)),
          alertPrefix_(JournalPrefix(1, kJournalWarning)) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    }

    void Print(const UpdateResult& r) {
        if (r.fanLevel) fanLevel_ = *r.fanLevel;
        std::string time;
        if (!journal_) {
            LocalTime t = clock_->GetLocalTime();
            char stamp[16];
            std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d  ", t.hour, t.minute, t.second);
            time = stamp;
        }
        std::printf("%s%score %s  memory %s  fan %s  AGP VDDQ %s  NVVDD %s  temp %s  %s\n",
                    tickPrefix_, time.c_str(), OneLine(r.coreClock).c_str(),
                    OneLine(r.memoryClock).c_str(), fanLevel_.c_str(), r.volt1.c_str(),
                    r.volt2.c_str(), OneLine(r.temperature).c_str(), r.shownStatus.c_str());
        if (r.alertLine) std::printf("%sALERT %s\n", alertPrefix_, r.alertLine->c_str());
    }

private:
    IClock* clock_;
    const bool journal_;
    const char* const tickPrefix_;
    const char* const alertPrefix_;
    std::string fanLevel_ = "-";  // an unknown level keeps the last one shown
};

// Waits for the next tick, a second after the last one was due; true when a stop signal
// came instead. A slow tick delays the next one, never queues it; the signals are looked at
// after every tick all the same.
bool StopSignalBefore(std::chrono::steady_clock::time_point* next, const sigset_t& stopSignals) {
    *next += std::chrono::seconds(1);
    auto wait = *next - std::chrono::steady_clock::now();
    if (wait < std::chrono::seconds(0)) {
        *next = std::chrono::steady_clock::now();
        wait = std::chrono::seconds(0);
    }
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    int sig;
    do {
        sig = sigtimedwait(&stopSignals, nullptr, &timeout);
    } while (sig < 0 && errno == EINTR);
    return sig > 0;
}

// The update loop until the ticks asked for are done, a stop signal comes or the output is
// lost. Under a service manager: ready once the start-up checks passed; a watchdog ping after
// every update, so a hung update gets the service restarted. Both are no-ops elsewhere.
void RunTicks(CKestroneDoc& doc, IClock* clock, const Options& options,
              const sigset_t& stopSignals) {
    CPeriodicUpdate update(doc);
    // The options stand for this run only; the settings stay as they are.
    MetricsSettings metricsSettings = ReadMetricsSettings(doc.GetPorts().store, doc.m_strRegPath);
    if (options.metricsAddress) metricsSettings.address = *options.metricsAddress;
    if (options.metricsTextfile) metricsSettings.textfile = *options.metricsTextfile;
    CMetricsPublisher metrics(doc.GetPorts(), metricsSettings);
    if (metrics.Port() > 0)
        std::fprintf(stderr, "kestrone-monitor: metrics on port %d at /metrics\n", metrics.Port());
    TickPrinter printer(clock);
    const bool watchdog = ServiceWatchdogUsec() > 0;
    NotifyServiceManager("READY=1\nSTATUS=Watching the card");
    std::string lastStatus, lastSaveProblem;
    auto next = std::chrono::steady_clock::now();
    for (long n = 0; options.ticks < 0 || n < options.ticks; ++n) {
        const UpdateResult& r = update.Tick();
        if (watchdog) NotifyServiceManager("WATCHDOG=1");
        if (r.shownStatus != lastStatus) {
            lastStatus = r.shownStatus;
            NotifyServiceManager("STATUS=" + OneLine(r.shownStatus));
        }
        metrics.Publish(update);
        printer.Print(r);
        for (const std::string& line : r.chipNews)
            std::fprintf(stderr, "%skestrone-monitor: %s\n", JournalPrefix(2, kJournalWarning),
                         line.c_str());
        if (r.saveProblem != lastSaveProblem) {
            if (!r.saveProblem.empty())
                std::fprintf(stderr, "%skestrone-monitor: %s\n", JournalPrefix(2, kJournalWarning),
                             r.saveProblem.c_str());
            else
                std::fprintf(stderr, "kestrone-monitor: the changes were saved\n");
            lastSaveProblem = r.saveProblem;
        }
        if (r.logFailed)
            std::fprintf(stderr, "%skestrone-monitor: the alert could not be written to %s\n",
                         JournalPrefix(2, kJournalError), doc.m_ErrorLog.GetPath().c_str());
        if (OutputLost()) break;
        if (options.ticks >= 0 && n + 1 >= options.ticks) break;
        if (StopSignalBefore(&next, stopSignals)) break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto status = ParseArguments(argc, argv, &options)) return *status;
    if (options.diagnose) {
        const Diagnosis diagnosis = DiagnoseThisComputer();
        std::fputs(diagnosis.Text().c_str(), stdout);
        return diagnosis.CanRun() && !OutputLost() ? 0 : 1;
    }

    // Blocked before any thread (the mail sender) starts, so every thread inherits the mask
    // and the signals wait for the tick loop.
    const sigset_t stopSignals = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string error;
    LockedMachine run;
    const bool opened = OpenLockedMachine(options.machine, &run, &error);
    // What the real machine's start-up did, also when another program holds the bus.
    for (const std::string& line : run.host.said)
        std::fprintf(stderr, "%skestrone-monitor: %s\n",
                     run.host.busMissing ? JournalPrefix(2, kJournalWarning) : "", line.c_str());
    if (!opened) {
        std::fprintf(stderr, "%skestrone-monitor: %s\n", JournalPrefix(2, kJournalError),
                     error.c_str());
        return 1;
    }
    StartupOptions startup;
    startup.checkHelpLibrary = false;
    startup.nameMissingSettings = true;
    CKestroneDoc doc(run.machine->GetPorts(), startup);
    // The exit port has ended the process already; where it returns, the start still failed.
    if (!doc.IsStarted()) return kStartupCheckStatus;

    RunTicks(doc, run.machine->clock.get(), options, stopSignals);
    NotifyServiceManager("STOPPING=1\nSTATUS=Saving the settings, fan to full duty");
    SetStoreWait(*run.machine, kStartStoreWaitMs);
    if (const std::string& lost = doc.Finalize(); !lost.empty()) {
        std::fprintf(stderr, "%skestrone-monitor: %s\n", JournalPrefix(2, kJournalError),
                     lost.c_str());
        return 1;
    }
    return 0;
}
