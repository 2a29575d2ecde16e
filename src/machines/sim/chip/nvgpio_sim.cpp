// "libnvgpio.so" of the simulated machine: the card's I2C bus with the simulated monitor
// chip on it. The chip starts from "sim/chip-scenario.ini" beside the library (built-in
// values when that file is missing or faulty) and runs on the machine's steady clock.

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "ports/nvgpio.h"
#include "sim/chip/sim_bus.h"
#include "sim/chip/sim_chip.h"

namespace {

using namespace kestrone;

class SteadyClock final : public IClock {
public:
    int64_t QueryPerformanceCounter() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t QueryPerformanceFrequency() override { return 1'000'000; }
    void Sleep(uint32_t) override {}
    LocalTime GetLocalTime() override { return {}; }
};

struct Card {
    simchip::Scenario scenario;
    SteadyClock clock;
    std::unique_ptr<simchip::SimChip> chip;
    std::unique_ptr<simchip::SimI2CBus> bus;
};

std::string LibraryFolder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

Card* TheCard() {
    // Built at the first call, gone when the library is unloaded.
    static Card card = [] {
        Card c;
        simchip::Scenario scenario;
        std::string error;
        const std::string file = LibraryFolder() + "/sim/chip-scenario.ini";
        if (!simchip::LoadScenarioFile(file, &scenario, &error)) {
            std::fprintf(stderr, "libnvgpio (simulated): %s; using built-in values\n",
                         error.c_str());
            scenario = simchip::Scenario{};
        }
        c.scenario = scenario;
        return c;
    }();
    if (!card.chip) {
        card.chip = std::make_unique<simchip::SimChip>(card.scenario, &card.clock);
        card.bus = std::make_unique<simchip::SimI2CBus>(card.chip.get());
    }
    return &card;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t nvuI2CInit(uint16_t argument) {
    return TheCard()->bus->Init(argument);
}

__attribute__((visibility("default"))) uint32_t nvuI2CAccess32(uint32_t* handle, uint32_t command,
                                                               uint32_t* data, uint32_t flags) {
    return TheCard()->bus->Access(handle, command, data, flags);
}

__attribute__((visibility("default"))) uint32_t nvuGPIOAccess32(uint32_t* handle, uint32_t command,
                                                                uint32_t* data, uint32_t flags) {
    return TheCard()->bus->GPIOAccess(handle, command, data, flags);
}

}  // extern "C"
