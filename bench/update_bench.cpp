// One periodic update (clocks, poll, readout texts, lamps, status; no alert) on the whole
// simulated machine with the card linked in-process. Counts heap allocations per update.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/kestrone_doc.h"
#include "app/periodic_update.h"
#include "support/program_machine.h"

// The counting allocator pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace kestrone;

void BM_UpdateTick(benchmark::State& state) {
    test::ProgramMachine m;
    CKestroneDoc doc;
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
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(update.Tick());
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs/update"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UpdateTick);

}  // namespace

BENCHMARK_MAIN();
