#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ports/mail.h"

namespace kestrone {

// How long mail may take. The monitor never waits for any of it: sends go to a queue.
struct SmtpLimits {
    long connectTimeoutMs = 10000;
    long transferTimeoutMs = 30000;  // one message
    long logonTimeoutMs = 10000;     // the proof at start-up, which the caller waits for
    long drainOnCloseMs = 5000;      // queued alerts still sent when the session ends
    size_t queueLimit = 64;          // messages waiting; later ones are dropped
};

// SMTP through libcurl. One background thread sends queued messages in order, one
// connection per message; a refusing or hanging server costs at most that message.
// Credentials come only from ~/.netrc (libcurl's reader); they are never stored or shown.
class SmtpMailSession final : public IMailSession {
public:
    SmtpMailSession(const MailSettings& settings, const SmtpLimits& limits,
                    std::function<void(const std::string&)> debug);
    ~SmtpMailSession() override;

    int Logon() override;
    void Logoff() override {}
    void Send(const MailMessage& message) override;
    MailTally Tally() const override { return {sent_.load(), failed_.load()}; }

    // Waits until the queue is empty and the sender idle (for orderly exits and tests).
    void Flush();
    // The URL libcurl connects to, for diagnostics.
    const std::string& Url() const { return url_; }

private:
    struct Job {
        std::string to, text;
    };
    void Run();
    bool Transfer(const Job* job, std::string* error);

    MailSettings settings_;
    SmtpLimits limits_;
    std::function<void(const std::string&)> debug_;
    std::string url_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    size_t dropped_ = 0;  // alerts not sent because the session ended
    std::atomic<uint64_t> sent_{0}, failed_{0};
    std::atomic<bool> abort_{false};
    std::thread worker_;
};

class SmtpMailSystem final : public IMailSystem {
public:
    explicit SmtpMailSystem(std::function<void(const std::string&)> debug = {})
        : debug_(std::move(debug)) {}
    std::unique_ptr<IMailSession> Load(const MailSettings& settings) override;
    SmtpLimits limits;

private:
    std::function<void(const std::string&)> debug_;
};

// RFC 5322 date of now, in local time.
std::string MailDateNow();
// The settings an SMTP session can use safely: security none, starttls or tls (any case);
// the server a plain host name; an unusable sender replaced by a default. False with the
// reason otherwise.
bool CheckSmtpSettings(const MailSettings& in, MailSettings* out, std::string* why);

}  // namespace kestrone
