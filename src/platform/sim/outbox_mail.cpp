/*
 * Delivers mail either through SMTP, when a server is set and an SMTP system is present, or as
 * numbered .eml files in a folder. Load makes that choice once per session; the file session then
 * keeps no connection, so Logon just prepares the folder and Logoff has nothing to do.
 */
#include "platform/sim/outbox_mail.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "monitor/mail_text.h"
#include "platform/host/smtp_mail.h"

namespace kestrone {

namespace {

class OutboxSession final : public IMailSession {
public:
    OutboxSession(std::string folder, std::string from) : folder_(std::move(folder)), from_(std::move(from)) {}

    int Logon() override {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        // The folder's presence decides, not ec: an existing folder gives 0, a plain file in its
        // place 1.
        return std::filesystem::is_directory(folder_) ? 0 : 1;
    }
    void Logoff() override {}
    void Send(const MailMessage& message) override {
        std::string to;
        if (!EnvelopeAddress(message.address, &to)) return;
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        // The next free number, so earlier mail is never overwritten.
        for (int n = 1; n < 1000000; ++n) {
            char name[32];
            // For n = 7 this gives "/000007.eml"; six digits hold the loop's largest number,
            // 999999.
            std::snprintf(name, sizeof name, "/%06d.eml", n);
            std::string path = folder_ + name;
            if (std::filesystem::exists(path)) continue;
            std::ofstream out(path, std::ios::binary);
            out << ComposeMailText(message, to, from_, MailDateNow());
            return;
        }
    }

private:
    std::string folder_, from_;
};

}  // namespace

std::unique_ptr<IMailSession> OutboxMailSystem::Load(const MailSettings& settings) {
    if (!settings.server.empty() && smtp_) return smtp_->Load(settings);
    return std::make_unique<OutboxSession>(outbox_, settings.from.empty() ? "kestrone@localhost" : settings.from);
}

}  // namespace kestrone
