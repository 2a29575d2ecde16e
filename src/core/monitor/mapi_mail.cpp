/*
 * Sends alert mail through a session obtained once, in the constructor, and reads the settings
 * that choose it. Without a session, Logon reports 2 while Send and Logoff do nothing.
 */
#include "monitor/mapi_mail.h"

#include "config/registry_key.h"

namespace kestrone {

CMapiMail::CMapiMail(const MailSettings& settings, IMailSystem* mail) {
    if (mail) session_ = mail->Load(settings);
}

CMapiMail::~CMapiMail() = default;

int CMapiMail::Logon() {
    if (!session_) return 2;
    // Set before the attempt, so Logoff reaches the session even after a refused logon.
    loggedOn_ = true;
    return session_->Logon() == 0 ? 0 : 1;
}

void CMapiMail::Logoff() {
    if (session_ && loggedOn_) session_->Logoff();
}

bool CMapiMail::Send(const std::string& name, const std::string& list, const std::string& subject,
                     const std::string& body) {
    std::string rest = list;
    while (true) {
        const size_t sep = rest.find(';');
        const std::string address = sep == std::string::npos ? rest : rest.substr(0, sep);
        if (session_) session_->Send(MailMessage{name, "SMTP:" + address, subject, body});
        // The last piece has no ";" after it and ends the loop; "a;b;" makes three messages, the
        // last with an empty address.
        if (sep == std::string::npos) return true;
        rest = rest.substr(sep + 1);
    }
}

MailSettings ReadMailSettings(IRegistryStore* store, const std::string& settingsPath) {
    CRegistryKey key(store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    MailSettings s;
    s.server = key.ReadString(settingsPath, "SmtpServer");
    uint32_t port = 0;
    // A missing value keeps the default port; only the low 16 bits count, so 0x10019 gives 25.
    if (key.ReadDword(settingsPath, "SmtpPort", port)) s.port = static_cast<int>(port & 0xFFFF);
    s.security = key.ReadString(settingsPath, "SmtpSecurity");
    s.from = key.ReadString(settingsPath, "SmtpFrom");
    return s;
}

}  // namespace kestrone
