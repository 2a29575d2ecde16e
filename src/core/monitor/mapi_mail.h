#pragma once

#include <memory>
#include <string>

#include "ports/mail.h"
#include "ports/registry_store.h"

namespace kestrone {

// Alert mail: one message per address of a ";"-separated list, through the machine's
// mail transport.
class CMapiMail {
public:
    // Loads the transport the settings describe; none when nothing is configured.
    CMapiMail(const MailSettings& settings, IMailSystem* mail);
    ~CMapiMail();
    CMapiMail(const CMapiMail&) = delete;
    CMapiMail& operator=(const CMapiMail&) = delete;

    // 0 success; 1 refused or failed; 2 no transport ("Can not load MAPI32.DLL").
    int Logon();
    void Logoff();
    // Splits the list at each ";" exactly as written and hands one message per piece to the
    // transport, the address typed "SMTP:". Always true: failures are not detected.
    // The transport's count of messages delivered and given up on.
    MailTally Tally() const { return session_ ? session_->Tally() : MailTally{}; }
    bool Send(const std::string& name, const std::string& list, const std::string& subject,
              const std::string& body);

private:
    std::unique_ptr<IMailSession> session_;
    bool loggedOn_ = false;
};

// The mail settings kept beside the card's settings values: "SmtpServer", "SmtpPort",
// "SmtpSecurity", "SmtpFrom" under HKEY_LOCAL_MACHINE\<settingsPath>.
MailSettings ReadMailSettings(IRegistryStore* store, const std::string& settingsPath);

}  // namespace kestrone
