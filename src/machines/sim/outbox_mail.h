#pragma once

#include <memory>
#include <string>

#include "ports/mail.h"

namespace kestrone {

// The simulated machine's mail: with an SMTP server configured, real SMTP; without one,
// each message becomes an .eml file in the machine's outbox folder, numbered in order.
class OutboxMailSystem final : public IMailSystem {
public:
    OutboxMailSystem(std::string outboxFolder, IMailSystem* smtp)
        : outbox_(std::move(outboxFolder)), smtp_(smtp) {}
    std::unique_ptr<IMailSession> Load(const MailSettings& settings) override;

private:
    std::string outbox_;
    IMailSystem* smtp_;
};

}  // namespace kestrone
