#include "common/metrics_http.h"

#include "common/dl_library_loader.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kestrone {

namespace {

constexpr char kContentType[] = "text/plain; version=0.0.4; charset=utf-8";
constexpr char kNotFound[] = "Not found: the metrics are at /metrics\n";
constexpr char kNotAllowed[] = "Method not allowed: use GET\n";
constexpr char kNotReady[] = "No reading yet\n";

// "HOST:PORT" with HOST an IPv4 literal or a bracketed IPv6 literal, or a port alone
// (loopback). Names are refused: a lookup could block and could pick an address nobody chose.
bool ParseAddress(const std::string& text, sockaddr_storage* out, bool* v6, std::string* why) {
    std::string host = "127.0.0.1", port = text;
    if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        else if (host.find(':') != std::string::npos) {
            *why = "an IPv6 address goes in brackets, as in [::1]:9775";
            return false;
        }
    }
    long number = 0;
    if (port.empty() || port.size() > 5) number = -1;
    for (char c : port)
        number = (c >= '0' && c <= '9' && number >= 0) ? number * 10 + (c - '0') : -1;
    if (number < 0 || number > 65535) {
        *why = "the port must be a number from 0 to 65535";
        return false;
    }
    std::memset(out, 0, sizeof *out);
    auto* a4 = reinterpret_cast<sockaddr_in*>(out);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(out);
    if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(number));
        *v6 = false;
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) == 1) {
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(number));
        *v6 = true;
        return true;
    }
    *why = "\"" + host + "\" is not an IP address";
    return false;
}

// `second` as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), in English whatever the
// program's locale.
void HttpDate(time_t second, char* out, size_t size) {
    static constexpr char kDays[] = "SunMonTueWedThuFriSat";
    static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    tm t{};
    gmtime_r(&second, &t);
    std::snprintf(out, size, "%.3s, %02d %.3s %04d %02d:%02d:%02d GMT", kDays + 3 * t.tm_wday,
                  t.tm_mday, kMonths + 3 * t.tm_mon, t.tm_year + 1900, t.tm_hour, t.tm_min,
                  t.tm_sec);
}

}  // namespace

bool CheckMetricsAddress(const std::string& address, std::string* why) {
    sockaddr_storage a{};
    bool v6 = false;
    return ParseAddress(address, &a, &v6, why);
}

// libmicrohttpd's entry points, bound when metrics are first switched on: the library brings
// a TLS stack along (GnuTLS, nettle, p11-kit), more than the rest of a headless run together.
struct MetricsHttpServers::Mhd {
    decltype(&MHD_start_daemon) start_daemon = nullptr;
    decltype(&MHD_stop_daemon) stop_daemon = nullptr;
    decltype(&MHD_get_daemon_info) get_daemon_info = nullptr;
    decltype(&MHD_get_connection_info) get_connection_info = nullptr;
    decltype(&MHD_set_connection_option) set_connection_option = nullptr;
    decltype(&MHD_create_response_from_buffer) response_from_buffer = nullptr;
    decltype(&MHD_create_response_from_buffer_with_free_callback_cls) response_borrowing = nullptr;
    decltype(&MHD_add_response_header) add_response_header = nullptr;
    decltype(&MHD_del_response_header) del_response_header = nullptr;
    decltype(&MHD_queue_response) queue_response = nullptr;
    decltype(&MHD_destroy_response) destroy_response = nullptr;
    OptionalLibrary library{"libmicrohttpd.so.12", "the metrics endpoint"};

    bool Load() {
        OptionalLibrary& l = library;
        return l.Bind(start_daemon, "MHD_start_daemon") && l.Bind(stop_daemon, "MHD_stop_daemon") &&
               l.Bind(get_daemon_info, "MHD_get_daemon_info") &&
               l.Bind(get_connection_info, "MHD_get_connection_info") &&
               l.Bind(set_connection_option, "MHD_set_connection_option") &&
               l.Bind(response_from_buffer, "MHD_create_response_from_buffer") &&
               l.Bind(response_borrowing,
                      "MHD_create_response_from_buffer_with_free_callback_cls") &&
               l.Bind(add_response_header, "MHD_add_response_header") &&
               l.Bind(del_response_header, "MHD_del_response_header") &&
               l.Bind(queue_response, "MHD_queue_response") &&
               l.Bind(destroy_response, "MHD_destroy_response");
    }
};

MetricsHttpServers::MetricsHttpServers() = default;
MetricsHttpServers::~MetricsHttpServers() = default;

namespace {

using Mhd = MetricsHttpServers::Mhd;

class Endpoint final : public IMetricsEndpoint {
public:
    explicit Endpoint(std::shared_ptr<const Mhd> mhd) : held_(std::move(mhd)), mhd_(*held_) {}

    ~Endpoint() override {
        {
            std::lock_guard<std::mutex> lock(watchMutex_);
            stopping_ = true;
        }
        watchWake_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        if (daemon_) mhd_.stop_daemon(daemon_);
        if (response_) mhd_.destroy_response(response_);
    }

    bool Start(const sockaddr_storage& address, bool v6, const MetricsHttpLimits& limits,
               std::string* why) {
        // One thread polls every connection, so connections kept open between scrapes cost
        // nothing while they wait.
        const unsigned flags =
            MHD_USE_AUTO | MHD_USE_INTERNAL_POLLING_THREAD | (v6 ? MHD_USE_IPv6 : 0);
        const unsigned perAddress =
            limits.perAddress ? limits.perAddress : std::max(1u, limits.connections / 4);
        requestTime_ = std::chrono::seconds(std::max(1u, limits.requestSeconds));
        timeoutSeconds_ = limits.timeoutSeconds;
        keepOpenSeconds_ = limits.keepOpenSeconds;
        connections_ = std::max(1u, limits.connections);
        perAddress_ = perAddress;
        // At its connection limit the library leaves newcomers waiting in the listening
        // queue, and closes one beyond an address's limit at once, before anyone is asked:
        // idle kept-open connections never hold the last place (KeepAPlaceFree), and the
        // address limit is kept here, where an idle connection of that address can give way.
        daemon_ = mhd_.start_daemon(
            flags, 0, nullptr, nullptr, &Endpoint::Answer, this, MHD_OPTION_SOCK_ADDR,
            reinterpret_cast<const sockaddr*>(&address), MHD_OPTION_CONNECTION_LIMIT, connections_,
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, 2 * perAddress, MHD_OPTION_CONNECTION_TIMEOUT,
            limits.timeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.memoryPerConnection,
            MHD_OPTION_NOTIFY_CONNECTION, &Endpoint::OnConnection, this,
            MHD_OPTION_NOTIFY_COMPLETED, &Endpoint::OnAnswered, this, MHD_OPTION_END);
        if (!daemon_) {
            *why = "cannot listen there (address in use or not on this machine?)";
            return false;
        }
        const MHD_DaemonInfo* info = mhd_.get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
        port_ = info ? info->port : 0;
        watchdog_ = std::thread([this] { Watch(); });
        return true;
    }

    void Publish(std::string text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Unchanged figures keep the text, and with it the response built for it.
        if (text_ && *text_ == text) return;
        auto next = std::make_shared<const std::string>(std::move(text));
        text_.swap(next);
        // The old text goes when the last response that serves it is done.
    }
    int Port() const override { return port_; }

private:
    using Text = std::shared_ptr<const std::string>;

    static void Release(void* held) { delete static_cast<Text*>(held); }

    MHD_Result Queue(MHD_Connection* c, unsigned status, const char* body) const {
        MHD_Response* r = mhd_.response_from_buffer(std::strlen(body), const_cast<char*>(body),
                                                    MHD_RESPMEM_PERSISTENT);
        if (!r) return MHD_NO;
        mhd_.add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
        if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
            mhd_.add_response_header(r, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        const MHD_Result result = mhd_.queue_response(c, status, r);
        mhd_.destroy_response(r);
        return result;
    }

    using Clock = std::chrono::steady_clock;
    struct Pending {
        int fd;
        Clock::time_point deadline;
    };

    // Connections are watched from the moment they open until their request is whole.
    static void OnConnection(void* cls, MHD_Connection* c, void**,
                             MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Endpoint*>(cls);
        std::lock_guard<std::mutex> lock(self->watchMutex_);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                self->mhd_.get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            if (!info) return;
            self->Expect(c, {info->connect_fd, Clock::now() + self->requestTime_});
            Open& open = self->open_[c];
            open.fd = info->connect_fd;
            open.address = self->AddressOf(c);
            size_t fromThere = 0;
            for (const auto& [other, o] : self->open_)
                fromThere += !o.leaving && o.address == open.address;
            // Without an idle one there to give way, the newcomer is closed, as the library
            // would have closed it.
            if (fromThere > self->perAddress_ && !self->GiveWay(&open.address)) self->Close(c);
            self->KeepAPlaceFree();
        } else {
            // Removed before the library closes the socket, so the watchdog never touches
            // a descriptor that has been closed and reused.
            self->pending_.erase(c);
            if (auto it = self->open_.find(c); it != self->open_.end()) {
                if (it->second.leaving) --self->leaving_;
                self->open_.erase(it);
            }
        }
    }

    // The connection idle longest since its answer (of `address` only, when given) gives
    // way: silent scrapers must not shut the others out, and a scraper whose connection was
    // closed opens another at its next scrape. False when none is idle.
    bool GiveWay(const std::string* address) {
        auto victim = open_.end();
        for (auto it = open_.begin(); it != open_.end(); ++it)
            if (it->second.idle && !it->second.leaving &&
                (!address || it->second.address == *address) &&
                (victim == open_.end() || it->second.idleSince < victim->second.idleSince))
                victim = it;
        if (victim == open_.end()) return false;
        Close(victim->first);
        return true;
    }

    // A full endpoint makes a newcomer wait until a place frees: none may wait behind a
    // connection that only idles.
    void KeepAPlaceFree() {
        if (open_.size() - leaving_ >= connections_) GiveWay(nullptr);
    }

    // Shut down, not closed: the library's thread sees the end and closes it itself.
    void Close(MHD_Connection* c) {
        Open& open = open_.at(c);
        ::shutdown(open.fd, SHUT_RDWR);
        open.leaving = true;
        ++leaving_;
        pending_.erase(c);
    }

    // Cuts off connections whose request is overdue. Shutting the socket down (not closing
    // it) makes the library's own thread see the end and close the connection itself. The
    // thread sleeps until the first deadline, and while nothing is watched until woken.
    void Watch() {
        std::unique_lock<std::mutex> lock(watchMutex_);
        while (!stopping_) {
            Clock::time_point next = Clock::time_point::max();
            const Clock::time_point now = Clock::now();
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (it->second.deadline <= now) {
                    ::shutdown(it->second.fd, SHUT_RDWR);
                    it = pending_.erase(it);
                } else {
                    next = std::min(next, it->second.deadline);
                    ++it;
                }
            }
            watchUntil_ = next;
            if (next == Clock::time_point::max())
                watchWake_.wait(lock);
            else
                watchWake_.wait_until(lock, next);
        }
    }

    // Watches connection `c` until its deadline (watchMutex_ held); wakes the thread when that
    // comes before the one it sleeps until.
    void Expect(MHD_Connection* c, const Pending& p) {
        pending_[c] = p;
        if (p.deadline < watchUntil_) {
            watchUntil_ = p.deadline;
            watchWake_.notify_one();
        }
    }

    // The client's address as bytes, for counting its connections.
    std::string AddressOf(MHD_Connection* c) const {
        const MHD_ConnectionInfo* info =
            mhd_.get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        if (!info || !info->client_addr) return {};
        const sockaddr* a = info->client_addr;
        if (a->sa_family == AF_INET) {
            const auto* a4 = reinterpret_cast<const sockaddr_in*>(a);
            return std::string(reinterpret_cast<const char*>(&a4->sin_addr), sizeof a4->sin_addr);
        }
        if (a->sa_family == AF_INET6) {
            const auto* a6 = reinterpret_cast<const sockaddr_in6*>(a);
            return std::string(reinterpret_cast<const char*>(&a6->sin6_addr), sizeof a6->sin6_addr);
        }
        return {};
    }

    // A kept-open connection waits for its next request as long as a scraper's interval
    // allows, and that request must be whole within the same time. While more than half the
    // connections are taken, the wait is the idle time-out's only:
    // idle connections then make room on their own as well.
    static void OnAnswered(void* cls, MHD_Connection* c, void**, MHD_RequestTerminationCode code) {
        auto* self = static_cast<Endpoint*>(cls);
        if (code != MHD_REQUEST_TERMINATED_COMPLETED_OK || self->keepOpenSeconds_ == 0) return;
        const MHD_ConnectionInfo* info =
            self->mhd_.get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info) return;
        std::lock_guard<std::mutex> lock(self->watchMutex_);
        const Clock::time_point now = Clock::now();
        const bool crowded = 2 * (self->open_.size() - self->leaving_) > self->connections_;
        const unsigned wait =
            crowded ? std::min(self->keepOpenSeconds_, std::max(1u, self->timeoutSeconds_))
                    : self->keepOpenSeconds_;
        self->mhd_.set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, wait);
        self->Expect(c, {info->connect_fd, now + std::chrono::seconds(wait)});
        if (auto it = self->open_.find(c); it != self->open_.end()) {
            it->second.idle = true;
            it->second.idleSince = now;
        }
        self->KeepAPlaceFree();
    }

    static MHD_Result Answer(void* cls, MHD_Connection* c, const char* url, const char* method,
                             const char*, const char*, size_t* bodySize, void** state) {
        auto* self = static_cast<Endpoint*>(cls);
        const bool known =
            std::strcmp(url, "/metrics") == 0 && (std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 ||
                                                  std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0);
        // The first call has the headers only. An answer queued then makes libmicrohttpd
        // close the connection (it cannot know the body is done), which is right for errors
        // and wrong for scrapes: those are answered on the call after the body, which is
        // read and dropped.
        if (known && !*state) {
            *state = self;
            return MHD_YES;
        }
        if (known && *bodySize != 0) {
            *bodySize = 0;
            return MHD_YES;
        }
        {
            // The request is whole: from here on only the idle time-out applies, and the
            // connection is busy until answered.
            std::lock_guard<std::mutex> lock(self->watchMutex_);
            self->pending_.erase(c);
            if (auto it = self->open_.find(c); it != self->open_.end()) it->second.idle = false;
        }
        self->mhd_.set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, self->timeoutSeconds_);
        if (std::strcmp(url, "/metrics") != 0) return self->Queue(c, MHD_HTTP_NOT_FOUND, kNotFound);
        if (!known) return self->Queue(c, MHD_HTTP_METHOD_NOT_ALLOWED, kNotAllowed);
        Text text;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            text = self->text_;
        }
        if (!text) return self->Queue(c, MHD_HTTP_SERVICE_UNAVAILABLE, kNotReady);
        return self->Serve(c, std::move(text));
    }

    // Scrapes share one response per published text, built at the first scrape of it: a
    // scrape then allocates nothing and copies nothing but the headers. Only the library's
    // one thread answers, so the response and its Date need no lock; a connection still
    // sending a replaced response holds it until done.
    MHD_Result Serve(MHD_Connection* c, Text text) {
        if (text != served_) {
            if (response_) mhd_.destroy_response(response_);
            response_ = nullptr;
            served_.reset();
            // The response borrows the published text and keeps it alive until sent.
            auto* held = new Text(text);
            MHD_Response* r = mhd_.response_borrowing(
                (*held)->size(), const_cast<char*>((*held)->data()), &Endpoint::Release, held);
            if (!r) {
                delete held;
                return MHD_NO;
            }
            mhd_.add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, kContentType);
            if (keepOpenSeconds_ == 0)
                mhd_.add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
            response_ = r;
            served_ = std::move(text);
            dateSecond_ = -1;
        }
        // Our own Date, written once a second, spares the library formatting the time for
        // each answer; with one of its own the response gets no other.
        if (const time_t now = std::time(nullptr); now != dateSecond_) {
            if (dateSecond_ != -1) mhd_.del_response_header(response_, MHD_HTTP_HEADER_DATE, date_);
            HttpDate(now, date_, sizeof date_);
            mhd_.add_response_header(response_, MHD_HTTP_HEADER_DATE, date_);
            dateSecond_ = now;
        }
        return mhd_.queue_response(c, MHD_HTTP_OK, response_);
    }

    const std::shared_ptr<const Mhd> held_;  // the library stays bound while we serve
    const Mhd& mhd_;
    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    std::chrono::seconds requestTime_{5};
    unsigned timeoutSeconds_ = 5, keepOpenSeconds_ = 0;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    std::map<MHD_Connection*, Pending> pending_;
    // Every open connection, and whether it waits, answered, for its next request.
    struct Open {
        int fd = -1;
        std::string address;  // the client's, as AddressOf gives it
        bool idle = false;
        bool leaving = false;  // shut down to make room; not yet closed by the library
        Clock::time_point idleSince{};
    };
    std::map<MHD_Connection*, Open> open_;
    size_t leaving_ = 0;
    unsigned connections_ = 16, perAddress_ = 4;
    bool stopping_ = false;
    Clock::time_point watchUntil_ = Clock::time_point::min();  // the thread's next look
    std::thread watchdog_;
    std::mutex mutex_;
    Text text_;
    // Used by the library's thread alone.
    MHD_Response* response_ = nullptr;  // serves `served_`
    Text served_;
    time_t dateSecond_ = -1;  // the second `date_` gives
    char date_[64] = {};
};

}  // namespace

std::unique_ptr<IMetricsEndpoint> MetricsHttpServers::Listen(const std::string& address,
                                                             std::string* error) {
    sockaddr_storage sa;
    bool v6 = false;
    std::string why;
    if (!ParseAddress(address, &sa, &v6, &why)) {
        if (error) *error = "address \"" + address + "\": " + why;
        return nullptr;
    }
    if (!mhd_) {
        mhd_ = std::make_shared<Mhd>();
        if (!mhd_->Load()) missing_ = mhd_->library.Missing();
    }
    if (!missing_.empty()) {
        if (error) *error = missing_;
        return nullptr;
    }
    auto endpoint = std::make_unique<Endpoint>(mhd_);
    if (!endpoint->Start(sa, v6, limits, &why)) {
        if (error) *error = "address \"" + address + "\": " + why;
        return nullptr;
    }
    return endpoint;
}

}  // namespace kestrone
