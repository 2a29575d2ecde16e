#include "document/preferences.h"

#include "config/registry_key.h"
#include "config/system_variables.h"
#include "document/kestrone_doc.h"
#include "ports/ports.h"

namespace kestrone {

namespace {

std::string ModuleFileName() {
    IOSIdentity* os = Ports::Current().os;
    return os ? os->GetModuleFileName() : std::string();
}

// The program file's name without its extension, as message boxes are captioned.
std::string ApplicationName() {
    std::string name = ModuleFileName();
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? std::string("Kestrone") : name;
}

void Message(const std::string& caption, const std::string& text) {
    if (IUserMessages* m = Ports::Current().messages) m->MessageBox(caption, text);
}

CRegistryKey MachineKey() {
    CRegistryKey key;
    key.SetRoot(HKEY_LOCAL_MACHINE);
    return key;
}

}  // namespace

CPreferences::CPreferences(std::string settingsKey, MailState mail)
    : settingsKey_(std::move(settingsKey)), state_(mail) {}

CPreferences CPreferences::Of(CKestroneDoc& doc) {
    return CPreferences(doc.m_strRegPath, {doc.m_bEMailEnable, doc.m_strEMail, doc.m_pMail});
}

std::string CPreferences::StartupCommandLine() {
    return CSystemVariables().GetVariable("Path") + "/" + ApplicationName() + ".exe -M";
}

void CPreferences::Load() {
    const CRegistryKey key = MachineKey();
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
            Message("Warring!", "E-Mail address can not empty!");
            return false;
        }
        state_.sender = std::make_unique<CMapiMail>(ReadMailSettings(settingsKey_));
        switch (state_.sender->Logon()) {
            case 0:
                break;
            case 1:
                Message(ApplicationName(), "Initial Email false!");
                if (abandon) abandon();
                return false;
            default:
                state_.sender.reset();
                Message(ApplicationName(), "Can not load MAPI32.DLL");
                if (abandon) abandon();
                return false;
        }
    }

    CRegistryKey key = MachineKey();
    key.WriteDword(settingsKey_, "Startup", startup ? 1 : 0);
    key.WriteDword(settingsKey_, "EMailEnable", mail ? 1 : 0);
    state_.enabled = mail ? 1 : 0;
    key.WriteString(settingsKey_, "EMail", address);
    state_.address = address;

    if (IAutostart* autostart = Ports::Current().autostart) {
        std::string error;
        if (!(startup ? autostart->Set(StartupCommandLine(), &error) : autostart->Clear(&error)))
            Message(ApplicationName(), error);
    }
    return true;
}

}  // namespace kestrone
