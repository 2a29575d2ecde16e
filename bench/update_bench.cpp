// One periodic update (clocks, poll, readout texts, lamps, status; no alert) on the whole
// simulated machine with the card linked in-process. Counts heap allocations per update.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "document/kestrone_doc.h"
#include "document/periodic_update.h"
#include "support/program_machine.h"

#include "alloc_counter.h"

namespace {

using namespace kestrone;

void BM_UpdateTick(benchmark::State& state) {
    test::ProgramMachine m;
    CKestroneDoc doc(m.ports());
    if (!doc.IsStarted()) {
        state.SkipWithError("the simulated program did not start");
        return;
    }
    doc.m_bErrorLog = 0;
    CPeriodicUpdate update(doc);
    update.Tick();  // settle the texts' capacities
    uint64_t allocations = 0;
    for (auto _ : state) {
        m.clock.Advance(1000);
        const uint64_t before = bench::Allocations();
        benchmark::DoNotOptimize(update.Tick());
        allocations += bench::Allocations() - before;
    }
    state.counters["allocs/update"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UpdateTick);

}  // namespace

BENCHMARK_MAIN();
