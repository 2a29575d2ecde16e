#pragma once

#include <memory>
#include <string>

#include "ports/metrics_server.h"

namespace kestrone {

// What one endpoint allows each client; a client beyond them gets an error or is cut off,
// and the endpoint's thread goes on serving the others.
struct MetricsHttpLimits {
    unsigned connections = 16;    // open at once
    unsigned timeoutSeconds = 5;  // idle time before a connection is closed
    // After an answer the connection stays open for the next scrape; that request must be
    // whole within this time (longer than a scraper's usual interval). 0: close after each.
    unsigned keepOpenSeconds = 90;
    // A request must be whole this long after its connection opened, however its bytes
    // trickle in: idle time alone would let one byte a second hold a connection for ever.
    unsigned requestSeconds = 5;
    // Connections one client address may hold; 0: a quarter of `connections`, at least 1.
    unsigned perAddress = 0;
    size_t memoryPerConnection = 16384;  // request line and headers must fit
};

// Whether `address` is one the endpoint can listen on ("HOST:PORT" with an IP literal, or a
// port); `why` says what is wrong with it otherwise.
bool CheckMetricsAddress(const std::string& address, std::string* why);

// The metrics endpoint over libmicrohttpd, one thread of its own. Both machines use it:
// the endpoint is a product feature, bound where the user said (loopback by default). The
// library is loaded by the first Listen; without it Listen says which library is missing.
// HTTP/1.1 connections stay open between scrapes.
class MetricsHttpServers final : public IMetricsServers {
public:
    MetricsHttpServers();
    ~MetricsHttpServers() override;
    std::unique_ptr<IMetricsEndpoint> Listen(const std::string& address,
                                             std::string* error) override;
    MetricsHttpLimits limits;

    struct Mhd;

private:
    std::shared_ptr<Mhd> mhd_;  // bound at the first Listen
    std::string missing_;
};

}  // namespace kestrone
