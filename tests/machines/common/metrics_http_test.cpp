#include "common/metrics_http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/scrape.h"

namespace kestrone {
namespace {

using test::HttpExchange;
using test::HttpGet;

std::unique_ptr<IMetricsEndpoint> Listen(MetricsHttpServers& servers) {
    std::string error;
    auto endpoint = servers.Listen("127.0.0.1:0", &error);
    EXPECT_TRUE(endpoint) << error;
    if (endpoint) {
        EXPECT_GT(endpoint->Port(), 0);
    }
    return endpoint;
}

// A client that connects and then says only what it is given.
class SlowClient {
public:
    explicit SlowClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    ~SlowClient() { ::close(fd_); }
    void Say(const std::string& text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    // Whether the server closed the connection within `waitMs` (10 s by default).
    bool ClosedByServer(int waitMs = 10000) {
        pollfd p{fd_, POLLIN, 0};
        char c[256];
        while (::poll(&p, 1, waitMs) == 1)
            if (::recv(fd_, c, sizeof c, 0) <= 0) return true;
        return false;
    }

private:
    int fd_;
};

TEST(MetricsHttp, OnlyGetOfMetricsAnswersWithTheText) {
    MetricsHttpServers servers;
    auto endpoint = Listen(servers);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(HttpGet(endpoint->Port(), "/metrics").status, 503);  // nothing published yet
    endpoint->Publish("kestrone_chip_responding 1\n");
    const struct {
        const char* method;
        const char* target;
        int status;
    } cases[] = {
        {"GET", "/metrics", 200},    {"GET", "/metrics?x=1", 200}, {"HEAD", "/metrics", 200},
        {"GET", "/", 404},           {"GET", "/metrics/", 404},    {"GET", "/metricsx", 404},
        {"POST", "/metrics", 405},   {"PUT", "/metrics", 405},     {"DELETE", "/metrics", 405},
        {"GET", "/../metrics", 404},
    };
    for (const auto& c : cases) {
        const test::HttpReply reply = HttpGet(endpoint->Port(), c.target, c.method);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
        if (c.status == 200 && std::string(c.method) == "GET") {
            EXPECT_EQ(reply.body, "kestrone_chip_responding 1\n");
            EXPECT_NE(reply.headers.find("text/plain; version=0.0.4"), std::string::npos)
                << reply.headers;
        }
        if (c.status == 405) {
            EXPECT_NE(reply.headers.find("Allow: GET, HEAD"), std::string::npos);
        }
    }
    endpoint->Publish("kestrone_chip_responding 0\n");
    EXPECT_EQ(HttpGet(endpoint->Port(), "/metrics").body, "kestrone_chip_responding 0\n");
}

TEST(MetricsHttp, MalformedAndOversizedRequestsGetAnError) {
    MetricsHttpServers servers;
    auto endpoint = Listen(servers);
    ASSERT_TRUE(endpoint);
    endpoint->Publish("x 1\n");
    const std::string huge =
        "GET /metrics HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(200000, 'a') + "\r\n\r\n";
    for (const std::string& request :
         {huge, std::string("NONSENSE\r\n\r\n"), std::string("GET /metrics HTTP/9.9\r\n\r\n")}) {
        const int status = HttpExchange(endpoint->Port(), request).status;
        EXPECT_TRUE(status == 0 || status >= 400) << request.substr(0, 40) << ": " << status;
    }
    EXPECT_EQ(HttpGet(endpoint->Port(), "/metrics").status, 200);  // still serving
}

// Clients that connect and say nothing, or half a request, take connections only until
// their time runs out; publishing never waits for them, and when they are gone the endpoint
// serves again.
TEST(MetricsHttp, SlowClientsNeverHoldThePublisher) {
    MetricsHttpServers servers;
    servers.limits.connections = 2;
    servers.limits.perAddress = 2;  // all from loopback: the time limit alone is tried here
    servers.limits.timeoutSeconds = 1;
    auto endpoint = Listen(servers);
    ASSERT_TRUE(endpoint);
    std::vector<std::unique_ptr<SlowClient>> slow;
    for (int i = 0; i < 2; ++i) slow.push_back(std::make_unique<SlowClient>(endpoint->Port()));
    slow[0]->Say("GET /met");
    for (int i = 0; i < 100; ++i) endpoint->Publish("x " + std::to_string(i) + "\n");
    // Beyond the connection limit a client waits until the time limit frees a connection.
    const test::HttpReply reply = HttpGet(endpoint->Port(), "/metrics");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "x 99\n");
    for (auto& s : slow) EXPECT_TRUE(s->ClosedByServer());
}

// A scrape from a loopback address of our choice (the kernel answers all of 127/8).
int StatusFrom(const char* source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const std::string request = "GET /metrics HTTP/1.0\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply;
        char buf[512];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 5000) == 1) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            reply.append(buf, static_cast<size_t>(n));
        }
        if (reply.rfind("HTTP/1.", 0) == 0 && reply.size() > 12)
            status = std::stoi(reply.substr(9, 3));
    }
    ::close(fd);
    return status;
}

// Clients that trickle a request a byte at a time keep a connection only until the whole
// request is overdue, however often their bytes come; and one address cannot take every
// connection, so a scraper elsewhere is answered while they try.
TEST(MetricsHttp, TricklingClientsAreCutOffAndOneAddressCannotHoldAll) {
    MetricsHttpServers servers;
    servers.limits.connections = 8;
    servers.limits.timeoutSeconds = 3;
    servers.limits.requestSeconds = 2;
    auto endpoint = Listen(servers);
    ASSERT_TRUE(endpoint);
    endpoint->Publish("x 1\n");
    std::vector<std::unique_ptr<SlowClient>> slow;
    for (int i = 0; i < 32; ++i) slow.push_back(std::make_unique<SlowClient>(endpoint->Port()));
    for (auto& s : slow) s->Say("GET /metrics HTTP/1.1\r\nX: ");
    EXPECT_EQ(StatusFrom("127.0.0.2", endpoint->Port()), 200);

    // One byte every 300 ms from each: the idle time-out alone would never fire.
    std::vector<bool> closed(slow.size(), false);
    const auto start = std::chrono::steady_clock::now();
    size_t open = slow.size();
    while (open > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
        for (size_t i = 0; i < slow.size(); ++i) {
            if (closed[i]) continue;
            slow[i]->Say("a");
            if (slow[i]->ClosedByServer(0)) closed[i] = true, --open;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(open, 0u) << "connections still open after 8 s of trickling";
    EXPECT_EQ(StatusFrom("127.0.0.1", endpoint->Port()), 200);
}

TEST(MetricsHttp, AddressesAreLiteralsWithAPort) {
    MetricsHttpServers servers;
    for (const char* bad : {"localhost:9775", "::1:9775", "127.0.0.1:65536",
                            "127.0.0.1:", "127.0.0.1:97a5", "1.2.3.4.5:80", "[::1]:-1", ""}) {
        std::string error;
        EXPECT_FALSE(servers.Listen(bad, &error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    std::string error;
    auto v6 = servers.Listen("[::1]:0", &error);
    if (v6) {  // a machine without IPv6 on loopback cannot
        EXPECT_GT(v6->Port(), 0);
    }
    // A port that is taken is said, not taken over.
    auto first = servers.Listen("127.0.0.1:0", &error);
    ASSERT_TRUE(first);
    EXPECT_FALSE(servers.Listen("127.0.0.1:" + std::to_string(first->Port()), &error));
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
    // A port alone is loopback.
    const int port = test::FreeLoopbackPort();
    auto loop = servers.Listen(std::to_string(port), &error);
    ASSERT_TRUE(loop) << error;
    loop->Publish("y 1\n");
    EXPECT_EQ(HttpGet(port, "/metrics").body, "y 1\n");
}

}  // namespace
}  // namespace kestrone
