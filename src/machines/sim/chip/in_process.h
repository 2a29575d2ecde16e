#pragma once

#include <memory>

#include "ports/clock.h"
#include "sim/chip/sim_bus.h"
#include "sim/chip/sim_chip.h"

namespace kestrone::simchip {

// The simulated card bus library linked into the calling program: the same chip and bus
// as "libnvgpio.so" of the simulated machine, on a clock the caller chooses (a manual one
// in tests). While it lives, Symbol() hands out the three entry points bound to it, as a
// loaded library would; only one may live at a time.
class InProcessLibrary {
public:
    InProcessLibrary(const Scenario& scenario, IClock* clock);
    ~InProcessLibrary();
    InProcessLibrary(const InProcessLibrary&) = delete;
    InProcessLibrary& operator=(const InProcessLibrary&) = delete;

    // The entry point of that name, or nullptr.
    void* Symbol(const char* name) const;

    SimChip& chip() { return chip_; }
    SimI2CBus& bus() { return bus_; }

private:
    SimChip chip_;
    SimI2CBus bus_;
};

}  // namespace kestrone::simchip
