// Every file the two machines read at their start, with a pipe, a link to /dev/zero or a
// giant in its place: the start neither waits for ever nor grows without end, and it names
// the file it did not read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "../host/firststart/stand_ins.h"
#include "common/host_files.h"
#include "common/power_policy.h"
#include "host/first_start.h"
#include "machine.h"
#include "sim/chip/scenario.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

#if defined(__SANITIZE_ADDRESS__)
#define KESTRONE_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRONE_TEST_UNDER_ASAN 1
#endif
#endif

namespace kestrone::test {
namespace {

namespace fs = std::filesystem;

// The other program that holds the card's bus, as /proc shows it.
constexpr int kHolderPid = 4242;

// Both machines' folders and a stand-in computer under the real one, as a start finds them.
struct Places {
    TempProgramFolder program;  // sim/: the simulated machine
    StandInComputer computer;   // sysfs, /dev, the PCI bus and nvgpio.ini of the real one
    TempDir data;               // the real machine's store, identity and Windows folder
    std::string proc = computer.dir.path() + "/proc";
    std::string adminConfig = computer.dir.file("kestrone.conf");
    HostCardPlaces card;

    Places() {
        computer.AddAdapter(3, {});
        card = computer.Places();
        card.procRoot = proc;
        card.systemFolder = data.path() + "/windows/system32";
        // The card is driven by NVIDIA's driver, whose module file leaves the version to /proc.
        fs::create_directories(computer.dir.path() + "/sys/bus/pci/drivers/nvidia");
        fs::create_directory_symlink(computer.dir.path() + "/sys/bus/pci/drivers/nvidia",
                                     computer.cardFolder + "/driver");
        fs::create_directories(computer.dir.path() + "/sys/module/nvidia");
        WriteFileText(computer.dir.path() + "/sys/module/nvidia/version", "\n");
        fs::create_directories(proc + "/driver/nvidia");
        WriteFileText(proc + "/driver/nvidia/version",
                      "NVRM version: NVIDIA UNIX x86_64 Kernel Module  535.183.01  Sun May 12\n");
        fs::create_directories(proc + "/" + std::to_string(kHolderPid));
        WriteFileText(proc + "/" + std::to_string(kHolderPid) + "/comm", "sensors\n");
        WriteFileText(proc + "/" + std::to_string(kHolderPid) + "/status",
                      "Name:\tsensors\nUid:\t0\t0\t0\t0\n");
        WriteFileText(data.file("identity.ini"), "[OS]\nMajor=5\n");
        fs::create_directories(data.path() + "/windows/system32");
        WriteFileText(data.path() + "/windows/system32/nvcpl.dll", "MZ");
        WriteFileText(adminConfig, "[Power]\nPowerOff=allow\n");
        fs::create_directories(fs::path(computer.userConfig).parent_path());
        WriteFileText(computer.userConfig, "[Ports]\n");
        WriteLocks();
    }

    // The bus's lock as /proc/locks shows another program's hold on it.
    void WriteLocks() {
        struct stat st {};
        char line[128] = "";
        if (::stat(computer.Device(3).c_str(), &st) == 0)
            std::snprintf(line, sizeof line, "1: FLOCK  ADVISORY  WRITE %d %02x:%02x:%llu 0 EOF\n",
                          kHolderPid, major(st.st_dev), minor(st.st_dev),
                          static_cast<unsigned long long>(st.st_ino));
        WriteFileText(proc + "/locks", line);
    }
};

// The simulated machine's start: the machine opened, and the chip's scenario read as the
// machine's bus library reads it when the program loads it.
void SimStart(Places& p) {
    std::string error;
    if (!OpenSimMachine(p.program.sim(), &error)) std::fprintf(stderr, "%s\n", error.c_str());
    simchip::Scenario scenario;
    if (!simchip::LoadScenarioFile(p.program.sim() + "/chip-scenario.ini", &scenario, &error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

// The real machine's start: the machine opened, the installation's part (the card, its driver
// file, factory settings, the monitor bus and its lock, held by another program), and the
// administrator's word on the power-off.
void HostStart(Places& p) {
    ProgramLayout layout;
    layout.executable = p.program.path() + "/kestrone";
    layout.programFolder = p.program.path();
    layout.hostFolder = p.data.path();
    layout.systemConfigFile = p.adminConfig;
    std::string error;
    auto m = OpenHostMachine(layout, &error);
    if (m) {
        HostCardState state;
        PrepareHostCard(*m->store, p.data.file("registry.db"), p.card, &state, &error);
        for (const std::string& line : state.said) std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    AdminPowerOff(PlainFiles(), layout.systemConfigFile);
}

enum class Stand { kPipe, kZero, kGiant };
const char* const kStandNames[] = {"a FIFO", "a link to /dev/zero", "a 1 GiB file"};

// How the machine reads what is there.
enum class Read {
    kPlain,   // the files port's bounded read of a plain file (SQLite: after the same look)
    kKernel,  // a sysfs attribute or /proc file: its own read of a page at most, without
              // waiting, of a plain kernel file; a giant is read in part, as a page is
    kDevice,  // a device file: opened without waiting for a lock, never read as a file
};

struct Row {
    const char* machine;
    const char* what;
    std::function<std::string(Places&)> where;
    Read read;
};

// Runs `start` in a child with a watchdog and a ceiling on its memory; what it wrote on
// standard error, or why it failed.
struct Outcome {
    bool ended = false, clean = false;
    std::string said;
};

Outcome RunStart(const std::function<void()>& start, const std::string& errorFile) {
    Outcome out;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
#ifndef KESTRONE_TEST_UNDER_ASAN
        // Far above a start's needs, far below a giant read whole.
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        limit.rlim_cur = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (512u << 20);
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        start();
        std::fflush(nullptr);
        ::_exit(0);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            out.said = ReadFileText(errorFile);
            return out;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out.ended = true;
    out.clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.said = ReadFileText(errorFile);
    return out;
}

TEST(StartFiles, NoFileOfEitherMachineCanHoldTheStartOrSwellIt) {
    const Row rows[] = {
        {"sim", "machine.ini", [](Places& p) { return p.program.sim() + "/machine.ini"; },
         Read::kPlain},
        {"sim", "the store", [](Places& p) { return p.program.sim() + "/registry.db"; },
         Read::kPlain},
        {"sim", "the chip's scenario",
         [](Places& p) { return p.program.sim() + "/chip-scenario.ini"; }, Read::kPlain},
        {"host", "identity.ini", [](Places& p) { return p.data.file("identity.ini"); },
         Read::kPlain},
        {"host", "the store", [](Places& p) { return p.data.file("registry.db"); }, Read::kPlain},
        {"host", "the administrator's kestrone.conf", [](Places& p) { return p.adminConfig; },
         Read::kPlain},
        {"host", "the PCI bus (libpci's dump)", [](Places& p) { return p.card.pciDump; },
         Read::kPlain},
        {"host", "nvgpio.ini beside the bus library",
         [](Places& p) { return p.card.busConfigFiles.front(); }, Read::kPlain},
        {"host", "the user's nvgpio.ini", [](Places& p) { return p.card.userBusConfig; },
         Read::kPlain},
        {"host", "the driver's version file",
         [](Places& p) { return p.card.systemFolder + "/nvcpl.dll"; }, Read::kPlain},
        {"host", "the NVIDIA module's version",
         [](Places& p) { return p.card.sysfsRoot + "/module/nvidia/version"; }, Read::kKernel},
        {"host", "the driver's /proc version",
         [](Places& p) { return p.proc + "/driver/nvidia/version"; }, Read::kKernel},
        {"host", "an adapter's name",
         [](Places& p) { return p.computer.cardFolder + "/i2c-3/name"; }, Read::kKernel},
        {"host", "/proc/locks", [](Places& p) { return p.proc + "/locks"; }, Read::kKernel},
        {"host", "the bus holder's comm",
         [](Places& p) { return p.proc + "/" + std::to_string(kHolderPid) + "/comm"; },
         Read::kKernel},
        {"host", "the bus holder's status",
         [](Places& p) { return p.proc + "/" + std::to_string(kHolderPid) + "/status"; },
         Read::kKernel},
        {"host", "the adapter's device file", [](Places& p) { return p.computer.Device(3); },
         Read::kDevice},
    };
    for (const Row& row : rows) {
        for (const Stand stand : {Stand::kPipe, Stand::kZero, Stand::kGiant}) {
            Places p;
            const std::string path = row.where(p);
            const std::string label = std::string(row.machine) + ": " + row.what + " (" + path +
                                      ") as " + kStandNames[int(stand)];
            fs::remove(path);
            if (stand == Stand::kPipe) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << label;
            } else if (stand == Stand::kZero) {
                fs::create_symlink("/dev/zero", path);
            } else {
                WriteFileText(path, "");
                fs::resize_file(path, 1u << 30);  // sparse: no disk is spent
            }
            // Another program holds the card's bus, so the start asks /proc who.
            int holder = -1;
            if (fs::is_regular_file(p.computer.Device(3))) {
                holder = ::open(p.computer.Device(3).c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << label;
            }
            const bool sim = std::string(row.machine) == "sim";
            const Outcome out = RunStart([&] { sim ? SimStart(p) : HostStart(p); },
                                         p.computer.dir.file("said.txt"));
            if (holder >= 0) ::close(holder);

            EXPECT_TRUE(out.ended) << label << ": the start did not end within 20 s";
            EXPECT_TRUE(!out.ended || out.clean)
                << label << ": the start broke off (out of memory?): " << out.said;
            const bool named =
                row.read == Read::kPlain || (row.read == Read::kKernel && stand != Stand::kGiant);
            if (out.ended && named) {
                EXPECT_NE(out.said.find(path), std::string::npos)
                    << label << ": the start does not say which file it left:\n"
                    << out.said;
            }
        }
    }
}

}  // namespace
}  // namespace kestrone::test
