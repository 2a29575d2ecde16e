/*
 * Loads the program-wide options and puts changed ones into effect. Apply first checks the mail
 * options and logs a new sender on, then updates the document through the references it holds, and
 * last saves through StoreOptions. With a pending list the save goes through its Run, and Load
 * prefers options still waiting there to those in the registry. The session start is set inside
 * the same save as the registry values, and its error text travels back separately to be shown
 * afterwards.
 */
#include "document/preferences.h"

#include <memory>

#include "config/registry_key.h"
#include "config/system_variables.h"
#include "document/kestrone_doc.h"
#include "document/pending_saves.h"
#include "ports/ports.h"

namespace kestrone {

namespace {

constexpr const char* kPreferencesKind = "the preferences";

// The program file's name without its extension, as message boxes are captioned.
std::string ApplicationName(IOSIdentity* os) {
    std::string name = os ? os->GetModuleFileName() : std::string();
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // The path is already cut off, so a dot in a folder name cannot be taken for the extension.
    // The test for dot > 0 keeps a name such as ".tool" whole, which would otherwise become empty.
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

// What Apply stores.
struct StoredOptions {
    bool startup = false, mail = false;
    std::string address, commandLine;
};

// The options and the session start in one transaction, so a crash or a full disk never
// leaves some of them new and others old. The session start's own failure is said in
// `autostartError` and does not undo the rest.
bool StoreOptions(const Ports& ports, const std::string& settingsKey, const StoredOptions& o,
                  std::string* autostartError) {
    // Shared by both ways of saving, inside a transaction or without a store. The && chain stops
    // at the first refused write.
    auto body = [&](IRegistryStore* store) {
        CRegistryKey key = MachineKey(store);
        const bool written = key.WriteDword(settingsKey, "Startup", o.startup ? 1 : 0) &&
                             key.WriteDword(settingsKey, "EMailEnable", o.mail ? 1 : 0) &&
                             key.WriteString(settingsKey, "EMail", o.address);
        // A refused write returns before the session start is touched. With no store at all the
        // writes are not held against the save, and the session start is still set or cleared.
        if (!written && store) return false;
        if (IAutostart* autostart = ports.autostart) {
            std::string error;
            if (!(o.startup ? autostart->Set(o.commandLine, &error) : autostart->Clear(&error)))
                *autostartError = error;
        }
        return true;
    };
    if (!ports.store) return body(nullptr);
    return ports.store->Transaction([&](IRegistryStore& store) { return body(&store); });
}

}  // namespace

CPreferences::CPreferences(const Ports& ports, std::string settingsKey, MailState mail,
                           CPendingSaves* pending)
    : ports_(ports), settingsKey_(std::move(settingsKey)), state_(mail), pending_(pending) {}

CPreferences CPreferences::Of(CKestroneDoc& doc) {
    // The mail state binds references to the document's own members, in the field order of
    // MailState, so the result must not outlive the document.
    return CPreferences(doc.GetPorts(), doc.m_strRegPath,
                        {doc.m_bEMailEnable, doc.m_strEMail, doc.m_pMail}, &doc.m_PendingSaves);
}

std::string CPreferences::StartupCommandLine() const {
    return CSystemVariables(ports_.os).GetVariable("Path") + "/" + ApplicationName(ports_.os) +
           ".exe -M";
}

void CPreferences::Load() {
    // Waiting options win because the registry does not hold them yet. The cast relies on Apply
    // handing Run a StoredOptions under this same kind; another type there would throw.
    if (const std::any* kept = pending_ ? pending_->Shown(kPreferencesKind) : nullptr) {
        const auto& o = std::any_cast<const StoredOptions&>(*kept);
        startup = o.startup;
        mail = o.mail;
        address = o.address;
        return;
    }
    const CRegistryKey key = MachineKey(ports_.store);
    // The results of the reads are not checked, so these zeros make a missing value come out as
    // off.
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
                // Drops the sender that could not be used, so the document's pointer is null after
                // this result.
                state_.sender.reset();
                Message(ports_, ApplicationName(ports_.os), "Can not load MAPI32.DLL");
                if (abandon) abandon();
                return false;
        }
    }

    // Assigned before the save, so the mail options are in effect for the document whatever the
    // store answers.
    state_.enabled = mail ? 1 : 0;
    state_.address = address;
    const StoredOptions options{startup, mail, address, StartupCommandLine()};
    auto autostartError = std::make_shared<std::string>();
    // Captures copies and a shared error string, nothing of this object, so the closure stays
    // valid even if it is kept and run after Apply has returned.
    auto save = [ports = ports_, key = settingsKey_, options, autostartError] {
        return StoreOptions(ports, key, options, autostartError.get());
    };
    saved_ = pending_ ? pending_->Run(kPreferencesKind, save, options) : save();
    if (!autostartError->empty()) Message(ports_, ApplicationName(ports_.os), *autostartError);
    return true;
}

}  // namespace kestrone
