#include "sim/outbox_mail.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "common/smtp_mail.h"
#include "monitor/mail_text.h"

namespace kestrone {

namespace {

class OutboxSession final : public IMailSession {
public:
    OutboxSession(std::string folder, std::string from)
        : folder_(std::move(folder)), from_(std::move(from)) {}

    int Logon() override {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        return std::filesystem::is_directory(folder_) ? 0 : 1;
    }
    void Logoff() override {}
    MailTally Tally() const override { return {sent_.load(), failed_.load()}; }
    void Send(const MailMessage& message) override { ++(Deliver(message) ? sent_ : failed_); }

private:
    bool Deliver(const MailMessage& message) {
        std::string to;
        if (!EnvelopeAddress(message.address, &to)) return false;
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        // The next free number, so earlier mail is never overwritten.
        for (int n = 1; n < 1000000; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/%06d.eml", n);
            std::string path = folder_ + name;
            // Created exclusively and never through a link: a name already taken, even by a
            // dangling link, is passed over instead of written through.
            const int fd =
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST || errno == ELOOP) continue;
                return false;
            }
            const std::string text = ComposeMailText(message, to, from_, MailDateNow());
            size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            return ::close(fd) == 0 && done == text.size();
        }
        return false;
    }

    std::string folder_, from_;
    std::atomic<uint64_t> sent_{0}, failed_{0};
};

}  // namespace

std::unique_ptr<IMailSession> OutboxMailSystem::Load(const MailSettings& settings) {
    if (!settings.server.empty() && smtp_) return smtp_->Load(settings);
    // The sender goes into a header: the same check as the SMTP path, so a setting cannot
    // add headers of its own.
    std::string from;
    if (!EnvelopeAddress(settings.from, &from)) from = "kestrone@localhost";
    return std::make_unique<OutboxSession>(outbox_, from);
}

}  // namespace kestrone
