#pragma once

#include <memory>
#include <string>

namespace kestrone {

// A running metrics endpoint: answers GET /metrics with the text last published. Its own
// thread serves the requests; the program's update only hands over finished text, so no
// client, however slow or malformed, ever holds the update up.
class IMetricsEndpoint {
public:
    virtual ~IMetricsEndpoint() = default;
    // Replaces the text the endpoint serves; never waits on a client.
    virtual void Publish(std::string text) = 0;
    // The TCP port it listens on (the one the system chose when 0 was asked for).
    virtual int Port() const = 0;
};

class IMetricsServers {
public:
    virtual ~IMetricsServers() = default;
    // An endpoint listening on `address` ("127.0.0.1:9775", "[::1]:9775", "0.0.0.0:9775"; an
    // address literal, never a name to resolve). nullptr with the reason when it cannot
    // listen there.
    virtual std::unique_ptr<IMetricsEndpoint> Listen(const std::string& address,
                                                     std::string* error) = 0;
};

}  // namespace kestrone
