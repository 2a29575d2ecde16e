#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrone {

// Where alert mail goes. Kept beside the settings values of the card (see CMapiMail);
// credentials are never part of it: the SMTP transport takes them from ~/.netrc.
struct MailSettings {
    std::string server;    // host name; empty: no SMTP server configured
    int port = 0;          // 0: the default of the security mode
    std::string security;  // "none", "starttls" or "tls"
    std::string from;      // sender address
};

// One message for one recipient.
struct MailMessage {
    std::string recipientName;
    std::string address;  // with its address type, "SMTP:user@example.com"
    std::string subject;
    std::string body;
};

// What a transport has done with the messages handed to it so far.
struct MailTally {
    uint64_t sent = 0;    // delivered (SMTP accepted it, or the outbox file was written)
    uint64_t failed = 0;  // given up on: refused, unusable address, queue full, cut short
};

// A loaded mail transport.
class IMailSession {
public:
    virtual ~IMailSession() = default;
    // Safe to call from any thread; a transport that keeps no count says zero.
    virtual MailTally Tally() const { return {}; }
    // Proves that mail works: 0 success, 1 refused or failed.
    virtual int Logon() = 0;
    virtual void Logoff() = 0;
    // Hands the message over without waiting on the network; failures are not reported.
    virtual void Send(const MailMessage& message) = 0;
};

class IMailSystem {
public:
    virtual ~IMailSystem() = default;
    // The transport for these settings, or nullptr when none is configured.
    virtual std::unique_ptr<IMailSession> Load(const MailSettings& settings) = 0;
};

}  // namespace kestrone
