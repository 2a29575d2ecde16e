#include "document/preferences.h"

#include "config/registry_key.h"
#include "config/system_variables.h"
#include "document/kestrone_doc.h"
#include "ports/ports.h"

namespace kestrone {

namespace {

// The program file's name without its extension, as message boxes are captioned.
std::string ApplicationName(IOSIdentity* os) {
    std::string name = os ? os->GetModuleFileName() : std::string();
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? std::string("Kestrone") : name;
}

void Message(const Ports& ports, const std::string& caption, const std::string& text) {
    if (IUserMessages* m = ports.messages) m->MessageBox(caption, text);
}

CRegistryKey MachineKey(IRegistryStore* store) {
    CRegistryKey key(store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    return key;
}

}  // namespace

CPreferences::CPreferences(const Ports& ports, std::string settingsKey, MailState mail)
    : ports_(ports), settingsKey_(std::move(settingsKey)), state_(mail) {}

CPreferences CPreferences::Of(CKestroneDoc& doc) {
    return CPreferences(doc.GetPorts(), doc.m_strRegPath,
                        {doc.m_bEMailEnable, doc.m_strEMail, doc.m_pMail});
}

std::string CPreferences::StartupCommandLine() const {
    return CSystemVariables(ports_.os).GetVariable("Path") + "/" + ApplicationName(ports_.os) +
           ".exe -M";
}

void CPreferences::Load() {
    const CRegistryKey key = MachineKey(ports_.store);
    uint32_t startupValue = 0, mailValue = 0;
    key.ReadDword(settingsKey_, "Startup", startupValue);
    key.ReadDword(settingsKey_, "EMailEnable", mailValue);
    startup = startupValue != 0;
    mail = mailValue != 0;
    address = key.ReadString(settingsKey_, "EMail");
}

bool CPreferences::Apply(const std::function<void()>& abandon) {
    if (mail) {
        if (address.empty()) {
            if (abandon) abandon();
            Message(ports_, "Warring!", "E-Mail address can not empty!");
            return false;
        }
        state_.sender =
            std::make_unique<CMapiMail>(ReadMailSettings(ports_.store, settingsKey_), ports_.mail);
        switch (state_.sender->Logon()) {
            case 0:
                break;
            case 1:
                Message(ports_, ApplicationName(ports_.os), "Initial Email false!");
                if (abandon) abandon();
                return false;
            default:
                state_.sender.reset();
                Message(ports_, ApplicationName(ports_.os), "Can not load MAPI32.DLL");
                if (abandon) abandon();
                return false;
        }
    }

    CRegistryKey key = MachineKey(ports_.store);
    key.WriteDword(settingsKey_, "Startup", startup ? 1 : 0);
    key.WriteDword(settingsKey_, "EMailEnable", mail ? 1 : 0);
    state_.enabled = mail ? 1 : 0;
    key.WriteString(settingsKey_, "EMail", address);
    state_.address = address;

    if (IAutostart* autostart = ports_.autostart) {
        std::string error;
        if (!(startup ? autostart->Set(StartupCommandLine(), &error) : autostart->Clear(&error)))
            Message(ports_, ApplicationName(ports_.os), error);
    }
    return true;
}

}  // namespace kestrone
