// kestrone-monitor as a user runs it, from a copy of the program folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/host_files.h"
#include "common/store/sqlite_store.h"
#include "config/profile_file.h"
#include "support/scrape.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

namespace fs = std::filesystem;

// A copy of the built program folder with the simulated machine.
class ProgramCopy {
public:
    ProgramCopy() {
        const std::string built = KESTRONE_TEST_PROGRAM_DIR;
        for (const char* f : {"kestrone-monitor", "libnvgpio.so", "Root.ini", "Torvel.ini"})
            fs::copy(built + "/" + f, dir.file(f));
        fs::copy(built + "/sim", dir.file("sim"), fs::copy_options::recursive);
        // No test here is about how long the driver's component takes to start, nor about the
        // program's waits for it.
        CProfileFile description(dir.file("sim/machine.ini"), &PlainFiles());
        EXPECT_TRUE(description.WriteString("Driver", "DelayMs", "0"));
        EXPECT_TRUE(description.WriteString("Clock", "Waits", "jump"));
    }
    static std::string Settings() {
        return std::string("Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID + "\\save";
    }
    std::unique_ptr<SqliteStore> Store() {
        std::string error;
        auto store =
            SqliteStore::Open(dir.file("sim/registry.db"), SqliteStore::Mode::OpenExisting, &error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    // Removes a value that the exit steps write again when they save the settings.
    void RemoveSavedValue() {
        ASSERT_TRUE(Store()->DeleteValue(HKEY_LOCAL_MACHINE, Settings() + "\\Temp1", "LoLimit"));
    }
    bool SettingsSaved() {
        return Store()->GetValue(HKEY_LOCAL_MACHINE, Settings() + "\\Temp1", "LoLimit").has_value();
    }

    test::TempDir dir;
};

// In a run's environment: the device and inode of the run's own standard output.
constexpr const char* kOwnOutput = "<own output>";

// One run of the program: its standard output through a pipe, standard error into a file.
class MonitorRun {
public:
    MonitorRun(const ProgramCopy& copy, std::vector<std::string> args,
               std::vector<std::pair<std::string, std::string>> env = {})
        : err_(copy.dir.file("stderr.txt")) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(e, 2);
            ::close(e);
            // The test's own signal handling is not the program's.
            ::signal(SIGPIPE, SIG_DFL);
            // Beeps go to a sound server that is not there unless a test names its own:
            // a test run is never heard.
            const std::string noServer = "unix:" + copy.dir.file("no-sound-server");
            ::setenv("PULSE_SERVER", noServer.c_str(), 1);
            ::unsetenv("CANBERRA_DRIVER");
            for (const auto& [name, value] : env) {
                std::string v = value;
                if (v == kOwnOutput) {  // as systemd names the stream it connected
                    struct stat st {};
                    ::fstat(1, &st);
                    v = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
                }
                ::setenv(name.c_str(), v.c_str(), 1);
            }
            const std::string program = copy.dir.file("kestrone-monitor");
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~MonitorRun() {
        if (out_ >= 0) ::close(out_);
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The next line of standard output (empty at its end or after 20 s).
    std::string Line() {
        std::string line;
        char c;
        pollfd p{out_, POLLIN, 0};
        while (::poll(&p, 1, 20000) == 1 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void CloseOutput() {
        ::close(out_);
        out_ = -1;
    }
    void Signal(int sig) { ::kill(pid_, sig); }
    // Waits at most 20 s for the end; the wait status.
    int Wait() {
        int status = 0;
        for (int i = 0; i < 2000; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                done_ = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    std::string Errors() const { return test::ReadFileText(err_); }

private:
    std::string err_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool done_ = false;
};

TEST(MonitorProcess, SigtermSavesTheSettingsAndEndsCleanly) {
    ProgramCopy copy;
    copy.RemoveSavedValue();
    MonitorRun run(copy, {});
    const std::string first = run.Line();
    run.Signal(SIGTERM);
    const int status = run.Wait();
    EXPECT_NE(first.find("Video Card Normal"), std::string::npos) << first;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of stopping cleanly";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(copy.SettingsSaved()) << "settings were not saved";
}

// Closing the terminal, a dropped SSH session, a quit key, a pipe whose reader
// has gone: every ending that can be caught runs the exit steps.
TEST(MonitorProcess, EveryCatchableEndingRunsTheExitSteps) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM}) {
        ProgramCopy copy;
        copy.RemoveSavedValue();
        MonitorRun run(copy, {});
        ASSERT_FALSE(run.Line().empty());
        run.Signal(sig);
        const int status = run.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(sig) << ": ended by the signal";
        EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(sig);
        EXPECT_TRUE(copy.SettingsSaved()) << strsignal(sig) << ": settings were not saved";
    }
}

TEST(MonitorProcess, AReaderThatGoesAwayEndsTheMonitorThroughItsExitSteps) {
    ProgramCopy copy;
    copy.RemoveSavedValue();
    MonitorRun run(copy, {});  // as in: kestrone-monitor | head -1
    ASSERT_FALSE(run.Line().empty());
    run.CloseOutput();
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by SIGPIPE";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(copy.SettingsSaved()) << "settings were not saved";
}

// A store another program keeps locked from before the start to the end: the card is
// watched with the stored settings, read-only, and the exit says what it could not save.
TEST(MonitorProcess, AHeldStoreIsWatchedReadOnlyAndTheExitSaysWhatIsLost) {
    ProgramCopy copy;
    copy.RemoveSavedValue();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(copy.dir.file("sim/registry.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    MonitorRun run(copy, {});
    const std::string first = run.Line();  // after the start's wait for the store
    run.Signal(SIGTERM);
    const int status = run.Wait();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_NE(first.find("core"), std::string::npos) << first;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = run.Errors();
    EXPECT_NE(errors.find("locked by another program (waited 5000 ms); the card is watched with "
                          "the stored settings, which are read-only"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("kestrone-monitor: at exit, the sensor settings could not be saved"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(copy.SettingsSaved());
}

// The headless monitor says why it stops or what it could not do, one line each.
TEST(MonitorProcess, BadArgumentsAreRefused) {
    for (const char* arg : {"--ticks=abc", "--ticks=", "--ticks=-3", "--ticks=5x", "--frob",
                            "--metrics=localhost:9775", "--metrics=127.0.0.1:65536"}) {
        ProgramCopy copy;
        MonitorRun run(copy, {arg});
        const int status = run.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << arg;
        EXPECT_EQ(WEXITSTATUS(status), 2) << arg;
        EXPECT_NE(run.Errors().find("usage: kestrone-monitor"), std::string::npos) << arg;
        EXPECT_TRUE(run.Line().empty()) << arg << ": it ran";
    }
}

TEST(MonitorProcess, AMissingSettingsKeyIsNamed) {
    ProgramCopy copy;
    ASSERT_TRUE(copy.Store()->DeleteKey(HKEY_LOCAL_MACHINE, ProgramCopy::Settings()));
    MonitorRun run(copy, {"--ticks=1"});
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    const std::string errors = run.Errors();
    EXPECT_NE(errors.find(ProgramCopy::Settings()), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// Seconds since midnight of a tick line's "HH:MM:SS" stamp; -1 without one.
int StampSeconds(const std::string& line) {
    int h = 0, m = 0, s = 0;
    if (std::sscanf(line.c_str(), "%2d:%2d:%2d  core", &h, &m, &s) != 3) return -1;
    return (h * 60 + m) * 60 + s;
}

// A server, or a service unit, has no sound service: the alarm's beeps are dropped after
// one line, and the ticks keep their pace by the monitor's own clock.
TEST(MonitorProcess, WithoutASoundServiceTheBeepIsSaidOnceAndTheTicksKeepTheirPace) {
    ProgramCopy copy;
    const uint32_t low = 10;  // below any reading: every tick beeps
    ASSERT_TRUE(copy.Store()->SetValue(HKEY_LOCAL_MACHINE, ProgramCopy::Settings() + "\\Temp1",
                                       "HiLimit", REG_DWORD, reinterpret_cast<const uint8_t*>(&low),
                                       4));
    const int ticks = 6;
    MonitorRun run(copy, {"--ticks=" + std::to_string(ticks)});
    std::vector<int> stamps;
    for (std::string line = run.Line(); !line.empty(); line = run.Line())
        if (line.find("Temperature abnormal!") != std::string::npos && StampSeconds(line) >= 0)
            stamps.push_back(StampSeconds(line));
    EXPECT_EQ(run.Wait(), 0);
    ASSERT_EQ(stamps.size(), static_cast<size_t>(ticks)) << run.Errors();
    const int span = (stamps.back() - stamps.front() + 86400) % 86400;
    EXPECT_LE(span, ticks) << "the beeps held the ticks up: " << ticks << " ticks took " << span
                           << " s";
    const std::string errors = run.Errors();
    size_t said = 0;
    for (size_t at = errors.find("no sound service"); at != std::string::npos;
         at = errors.find("no sound service", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << errors;
}

TEST(MonitorProcess, AnAlertThatCannotBeLoggedIsSaid) {
    ProgramCopy copy;
    // The card's limit below any reading: the first update raises an alert.
    const uint32_t low = 10;
    ASSERT_TRUE(copy.Store()->SetValue(HKEY_LOCAL_MACHINE, ProgramCopy::Settings() + "\\Temp1",
                                       "HiLimit", REG_DWORD, reinterpret_cast<const uint8_t*>(&low),
                                       4));
    fs::create_directory(copy.dir.file("Error.log"));  // a folder where the log goes
    MonitorRun run(copy, {"--ticks=1"});
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(run.Line().find("Temperature abnormal!"), std::string::npos);
    const std::string errors = run.Errors();
    EXPECT_NE(errors.find("Error.log"), std::string::npos) << errors;
}

// An interrupted copy of the card bus library takes the "invalid hInst" path.
TEST(MonitorProcess, ATruncatedBusLibraryIsRefused) {
    ProgramCopy copy;
    const std::string whole = test::ReadFileText(copy.dir.file("libnvgpio.so"));
    test::WriteFileText(copy.dir.file("libnvgpio.so"), whole.substr(0, 4096));  // cut short
    MonitorRun run(copy, {"--ticks=1"});
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "crashed";
    const std::string errors = run.Errors();
    EXPECT_NE(errors.find("invalid hInst"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Nvidia Device Initial Fail"), std::string::npos) << errors;
}

TEST(MonitorProcess, ASecondProgramOnTheSameMachineRefusesToWatchIt) {
    ProgramCopy copy;
    MonitorRun first(copy, {});
    ASSERT_FALSE(first.Line().empty());  // running, and holding the machine
    MonitorRun second(copy, {"--ticks=1"});
    const int status = second.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(second.Line().empty()) << "the second program ran";
    EXPECT_NE(second.Errors().find("already watching this machine"), std::string::npos)
        << second.Errors();
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
}

// The service manager's side of sd_notify: a datagram socket of our own as NOTIFY_SOCKET.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    }
    ~NotifySocket() { ::close(fd_); }
    // The next message (empty after 20 s without one).
    std::string Next() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) return {};
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    // Messages until one holds `what`; false when none does within 20 s.
    bool WaitFor(const std::string& what, std::vector<std::string>* seen) {
        for (std::string m = Next(); !m.empty(); m = Next()) {
            seen->push_back(m);
            if (m.find(what) != std::string::npos) return true;
        }
        return false;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

std::string Joined(const std::vector<std::string>& messages) {
    std::string all;
    for (const auto& m : messages) all += "[" + m + "] ";
    return all;
}

// As a Type=notify service: ready after the start-up checks, a watchdog ping from the
// update loop, and on SIGTERM "stopping" before the exit steps.
TEST(MonitorProcess, TellsTheServiceManagerReadinessWatchdogAndStop) {
    ProgramCopy copy;
    copy.RemoveSavedValue();
    NotifySocket notify(copy.dir.file("notify"));
    MonitorRun run(copy, {}, {{"NOTIFY_SOCKET", notify.path()}, {"WATCHDOG_USEC", "30000000"}});
    std::vector<std::string> seen;
    ASSERT_TRUE(notify.WaitFor("READY=1", &seen)) << Joined(seen);
    ASSERT_TRUE(notify.WaitFor("WATCHDOG=1", &seen)) << Joined(seen);
    run.Signal(SIGTERM);
    EXPECT_TRUE(notify.WaitFor("STOPPING=1", &seen)) << Joined(seen);
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(copy.SettingsSaved());
}

// Without a watchdog asked for, no pings; without a manager, no messages at all.
TEST(MonitorProcess, NoWatchdogPingsUnlessAskedFor) {
    ProgramCopy copy;
    NotifySocket notify(copy.dir.file("notify"));
    MonitorRun run(copy, {"--ticks=2"}, {{"NOTIFY_SOCKET", notify.path()}});
    std::vector<std::string> seen;
    EXPECT_TRUE(notify.WaitFor("STOPPING=1", &seen)) << Joined(seen);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(Joined(seen).find("WATCHDOG"), std::string::npos) << Joined(seen);
}

// Under the journal (JOURNAL_STREAM names the output) the journal stamps the time; every
// line carries its priority: updates debug, alerts warning.
TEST(MonitorProcess, JournalLinesHavePrioritiesAndNoTime) {
    ProgramCopy copy;
    const uint32_t low = 10;  // below any reading: the first update raises an alert
    ASSERT_TRUE(copy.Store()->SetValue(HKEY_LOCAL_MACHINE, ProgramCopy::Settings() + "\\Temp1",
                                       "HiLimit", REG_DWORD, reinterpret_cast<const uint8_t*>(&low),
                                       4));
    struct Case {
        const char* stream;
        const char* tick;
        const char* alert;
    };
    const Case cases[] = {
        {kOwnOutput, "<7>core ", "<4>ALERT "},
        {"1:1", "", "ALERT "},  // another stream: a terminal's output keeps its time
    };
    for (const Case& c : cases) {
        MonitorRun run(copy, {"--ticks=1"}, {{"JOURNAL_STREAM", c.stream}});
        const std::string tick = run.Line(), alert = run.Line();
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_EQ(tick.rfind(c.tick, 0), 0u) << tick;
        EXPECT_EQ(tick.find(':') == 2, *c.tick == 0) << "time stamp: " << tick;
        EXPECT_EQ(alert.rfind(c.alert, 0), 0u) << alert;
    }
}

// The port the monitor said it serves metrics on (0 when it did not say so within 20 s).
int MetricsPort(const MonitorRun& run) {
    const std::string said = "metrics on port ";
    for (int i = 0; i < 200; ++i) {
        const std::string errors = run.Errors();
        if (const size_t at = errors.find(said); at != std::string::npos)
            return std::atoi(errors.c_str() + at + said.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

TEST(MonitorProcess, MetricsOptionsServeAndWriteForOneRun) {
    ProgramCopy copy;
    const std::string textfile = copy.dir.file("kestrone.prom");
    MonitorRun run(copy, {"--metrics=127.0.0.1:0", "--metrics-textfile=" + textfile});
    ASSERT_FALSE(run.Line().empty());
    const int port = MetricsPort(run);
    ASSERT_GT(port, 0) << run.Errors();
    const test::HttpReply reply = test::HttpGet(port, "/metrics");
    ASSERT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("kestrone_temperature_celsius{item=\"Temp1\"} "), std::string::npos)
        << reply.body;
    std::string report;
    EXPECT_EQ(test::PromtoolCheck(reply.body, &report), 0) << report;
    EXPECT_EQ(test::HttpGet(port, "/").status, 404);
    EXPECT_NE(test::ReadFileText(textfile).find("kestrone_chip_responding 1\n"), std::string::npos);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 0);
    // The options changed nothing that is kept.
    EXPECT_FALSE(
        copy.Store()->GetValue(HKEY_LOCAL_MACHINE, ProgramCopy::Settings(), "MetricsAddress"));
}

// A process started with its output in a file, ended (TERM, then KILL) with the test.
class Background {
public:
    Background(const std::vector<std::string>& args, const std::string& log) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Background() {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// A real Prometheus on loopback scrapes the monitor on the simulated machine every second;
// its query answers with a temperature the monitor showed.
TEST(MonitorProcess, PrometheusScrapesTheSimulatedTemperature) {
    ASSERT_TRUE(fs::exists("/usr/bin/prometheus")) << "scripts/deps.sh installs prometheus";
    ProgramCopy copy;
    MonitorRun run(copy, {"--metrics=127.0.0.1:0"});
    ASSERT_FALSE(run.Line().empty());
    const int target = MetricsPort(run);
    ASSERT_GT(target, 0) << run.Errors();

    const std::string config = copy.dir.file("prometheus.yml");
    std::ofstream(config) << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                             "scrape_configs:\n  - job_name: kestrone\n    static_configs:\n"
                             "      - targets: ['127.0.0.1:"
                          << target << "']\n";
    const int port = test::FreeLoopbackPort();
    Background prometheus({"/usr/bin/prometheus", "--config.file=" + config,
                           "--storage.tsdb.path=" + copy.dir.file("tsdb"),
                           "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                          copy.dir.file("prometheus.log"));

    // The sample's value in the answer: "value":[<time>,"<value>"].
    auto valueOf = [](const std::string& answer) {
        const size_t at = answer.find("\"value\":[");
        const size_t open = at == std::string::npos ? at : answer.find(",\"", at);
        const size_t close = open == std::string::npos ? open : answer.find('"', open + 2);
        return close == std::string::npos ? std::string()
                                          : answer.substr(open + 2, close - open - 2);
    };
    std::string answer, temperature;
    for (int i = 0; i < 100 && temperature.empty(); ++i) {
        answer = test::HttpGet(port, "/api/v1/query?query=kestrone_temperature_celsius").body;
        temperature = valueOf(answer);
        if (temperature.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_FALSE(temperature.empty()) << answer << "\n"
                                      << test::ReadFileText(copy.dir.file("prometheus.log"));
    EXPECT_NE(answer.find("\"item\":\"Temp1\""), std::string::npos) << answer;
    // The monitor printed that reading on one of its lines (they wait in the pipe).
    bool shown = false;
    for (int i = 0; i < 60 && !shown; ++i) {
        const std::string line = run.Line();
        if (line.empty()) break;
        shown = line.find("temp " + temperature + "\xC2\xB0") != std::string::npos ||
                line.find("temp " + temperature + " C") != std::string::npos;
    }
    EXPECT_TRUE(shown) << "Prometheus has " << temperature;
}

}  // namespace
}  // namespace kestrone
