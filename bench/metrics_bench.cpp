// What metrics cost: composing the text after an update, and one scrape of the endpoint
// over loopback (the client's share counted too, so it is an upper bound).
#include <benchmark/benchmark.h>

#include "common/metrics_http.h"
#include "document/metrics_text.h"
#include "support/scrape.h"

using namespace kestrone;

namespace {

// The factory card: Temp1, Volt1, Volt2, the driven FAN1 and a measured FAN2.
void FactoryCard(CHardwareMonitor& m, MetricsExtras& x) {
    m.ChipResponding = true;
    m.Temp[0].Enable = m.Temp[0].EnableWarning = true;
    m.Temp[0].Value = 47;
    m.Temp[0].HiLimit = 60;
    m.Temp[0].LoLimit = 5;
    for (int i = 0; i < 2; ++i) {
        m.Volt[i].Enable = true;
        m.Volt[i].Value = 1.504 + i;
        m.Volt[i].HiLimit = 1.65 + i;
        m.Volt[i].LoLimit = 1.35 + i;
    }
    m.FAN[0].Enable = m.FAN[1].Enable = true;
    m.FAN[1].Value = 3214;
    x.coreMHz = 250;
    x.memoryMHz = 500;
    x.alerts = 12;
}

void BM_ComposeMetrics(benchmark::State& state) {
    CHardwareMonitor monitor(Ports{}, "");
    MetricsExtras extras;
    FactoryCard(monitor, extras);
    std::string text;
    for (auto _ : state) {
        ComposeMetrics(monitor, extras, &text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ComposeMetrics);

// One update's text published, then fetched by a client on a new connection: the server
// thread's and the client's CPU time together.
void BM_PublishAndScrape(benchmark::State& state) {
    CHardwareMonitor monitor(Ports{}, "");
    MetricsExtras extras;
    FactoryCard(monitor, extras);
    MetricsHttpServers servers;
    std::string error;
    auto endpoint = servers.Listen("127.0.0.1:0", &error);
    if (!endpoint) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string text;
    for (auto _ : state) {
        ComposeMetrics(monitor, extras, &text);
        endpoint->Publish(text);
        const test::HttpReply reply = test::HttpGet(endpoint->Port(), "/metrics");
        if (reply.status != 200) state.SkipWithError("scrape failed");
    }
}
BENCHMARK(BM_PublishAndScrape)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
