// Scrapers keep their connection open from one scrape to the next; the endpoint's limits
// on connections and time hold for such connections too.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/metrics_http.h"
#include "support/scrape.h"

namespace kestrone {
namespace {

using test::HttpConnection;

std::unique_ptr<IMetricsEndpoint> Listen(MetricsHttpServers& servers) {
    std::string error;
    auto endpoint = servers.Listen("127.0.0.1:0", &error);
    EXPECT_TRUE(endpoint) << error;
    return endpoint;
}

// Starts a request and sends the rest a byte every 300 ms: true when the endpoint cuts the
// connection within 8 s, as it must, since the idle time-out alone would never fire.
bool TrickledUntilCut(HttpConnection& trickler) {
    if (!trickler.Send("GET /metrics HTTP/1.1\r\nX: ")) return false;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
        trickler.Send("a");
        if (trickler.ClosedByServer(300)) return true;
    }
    return false;
}

// Each scrape gets the text published last; with keepOpenSeconds 0 the first answer says it
// closes the connection, and does.
TEST(MetricsKeepOpen, ScrapesShareOneConnectionUnlessSwitchedOff) {
    for (const unsigned keepOpen : {90u, 0u}) {
        SCOPED_TRACE("keepOpenSeconds " + std::to_string(keepOpen));
        MetricsHttpServers servers;
        servers.limits.keepOpenSeconds = keepOpen;
        auto endpoint = Listen(servers);
        ASSERT_TRUE(endpoint);
        HttpConnection scraper(endpoint->Port());
        ASSERT_TRUE(scraper.Connected());
        endpoint->Publish("x 1\n");
        const test::HttpReply first = scraper.Get("/metrics");
        EXPECT_EQ(first.status, 200);
        EXPECT_EQ(first.body, "x 1\n");
        endpoint->Publish("x 2\n");
        if (keepOpen == 0) {
            EXPECT_NE(first.headers.find("Connection: close"), std::string::npos) << first.headers;
            EXPECT_TRUE(scraper.ClosedByServer(10000));
            continue;
        }
        EXPECT_EQ(first.headers.find("Connection: close"), std::string::npos) << first.headers;
        const test::HttpReply second = scraper.Get("/metrics");
        EXPECT_EQ(second.status, 200);
        EXPECT_EQ(second.body, "x 2\n");
        EXPECT_FALSE(scraper.ClosedByServer(0));
    }
}

// Kept-open connections count against the limit and hold it only for their time: a scraper
// beyond it is answered (an idle one gives way), and the others close when their time is up.
TEST(MetricsKeepOpen, KeptOpenConnectionsHoldTheLimitOnlyForTheirTime) {
    MetricsHttpServers servers;
    servers.limits.connections = 2;
    servers.limits.perAddress = 2;
    servers.limits.keepOpenSeconds = 1;
    auto endpoint = Listen(servers);
    ASSERT_TRUE(endpoint);
    endpoint->Publish("x 1\n");
    std::vector<std::unique_ptr<HttpConnection>> kept;
    for (int i = 0; i < 2; ++i) {
        kept.push_back(std::make_unique<HttpConnection>(endpoint->Port()));
        EXPECT_EQ(kept.back()->Get("/metrics").status, 200);
    }
    EXPECT_EQ(test::HttpGet(endpoint->Port(), "/metrics").body, "x 1\n");
    for (auto& k : kept) EXPECT_TRUE(k->ClosedByServer(10000));
}

// After an answer the next request must be whole within the keep-open time, however its
// bytes trickle in: an idle time-out alone would let one byte now and then hold it for ever.
TEST(MetricsKeepOpen, TheNextRequestMustBeWholeInTime) {
    MetricsHttpServers servers;
    servers.limits.timeoutSeconds = 3;
    servers.limits.keepOpenSeconds = 2;
    auto endpoint = Listen(servers);
    ASSERT_TRUE(endpoint);
    endpoint->Publish("x 1\n");
    HttpConnection trickler(endpoint->Port());
    ASSERT_EQ(trickler.Get("/metrics").status, 200);
    EXPECT_TRUE(TrickledUntilCut(trickler)) << "still open after 8 s of trickling";
}

// The watch over requests sleeps until the first deadline it knows of: a connection kept open
// for long must not make it miss a new one whose request is due much sooner.
TEST(MetricsKeepOpen, ANearerDeadlineIsKeptWhileAFarOneWaits) {
    MetricsHttpServers servers;
    servers.limits.timeoutSeconds = 60;
    servers.limits.keepOpenSeconds = 60;
    servers.limits.requestSeconds = 1;
    auto endpoint = Listen(servers);
    ASSERT_TRUE(endpoint);
    endpoint->Publish("x 1\n");
    HttpConnection kept(endpoint->Port());
    ASSERT_EQ(kept.Get("/metrics").status, 200);
    HttpConnection trickler(endpoint->Port());
    EXPECT_TRUE(TrickledUntilCut(trickler)) << "still open after 8 s of trickling";
    EXPECT_FALSE(kept.ClosedByServer(0));
    EXPECT_EQ(kept.Get("/metrics").status, 200);
}

// Scrapes share one answer until the text changes, yet each is dated when sent, once, in
// the HTTP form (English names, GMT).
TEST(MetricsKeepOpen, EachAnswerIsDatedWhenSent) {
    MetricsHttpServers servers;
    auto endpoint = Listen(servers);
    ASSERT_TRUE(endpoint);
    endpoint->Publish("x 1\n");
    HttpConnection scraper(endpoint->Port());
    const std::regex dateLine(
        "\r\nDate: ((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|"
        "Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d GMT)(\r\n|$)",
        std::regex::ECMAScript);
    time_t previous = 0;
    for (int i = 0; i < 3; ++i) {
        const time_t before = std::time(nullptr);
        const test::HttpReply reply = scraper.Get("/metrics");
        const time_t after = std::time(nullptr);
        ASSERT_EQ(reply.status, 200);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(reply.headers, m, dateLine)) << reply.headers;
        EXPECT_EQ(m.prefix().str().find("\nDate:"), std::string::npos) << reply.headers;
        EXPECT_EQ(m.suffix().str().find("\nDate:"), std::string::npos) << reply.headers;
        tm t{};
        ASSERT_TRUE(strptime(m[1].str().c_str(), "%a, %d %b %Y %H:%M:%S GMT", &t));
        const time_t date = timegm(&t);
        EXPECT_GE(date, before);
        EXPECT_LE(date, after);
        EXPECT_GT(date, previous);
        previous = date;
        if (i == 1) endpoint->Publish("x 2\n");  // a new answer is dated too
        // Into the next second, with a margin for time()'s coarser clock.
        std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(after + 1) +
                                      std::chrono::milliseconds(50));
    }
}

// Scrapers that keep their connections open and fall silent must not shut the others out:
// when the endpoint is full, idle kept-open connections give way, the longest idle first,
// and a scrape from another address is answered at once.
TEST(MetricsKeepOpen, IdleKeptOpenConnectionsGiveWayToAnotherScraper) {
    const struct {
        int idleAddresses, idleEach;  // silent scrapers: from 127.0.0.1, .2, ...
        int scrapers;                 // then one scrape from each next address
    } cases[] = {{1, 4, 5}, {4, 4, 2}, {8, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.idleAddresses) + " addresses with " +
                     std::to_string(c.idleEach) + " idle connections each");
        MetricsHttpServers servers;  // the shipped limits: 16 connections, 4 an address, 90 s
        auto endpoint = Listen(servers);
        ASSERT_TRUE(endpoint);
        endpoint->Publish("x 1\n");
        std::vector<std::unique_ptr<HttpConnection>> idle;
        for (int a = 1; a <= c.idleAddresses; ++a) {
            for (int i = 0; i < c.idleEach; ++i) {
                idle.push_back(std::make_unique<HttpConnection>(endpoint->Port(),
                                                                "127.0.0." + std::to_string(a)));
                ASSERT_EQ(idle.back()->Get("/metrics").status, 200);
            }
        }
        for (int s = 0; s < c.scrapers; ++s) {
            const std::string from = "127.0.0." + std::to_string(c.idleAddresses + 1 + s);
            const auto start = std::chrono::steady_clock::now();
            auto scraper = std::make_unique<HttpConnection>(endpoint->Port(), from);
            ASSERT_TRUE(scraper->Connected()) << from;
            const test::HttpReply reply = scraper->Get("/metrics");
            EXPECT_EQ(reply.status, 200) << from;
            EXPECT_EQ(reply.body, "x 1\n") << from;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << from;
            // It falls silent in its turn.
            idle.push_back(std::move(scraper));
        }
    }
}

// While more than half the places are taken, an answered connection waits only the idle
// time-out for its next request; one answered before the crowd came keeps its time.
TEST(MetricsKeepOpen, ACrowdedEndpointKeepsAnsweredConnectionsOnlyTheIdleTime) {
    MetricsHttpServers servers;
    servers.limits.connections = 4;
    servers.limits.perAddress = 4;
    servers.limits.timeoutSeconds = 1;
    auto endpoint = Listen(servers);
    ASSERT_TRUE(endpoint);
    endpoint->Publish("x 1\n");
    std::vector<std::unique_ptr<HttpConnection>> kept;
    for (int i = 0; i < 3; ++i) {
        kept.push_back(std::make_unique<HttpConnection>(endpoint->Port()));
        ASSERT_EQ(kept.back()->Get("/metrics").status, 200) << i;
    }
    EXPECT_TRUE(kept[2]->ClosedByServer(5000));
    EXPECT_FALSE(kept[0]->ClosedByServer(0));
    EXPECT_EQ(kept[0]->Get("/metrics").status, 200);
}

}  // namespace
}  // namespace kestrone
