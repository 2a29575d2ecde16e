// What metrics cost: composing the text after an update, and one scrape of the endpoint
// over loopback (the client's share counted too, so it is an upper bound).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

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

// CPU time in nanoseconds of every thread of this process but the calling one: the
// endpoint's (the kernel's run-time accounting, which has nanosecond resolution).
uint64_t OtherThreadsCpuNs() {
    uint64_t total = 0;
    const std::string self = std::to_string(::gettid());
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return 0;
    while (const dirent* e = ::readdir(tasks)) {
        if (e->d_name[0] == '.' || self == e->d_name) continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/schedstat");
        uint64_t ns = 0;
        if (in >> ns) total += ns;
    }
    ::closedir(tasks);
    return total;
}

// A scraper at 50 scrapes a second, as the comparison with other exporters runs it: each
// iteration publishes an update's text and scrapes it, then sleeps out the rest of its 20 ms.
// The process's CPU time per scrape (server thread and client together; the sleep costs
// none), and in "server_us" the endpoint's threads alone. Argument 1: one connection kept open for
// every scrape, as Prometheus keeps it, and the same figures at every update (the endpoint
// answers with the response it built for that text); 2: kept open, a fan's reading changed
// before every scrape, so each scrape gets a new text and a new response (the worst case);
// 0: a new connection each time, the same figures.
void BM_ScrapeAt50PerSecond(benchmark::State& state) {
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
    const bool keepOpen = state.range(0) != 0;
    const bool newFigures = state.range(0) == 2;
    std::unique_ptr<test::HttpConnection> connection;
    if (keepOpen) connection = std::make_unique<test::HttpConnection>(endpoint->Port());
    std::string text;
    auto next = std::chrono::steady_clock::now();
    const uint64_t serverBefore = OtherThreadsCpuNs();
    int rpm = 0;
    for (auto _ : state) {
        if (newFigures) monitor.FAN[1].Value = 3000 + (++rpm % 500);
        ComposeMetrics(monitor, extras, &text);
        endpoint->Publish(text);
        const test::HttpReply reply =
            keepOpen ? connection->Get("/metrics") : test::HttpGet(endpoint->Port(), "/metrics");
        if (reply.status != 200) state.SkipWithError("scrape failed");
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
    }
    state.counters["server_us"] = static_cast<double>(OtherThreadsCpuNs() - serverBefore) / 1000.0 /
                                  static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrapeAt50PerSecond)->Arg(1)->Arg(2)->Arg(0)->Iterations(500)->MeasureProcessCPUTime();

// The floor under any server on this machine: a thread of its own that reads each request
// with one recv and writes a reply of the same size with one send over a kept-open loopback
// connection, nothing parsed. "server_us" is that thread's CPU time per scrape; the rest of
// the kept-open figure above is libmicrohttpd's and ours.
void BM_BareSocketAt50PerSecond(benchmark::State& state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 3651\r\n\r\n";
    reply.resize(reply.size() + 3651, 'x');
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char request[8192];
        while (::recv(fd, request, sizeof request, 0) > 0)
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
    });
    uint64_t serverBefore = 0;
    {
        test::HttpConnection connection(ntohs(a.sin_port));
        serverBefore = OtherThreadsCpuNs();
        auto next = std::chrono::steady_clock::now();
        for (auto _ : state) {
            if (connection.Get("/metrics").status != 200) state.SkipWithError("no reply");
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
        state.counters["server_us"] = static_cast<double>(OtherThreadsCpuNs() - serverBefore) /
                                      1000.0 / static_cast<double>(state.iterations());
    }
    server.join();
    ::close(listener);
}
BENCHMARK(BM_BareSocketAt50PerSecond)->Iterations(500)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
