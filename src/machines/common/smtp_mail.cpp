/*
 * Sends alert mails over SMTP with libcurl from a worker thread, so the caller of Send does not
 * wait for the server. SmtpMailSystem::Load checks the settings and the library and starts a
 * session; Send composes a text and queues it; Run takes one job at a time and hands it to
 * Transfer. The queue, busy_ and stopping_ are guarded by mutex_; wake_ tells the worker of work
 * or the end, idle_ tells Flush and the destructor that a job is done. The destructor drains for a
 * limited time, then cuts the rest.
 */
#include "common/smtp_mail.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "monitor/mail_text.h"

namespace kestrone {

namespace {

// libcurl is loaded on first use: most runs never mail, and the library with its TLS
// stack would otherwise make up a large part of a monitor's memory.
struct CurlApi {
    bool ok = false;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;

    CurlApi() {
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto get = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        // The chain stops at the first missing name, so global_init runs only once all pointers
        // are bound.
        ok = get(global_init, "curl_global_init") && get(easy_init, "curl_easy_init") &&
             get(easy_setopt, "curl_easy_setopt") && get(easy_perform, "curl_easy_perform") &&
             get(easy_strerror, "curl_easy_strerror") && get(easy_cleanup, "curl_easy_cleanup") &&
             get(slist_append, "curl_slist_append") && get(slist_free_all, "curl_slist_free_all") &&
             global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }
};

const CurlApi& Curl() {
    // Built once, even with several threads calling; a failed load is remembered too and not tried
    // again.
    static const CurlApi api;
    return api;
}

struct Reader {
    const std::string* text;
    size_t pos = 0;
};

// libcurl calls this until it returns 0, the end of the mail: with a 400-byte buffer a 1000-byte
// text goes as 400, 400, 200, 0.
size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
    auto* r = static_cast<Reader*>(user);
    size_t n = std::min(size * count, r->text->size() - r->pos);
    std::memcpy(buffer, r->text->data() + r->pos, n);
    r->pos += n;
    return n;
}

int Progress(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A 1 makes libcurl break off the transfer.
    return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

}  // namespace

std::string MailDateNow() {
    // English names whatever the user's locale: the mail standard knows no others.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    // Seconds east of UTC to minutes: -12600 gives -210, printed as -0330. The sign is printed
    // apart, as the hours alone would lose it between -59 and -1 minutes.
    const long offset = t.tm_gmtoff / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[t.tm_wday % 7], t.tm_mday, kMonths[t.tm_mon % 12], t.tm_year + 1900,
                  t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    return buf;
}

bool CheckSmtpSettings(const MailSettings& in, MailSettings* out, std::string* why) {
    *out = in;
    for (char& c : out->security)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out->security.empty()) out->security = "none";
    if (out->security != "none" && out->security != "starttls" && out->security != "tls") {
        *why = "SmtpSecurity must be none, starttls or tls";
        return false;
    }
    // A host name only: credentials or a path in it would end up in messages and change
    // what libcurl does.
    if (out->server.empty() || out->server.find_first_of("@/?#\\ \t\r\n") != std::string::npos) {
        *why = "SmtpServer must be a plain host name";
        return false;
    }
    // 0 passes and stands for the usual port of the chosen security, which the session's
    // constructor picks.
    if (out->port < 0 || out->port > 65535) {
        *why = "SmtpPort is out of range";
        return false;
    }
    std::string from;
    out->from = EnvelopeAddress(in.from, &from) ? from : "kestrone@localhost";
    return true;
}

SmtpMailSession::SmtpMailSession(const MailSettings& settings, const SmtpLimits& limits,
                                 std::function<void(const std::string&)> debug)
    : settings_(settings), limits_(limits), debug_(std::move(debug)) {
    const bool tls = settings_.security == "tls";
    int port = settings_.port;
    if (port <= 0) port = tls ? 465 : (settings_.security == "starttls" ? 587 : 25);
    url_ =
        std::string(tls ? "smtps://" : "smtp://") + settings_.server + ":" + std::to_string(port);
    // Started last, since Run uses url_ and the other members from its own thread.
    worker_ = std::thread([this] { Run(); });
}

SmtpMailSession::~SmtpMailSession() {
    {
        // Alerts already handed over get a short while to go out before the rest is cut.
        std::unique_lock<std::mutex> lock(mutex_);
        // busy_ counts as well as the queue, because Run takes a job out before sending it.
        idle_.wait_for(lock, std::chrono::milliseconds(limits_.drainOnCloseMs),
                       [this] { return queue_.empty() && !busy_; });
        stopping_ = true;
    }
    // Set only after the grace period, since Progress ends the running transfer as soon as it sees
    // it.
    abort_ = true;
    wake_.notify_all();
    // After the join the worker can no longer change dropped_, so it is read without the lock.
    worker_.join();
    // Alerts cut off here would otherwise vanish without a word.
    if (dropped_ > 0 && debug_)
        debug_(dropped_ == 1 ? "mail: 1 alert message was not sent: the program is ending"
                             : "mail: " + std::to_string(dropped_) +
                                   " alert messages were not sent: the program is ending");
}

// One call is one connection: a job sends its mail, a null job only logs on. Each call has its own
// handle, so Logon on the caller's thread and Run on the worker can overlap.
bool SmtpMailSession::Transfer(const Job* job, std::string* error) {
    const CurlApi& api = Curl();
    CURL* curl = api.ok ? api.easy_init() : nullptr;
    if (!curl) {
        *error = "cannot start libcurl";
        return false;
    }
    // Zeroed so that an error without text of its own falls back to easy_strerror below.
    char message[CURL_ERROR_SIZE] = {};
    api.easy_setopt(curl, CURLOPT_URL, url_.c_str());
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits_.connectTimeoutMs);
    api.easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                    job ? limits_.transferTimeoutMs : limits_.logonTimeoutMs);
    // Name and password come from the user's netrc file if it has an entry for the server; none is
    // set here.
    api.easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    // CURLUSESSL_ALL makes the transfer fail when the server offers no TLS, rather than go on in
    // clear text.
    if (settings_.security == "starttls")
        api.easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Lets the destructor cut a transfer short instead of waiting out a hanging server.
    api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    api.easy_setopt(curl, CURLOPT_XFERINFODATA, &abort_);

    // reader and rcpt are declared out here because libcurl uses them in easy_perform, after the
    // block below has ended; slist_append copies its text, so the local string there may go.
    Reader reader{job ? &job->text : nullptr};
    curl_slist* rcpt = nullptr;
    std::string from = "<" + settings_.from + ">";
    if (job) {
        std::string to = "<" + job->to + ">";
        rcpt = api.slist_append(rcpt, to.c_str());
        api.easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
        api.easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        api.easy_setopt(curl, CURLOPT_READFUNCTION, ReadBody);
        api.easy_setopt(curl, CURLOPT_READDATA, &reader);
        api.easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    } else {
        // Connect, greet and authenticate, then stop: proof that mail works.
        api.easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    }
    CURLcode rc = api.easy_perform(curl);
    if (rc != CURLE_OK) *error = message[0] ? message : api.easy_strerror(rc);
    api.slist_free_all(rcpt);
    api.easy_cleanup(curl);
    return rc == CURLE_OK;
}

// Runs on the caller's thread, bypassing the queue; 0 means success.
int SmtpMailSession::Logon() {
    std::string error;
    if (Transfer(nullptr, &error)) return 0;
    if (debug_) debug_("mail: logon to " + url_ + " failed: " + error);
    return 1;
}

void SmtpMailSession::Send(const MailMessage& message) {
    std::string to;
    if (!EnvelopeAddress(message.address, &to)) {
        if (debug_) debug_("mail: not sent to an unusable address");
        ++failed_;
        return;
    }
    Job job{to, ComposeMailText(message, to, settings_.from, MailDateNow())};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() >= limits_.queueLimit) {
            if (debug_) debug_("mail: queue full, alert dropped");
            ++failed_;
            return;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SmtpMailSession::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void SmtpMailSession::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Tested before the queue is touched, so that what is left at the end is counted below and
        // not sent.
        if (stopping_) break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // Released for the transfer, so Send can go on queueing while a server is slow.
        lock.unlock();
        std::string error;
        const bool sent = Transfer(&job, &error);
        const bool cut = !sent && abort_;  // cut short by the end of the session
        if (!sent && !cut && debug_) debug_("mail: send to " + url_ + " failed: " + error);
        ++(sent ? sent_ : failed_);
        lock.lock();
        // A cut job is counted in both failed_ and dropped_, the latter for the destructor's
        // closing message.
        if (cut) ++dropped_;
        busy_ = false;
        idle_.notify_all();
    }
    dropped_ += queue_.size();
    failed_ += queue_.size();
    queue_.clear();
    busy_ = false;
    idle_.notify_all();
}

std::unique_ptr<IMailSession> SmtpMailSystem::Load(const MailSettings& given) {
    // No server means mail is not set up: no message, and libcurl is not loaded.
    if (given.server.empty()) return nullptr;
    MailSettings settings;
    std::string why;
    if (!CheckSmtpSettings(given, &settings, &why)) {
        if (debug_) debug_("mail: " + why);
        return nullptr;
    }
    if (!Curl().ok) {
        if (debug_) debug_("mail: libcurl cannot be loaded");
        return nullptr;
    }
    return std::make_unique<SmtpMailSession>(settings, limits, debug_);
}

}  // namespace kestrone
