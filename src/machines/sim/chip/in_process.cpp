/*
 * Serves the simulated bus inside the calling process. The entry points are plain functions that
 * carry no object, so they reach the bus through one shared pointer, which the constructor sets.
 */
#include "sim/chip/in_process.h"

#include <cstring>

#include "ports/nvgpio.h"

namespace kestrone::simchip {

namespace {

SimI2CBus* g_bus = nullptr;

uint32_t Init(uint16_t argument) {
    return g_bus ? g_bus->Init(argument) : 0;
}
uint32_t Access(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t flags) {
    return g_bus ? g_bus->Access(handle, command, data, flags) : nvgpio::kNoPort;
}
uint32_t GPIOAccess(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t flags) {
    return g_bus ? g_bus->GPIOAccess(handle, command, data, flags) : nvgpio::kNoPort;
}

}  // namespace

InProcessLibrary::InProcessLibrary(const Scenario& scenario, IClock* clock)
    : chip_(scenario, clock), bus_(&chip_) {
    g_bus = &bus_;
}

InProcessLibrary::~InProcessLibrary() {
    // Clears the pointer only while it still names this object's bus, so a later instance keeps
    // its binding. With it null, Init answers 0 and the other two kNoPort instead of using a
    // destroyed bus.
    if (g_bus == &bus_) g_bus = nullptr;
}

void* InProcessLibrary::Symbol(const char* name) const {
    if (std::strcmp(name, nvgpio::kInitName) == 0)
        return reinterpret_cast<void*>(static_cast<nvgpio::I2CInitFn>(&Init));
    if (std::strcmp(name, nvgpio::kAccessName) == 0)
        return reinterpret_cast<void*>(static_cast<nvgpio::I2CAccess32Fn>(&Access));
    if (std::strcmp(name, nvgpio::kGPIOName) == 0)
        return reinterpret_cast<void*>(static_cast<nvgpio::GPIOAccess32Fn>(&GPIOAccess));
    return nullptr;
}

}  // namespace kestrone::simchip
