// The monitor's once-a-second work: one Poll on the simulated card linked in-process, one
// through the simulated card bus library loaded with dlopen, one on a bus library that
// answers at once (the monitor's own share), and one register transfer. Counts the heap
// allocations of each operation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "common/dl_library_loader.h"
#include "common/store/reg_text.h"
#include "common/store/sqlite_store.h"
#include "monitor/hardware_monitor.h"
#include "ports/nvgpio.h"
#include "sim/chip/in_process.h"
#include "sim/chip/scenario.h"

#include "alloc_counter.h"

using namespace kestrone;

namespace {

// These benchmarks time CHardwareMonitor::Poll and single register transfers over different bus
// libraries. Machine supplies the surroundings: a temporary store loaded with the factory
// settings, fakes for the other ports, and Monitor(), which returns an initialized monitor.
// BenchLoader sends one fixed path to a resolver function and other paths to dlopen, so a
// benchmark using that path must set the resolver before it calls Monitor(). PollLoop moves the
// clock by hand and counts allocations around each poll.
class BenchClock final : public IClock {
public:
    int64_t QueryPerformanceCounter() override { return ticks; }
    int64_t QueryPerformanceFrequency() override { return 1'000'000; }
    // Neither waits nor moves ticks, so a sleep inside a poll costs nothing and polls stay exactly
    // one simulated second apart.
    void Sleep(uint32_t) override {}
    LocalTime GetLocalTime() override { return {}; }
    int64_t ticks = 1'000'000'000;
};

class QuietMessages final : public IUserMessages {
protected:
    // Answers at once, so a warning raised during a poll cannot hold up the run.
    int Show(const std::string&, const std::string&, uint32_t) override { return IDOK; }
};

class CountingPower final : public IPower {
public:
    bool MessageBeep(uint32_t) override { return ++beeps, true; }
    bool EnableShutdownPrivilege() override { return true; }
    bool ExitWindowsEx(uint32_t, uint32_t) override { return true; }
    PowerOffAvailability CanPowerOff() override { return {}; }
    uint64_t beeps = 0;
};

class NullDebug final : public IDebugOutput {
public:
    void OutputDebugString(const char*) override {}
};

// Loads "in-process" libraries by their resolver, everything else with dlopen.
class BenchLoader final : public ILibraryLoader {
public:
    void* LoadLibrary(const std::string& path) override {
        // The loader's own address serves as the handle for the in-process library. GetProcAddress
        // and FreeLibrary recognize it by comparing with this, and it must never reach dl, which
        // did not open it.
        if (path == "/in-process/libnvgpio.so") return this;
        return dl.LoadLibrary(path);
    }
    void* GetProcAddress(void* library, const char* name) override {
        if (library == this) return resolve(name);
        return dl.GetProcAddress(library, name);
    }
    void FreeLibrary(void* library) override {
        if (library != this) dl.FreeLibrary(library);
    }
    // Has to be set before a symbol of the in-process library is looked up; GetProcAddress calls
    // it without a check.
    void* (*resolve)(const char*) = nullptr;
    DlLibraryLoader dl;
};

// A bus library that answers every call at once; every read gives 0x2F.
uint32_t NullInit(uint16_t) {
    return 1;
}
uint32_t NullAccess(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t) {
    if (command == nvgpio::kOpen) *handle = 1;
    if (command == nvgpio::kReceive) *data = 0x2F;  // 47 °C, or 0.376 V
    // Zero is returned for every command, and commands other than open and receive leave the
    // caller's data unchanged.
    return 0;
}
void* NullSymbol(const char* name) {
    std::string n = name;
    if (n == nvgpio::kInitName) return reinterpret_cast<void*>(&NullInit);
    // One function stands behind both names. The cast to void* drops its type, so its signature
    // must keep matching the one through which the bus code calls it.
    if (n == nvgpio::kAccessName || n == nvgpio::kGPIOName)
        return reinterpret_cast<void*>(&NullAccess);
    return nullptr;
}

// BenchLoader::resolve is a plain function pointer and can carry no object, so SimSymbol finds the
// simulator through this global. It must be set before a monitor is created on the in-process
// path, and it allows one simulator at a time.
simchip::InProcessLibrary* g_sim = nullptr;
void* SimSymbol(const char* name) {
    return g_sim->Symbol(name);
}

struct Machine {
    std::string dir;
    std::unique_ptr<SqliteStore> store;
    BenchClock clock;
    QuietMessages messages;
    CountingPower power;
    NullDebug debug;
    BenchLoader loader;

    Machine() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestrone-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        std::string error;
        store = SqliteStore::Open(dir + "/registry.db", SqliteStore::Mode::CreateIfMissing, &error);
        std::ifstream f(KESTRONE_MONITOR_FACTORY_REG);
        std::stringstream text;
        text << f.rdbuf();
        std::vector<RegOp> ops;
        RegTextError err;
        // Operations are applied only if the whole text parsed. A failure aborts, since timings
        // from a partly configured store would mean nothing.
        if (!ParseRegText(text.str(), &ops, &err) || !ApplyRegOps(*store, ops, &error))
            std::abort();
    }
    ~Machine() {
        // Members are destroyed only after this body has run, so the store is closed explicitly
        // before its folder is deleted.
        store.reset();
        std::filesystem::remove_all(dir);
    }
    // The result holds bare pointers into this Machine, which must therefore outlive any monitor
    // made from it. The benchmarks declare the machine first for that reason.
    Ports ports() {
        Ports p;
        p.store = store.get();
        p.clock = &clock;
        p.messages = &messages;
        p.power = &power;
        p.debug = &debug;
        p.libraries = &loader;
        return p;
    }
    std::unique_ptr<CHardwareMonitor> Monitor(const std::string& library) {
        auto m = std::make_unique<CHardwareMonitor>(ports(), library);
        const std::string path =
            std::string("Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID + "\\save";
        // Initialize reports success as 0. The bus is checked as well, so that polls without a
        // loaded library are never timed.
        if (m->Initialize(HKEY_LOCAL_MACHINE, path) != 0 || !m->m_Bus.IsLoaded()) std::abort();
        return m;
    }
};

simchip::Scenario QuietScenario() {
    simchip::Scenario s;
    std::string error;
    if (!simchip::LoadScenarioFile(KESTRONE_SIM_SCENARIO, &s, &error)) std::abort();
    // Drops the faults scripted in the scenario file, so that they do not disturb some of the
    // iterations.
    s.faults.clear();
    return s;
}

void PollLoop(benchmark::State& state, CHardwareMonitor& m, BenchClock& clock) {
    uint64_t allocations = 0;
    for (auto _ : state) {
        // One second at BenchClock's 1,000,000 ticks per second.
        clock.ticks += 1'000'000;  // a second between polls
        // Read again for every iteration, so that only allocations made during Poll are added up.
        const uint64_t before = bench::Allocations();
        benchmark::DoNotOptimize(m.Poll());
        allocations += bench::Allocations() - before;
    }
    state.counters["allocs/poll"] =
        benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}

void BM_PollInProcessSimulator(benchmark::State& state) {
    Machine machine;
    // The simulator shares the monitor's clock, so both see the same second pass. It is declared
    // before the monitor and so outlives it.
    simchip::InProcessLibrary sim(QuietScenario(), &machine.clock);
    g_sim = &sim;
    machine.loader.resolve = &SimSymbol;
    auto m = machine.Monitor("/in-process/libnvgpio.so");
    PollLoop(state, *m, machine.clock);
    g_sim = nullptr;
}
BENCHMARK(BM_PollInProcessSimulator);

void BM_PollDlopenedSimLibrary(benchmark::State& state) {
    Machine machine;
    // This path differs from the in-process one, so BenchLoader passes it to dlopen and no
    // resolver is needed.
    auto m = machine.Monitor(std::string(KESTRONE_PROGRAM_DIR) + "/" + nvgpio::kLibraryFile);
    PollLoop(state, *m, machine.clock);
}
BENCHMARK(BM_PollDlopenedSimLibrary);

void BM_PollOnAnInstantBus(benchmark::State& state) {
    Machine machine;
    // NullSymbol keeps no state, so unlike the simulator runs this one leaves g_sim alone.
    machine.loader.resolve = &NullSymbol;
    auto m = machine.Monitor("/in-process/libnvgpio.so");
    PollLoop(state, *m, machine.clock);
}
BENCHMARK(BM_PollOnAnInstantBus);

void BM_RegisterReadInProcessSimulator(benchmark::State& state) {
    Machine machine;
    simchip::InProcessLibrary sim(QuietScenario(), &machine.clock);
    g_sim = &sim;
    machine.loader.resolve = &SimSymbol;
    auto m = machine.Monitor("/in-process/libnvgpio.so");
    uint8_t reg = 0x27, value = 0;
    for (auto _ : state) {
        // Sends one byte, the register number, and reads one byte back into value.
        benchmark::DoNotOptimize(m->m_Bus.ReadBytes(0x5C, 1, &reg, 1, &value));
        benchmark::DoNotOptimize(value);
    }
    g_sim = nullptr;
}
BENCHMARK(BM_RegisterReadInProcessSimulator);

void BM_RegisterWriteDlopenedSimLibrary(benchmark::State& state) {
    Machine machine;
    auto m = machine.Monitor(std::string(KESTRONE_PROGRAM_DIR) + "/" + nvgpio::kLibraryFile);
    uint8_t reg = 0x81, value = 0xB0;
    // Every iteration writes the same byte to the same register, so the iterations repeat
    // identical work.
    for (auto _ : state) benchmark::DoNotOptimize(m->m_Bus.WriteBytes(0x5C, 1, &reg, 1, &value));
}
BENCHMARK(BM_RegisterWriteDlopenedSimLibrary);

}  // namespace

BENCHMARK_MAIN();
