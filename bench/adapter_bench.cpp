// The adapter's start-up work: building the mode tables from the driver's mode list, and
// detecting the card on the simulated machine (its driver's waits on a clock that does not
// wait).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adapter/display_modes.h"
#include "adapter/vga_adapter.h"
#include "config/profile_file.h"
#include "machine.h"

using namespace kestrone;

namespace {

// Two start-up costs are timed here: building CDisplayModes from a made-up mode list, and
// constructing CVgaAdapter against a simulated machine. The first benchmark fills in just the
// display and OS identity of its Ports with local fakes, which have to outlive the tables built
// from them. The second copies the simulator's folder to a temporary directory, opens the machine
// there, passes in InstantClock and then takes the machine's own Ports.
class ListDisplay final : public IDisplay {
public:
    explicit ListDisplay(int count) {
        // Areas, depths and rates as a driver lists them: 1000 modes in all.
        const uint32_t rates[] = {60, 70, 72, 75, 85};
        const uint32_t depths[] = {8, 16, 32, 24};
        // The rate changes with every entry, the depth every 5 and the area every 20. Entry 27 is
        // therefore 672x504 at 16 bits and 72 Hz: 27/20 = 1 area step, (27/5)%4 = 1, 27%5 = 2.
        // With 1000 entries there are 50 areas, the last 2208x1656.
        for (int i = 0; static_cast<int>(modes_.size()) < count; ++i) {
            DisplayModeRecord m;
            m.dmPelsWidth = 640 + 32 * static_cast<uint32_t>(i / 20);
            m.dmPelsHeight = 480 + 24 * static_cast<uint32_t>(i / 20);
            m.dmBitsPerPel = depths[(i / 5) % 4];
            m.dmDisplayFrequency = rates[i % 5];
            modes_.push_back(m);
        }
    }
    bool EnumDisplaySettings(uint32_t index, DisplayModeRecord* mode) override {
        // The false return past the last entry is what ends an enumeration; *mode is then left
        // untouched.
        if (index >= modes_.size()) return false;
        *mode = modes_[index];
        return true;
    }
    ScreenCaps GetScreenCaps() override { return {1024, 768, 32, 75}; }
    long ChangeDisplaySettings(const DisplayModeRecord&, uint32_t) override { return 0; }

private:
    std::vector<DisplayModeRecord> modes_;
};

class NtIdentity final : public IOSIdentity {
public:
    bool GetVersionEx(OSVERSIONINFOA* info) override {
        std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
        info->dwMajorVersion = 5, info->dwMinorVersion = 1, info->dwBuildNumber = 2600;
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        return true;
    }
    // Packs the same version as GetVersionEx: low byte 5, next byte 1, high word 0x0A28 = 2600,
    // top bit clear for NT. Change the two together.
    uint32_t GetVersion() override { return 0x0A280105; }
    uint16_t GetUserDefaultLangID() override { return 0x0409; }
    std::string GetWindowsDirectory() override { return "/nonexistent"; }
    std::string GetModuleFileName() override { return "/nonexistent/kestrone"; }
    std::string GetComputerName() override { return "BENCH"; }
    uint32_t GetLastError() override { return 0; }
    void SetLastError(uint32_t) override {}
};

// Time that passes only by sleeping, at once.
class InstantClock final : public IClock {
public:
    int64_t QueryPerformanceCounter() override { return now_; }
    // 1000 ticks a second makes one tick a millisecond, so Sleep can add its argument to now_
    // unscaled.
    int64_t QueryPerformanceFrequency() override { return 1000; }
    void Sleep(uint32_t ms) override { now_ += ms; }
    LocalTime GetLocalTime() override { return {}; }

private:
    int64_t now_ = 0;
};

void BM_BuildModeTables(benchmark::State& state) {
    ListDisplay display(static_cast<int>(state.range(0)));
    NtIdentity os;
    Ports ports;
    ports.display = &display;
    ports.os = &os;
    // Built once, outside the loop, so that the timing covers the mode tables alone.
    const CPlatformInfo platform(os);
    for (auto _ : state) {
        CDisplayModes modes(ports, platform, "D7A0");
        benchmark::DoNotOptimize(modes.ResolutionCount());
    }
}
BENCHMARK(BM_BuildModeTables)->Arg(1000);

void BM_DetectOnSimulatedMachine(benchmark::State& state) {
    namespace fs = std::filesystem;
    // mkdtemp overwrites the X's in place, so the template has to be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "kestrone-bench-XXXXXX").string();
    const std::string dir = ::mkdtemp(tmpl.data());
    fs::copy(std::string(KESTRONE_PROGRAM_DIR) + "/sim", dir + "/sim", fs::copy_options::recursive);
    {
        std::string error;
        // Declared before the machine so that it is destroyed after it. The enclosing block ends
        // both before the directory is removed.
        InstantClock clock;
        auto machine = OpenSimMachine(dir + "/sim", &error);
        if (!machine) {
            // No early return here: control falls through to remove_all, so the copied folder is
            // deleted on this path too.
            state.SkipWithError(error.c_str());
        } else {
            AddSimDriverPorts(*machine, dir + "/sim/machine.ini", &clock);
            const Ports ports = machine->GetPorts();
            const std::string maker =
                CProfileFile(dir + "/sim/machine.ini", ports.files).ReadString("Card", "MakerId");
            for (auto _ : state) {
                CVgaAdapter adapter(false, ports, maker);
                if (!adapter.IsDetected()) state.SkipWithError("card not detected");
                benchmark::DoNotOptimize(adapter.IsDetected());
            }
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_DetectOnSimulatedMachine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
