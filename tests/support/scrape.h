#pragma once

#include <string>

namespace kestrone::test {

// What a server on this machine answered: the status code (0 when nothing came), the
// status line with the headers, and the body.
struct HttpReply {
    int status = 0;
    std::string headers;
    std::string body;
};

// Sends `request` as it stands to 127.0.0.1:port and reads the reply until the server
// closes (at most 10 s). For requests no client library would send.
HttpReply HttpExchange(int port, const std::string& request);
// GET of `target` ("/metrics") with Connection: close.
HttpReply HttpGet(int port, const std::string& target, const std::string& method = "GET");
// One HTTP/1.1 connection to 127.0.0.1:port, kept open from one request to the next as a
// scraper keeps it; from the loopback address `from` ("127.0.0.3") when given.
class HttpConnection {
public:
    explicit HttpConnection(int port, const std::string& from = {});
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // GET of `target` without Connection: close; reads one reply by its Content-Length (at
    // most 10 s). Status 0 when none came whole.
    HttpReply Get(const std::string& target);
    // Sends `bytes` as they stand (part of a request, say); false when they could not be.
    bool Send(const std::string& bytes);
    // Whether the server has closed the connection, waiting at most `waitMs` for it.
    bool ClosedByServer(int waitMs);

private:
    int fd_ = -1;
    std::string unread_;
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int FreeLoopbackPort();

// Runs `promtool check metrics` on the text; its exit status (-1 when it could not run),
// with what it said in *report.
int PromtoolCheck(const std::string& text, std::string* report);

}  // namespace kestrone::test
