/*
 * Runs the start-up checks, collects the paths and mail settings the rest of the program uses, and
 * carries out the exit steps. The constructor calls Startup(), which goes from Root.ini to the
 * adapter, the supported models and the monitor, each step building on the one before. A failed
 * check leaves through End(); a mail problem only switches the mail off. Saves of the sensor
 * settings go through m_PendingSaves, so a failed one is still known when Finalize() makes the
 * last try.
 */
#include "document/kestrone_doc.h"

#include "config/profile_file.h"
#include "config/registry_key.h"
#include "config/system_variables.h"

namespace kestrone {

namespace {

// Far above the few hundred bytes Root.ini holds.
constexpr size_t kMaxRootIni = 1u << 20;

void Message(const Ports& ports, const std::string& caption, const char* text) {
    if (IUserMessages* m = ports.messages) m->MessageBox(caption, text);
}

// The application's name as message boxes show it: the program file's name without its
// extension.
std::string ApplicationCaption(IOSIdentity* os) {
    // A path such as "C:\Tools\Monitor.exe" gives "Monitor". A dot in first place is kept as part
    // of the name, and an empty name falls back to a fixed one.
    std::string name = os ? os->GetModuleFileName() : std::string();
    name = name.substr(
        name.find_last_of("\\/") == std::string::npos ? 0 : name.find_last_of("\\/") + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name.empty() ? std::string("Kestrone") : name;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

CKestroneDoc::CKestroneDoc(const Ports& ports, const StartupOptions& options)
    : m_Adapter(true, ports),
      m_Monitor(ports, ProgramFolderBusLibrary(ports)),
      m_PendingSaves(ports.store),
      m_ErrorLog(ports),
      m_ports(ports) {
    // The members above take the ports parameter because m_ports is declared after them and so is
    // built last. Startup() uses m_ports and those members, so it has to wait for the
    // constructor's body.
    m_bStarted = Startup(options);
}

bool CKestroneDoc::SaveSettings() {
    // The lambda is kept when the save fails and calls SaveNow() afresh on each retry, so a later
    // try saves the settings of that moment.
    return m_PendingSaves.Run("the sensor settings", [this] { return m_Monitor.SaveNow(); });
}

std::string CKestroneDoc::SaveProblem() const {
    if (std::string problem = m_PendingSaves.Problem(); !problem.empty()) return problem;
    const std::string readOnly = m_ports.store ? m_ports.store->ReadOnlyReason() : std::string();
    return readOnly.empty() ? std::string()
                            : "Settings are read-only (" + readOnly + "); changes are not saved";
}

const std::string& CKestroneDoc::Finalize() {
    // Later calls give the first call's result without touching the monitor or the store again.
    if (m_bFinalized) return m_exitProblem;
    m_bFinalized = true;
    // The settings are saved by the monitor's own exit step, after the fan is safe.
    const bool settings = m_Monitor.Finalize();
    // Only records the outcome: true drops a sensor save kept from earlier, false keeps an entry
    // that no retry can clear, so the settings are named in the exit problem.
    m_PendingSaves.Run("the sensor settings", [settings] { return settings; });
    m_PendingSaves.Retry();
    if (!m_PendingSaves.Empty())
        m_exitProblem = "at exit, " + m_PendingSaves.Kinds() + " could not be saved (" +
                        m_PendingSaves.Reason() + "); the changes are lost";
    return m_exitProblem;
}

CKestroneDoc::~CKestroneDoc() = default;

// Returns false so that a check can end with "return End(...)". Where the exit port is absent or
// returns, that false becomes m_bStarted.
bool CKestroneDoc::End(const char* message, int status) {
    if (message) Message(m_ports, kStartupCaption, message);
    if (IProcess* p = m_ports.process) p->ExitProcess(status);
    return false;
}

bool CKestroneDoc::Startup(const StartupOptions& options) {
    const CSystemVariables vars(m_ports.os);
    const std::string folder = vars.GetVariable("Path");
    m_strRootIni = folder + "/Root.ini";
    // Only a plain file that can be read: a folder of that name would read as an empty file.
    IFiles* files = m_ports.files;
    std::string rootIni;
    // The text read here is dropped; the call only proves the file readable. Past this check files
    // is not null, which the help package lookup below relies on.
    if (!files || !files->ReadFile(m_strRootIni, kMaxRootIni, &rootIni))
        return End("Open Root.ini error!");

    const VgaInfo* info = m_Adapter.IsDetected() ? m_Adapter.GetVgaInfo() : nullptr;
    if (!info) return End("Please update driver first!");
    const std::string id = info->subsystemDeviceId;
    // The key is specific to the card, so the adapter must be known before the monitor, the log
    // switch and the mail settings can be read.
    m_strRegPath = "Software\\Dravo\\Ostrevan\\" + id + "\\save";

    const std::string models =
        Upper(CProfileFile(m_strRootIni, files).ReadString("IniInfo", "SupportModelSID", ""));
    // A substring search in the upper-cased list, so the separators between the ids do not matter.
    // A missing entry reads as an empty list.
    if (models.find(id) == std::string::npos)
        return End("This program only supports Dravo Talvex Display Adapters with Vorn Function!");

    if (m_Monitor.Initialize(HKEY_LOCAL_MACHINE, m_strRegPath) != 0) {
        if (!options.nameMissingSettings) return End(nullptr);
        const std::string text = "The card's settings key HKEY_LOCAL_MACHINE\\" + m_strRegPath +
                                 " is missing: there is nothing to monitor.";
        return End(text.c_str(), kMissingSettingsStatus);
    }

    m_pMail.reset();
    CRegistryKey key(m_ports.store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    key.ReadDword(m_strRegPath, "ErrorLog", m_bErrorLog);
    key.ReadDword(m_strRegPath, "EMailEnable", m_bEMailEnable);
    if (m_bEMailEnable) {
        m_pMail = std::make_unique<CMapiMail>(ReadMailSettings(m_ports.store, m_strRegPath),
                                              m_ports.mail);
        // Neither failure stops the start. Both clear the flag and the sender together, which the
        // periodic update tests before it mails; only result 1 needs a Logoff() first.
        switch (m_pMail->Logon()) {
            case 0:
                break;
            case 1:
                Message(m_ports, ApplicationCaption(m_ports.os), "Initial Email false!");
                m_bEMailEnable = 0;
                m_pMail->Logoff();
                m_pMail.reset();
                break;
            default:
                Message(m_ports, ApplicationCaption(m_ports.os), "Can not load MAPI32.DLL");
                m_bEMailEnable = 0;
                m_pMail.reset();
                break;
        }
    }
    m_strEMail = key.ReadString(m_strRegPath, "EMail");

    m_strHelpDll = folder + "/KSTHLP" + vars.GetVariable("Lang") + kHelpPackageExtension;
    if (options.checkHelpLibrary) {
        // The package for the language is preferred, then the one without a language in its name.
        // Without the check the first path stays, whether or not the file exists.
        if (!files->Exists(m_strHelpDll)) m_strHelpDll = folder + "/KSTHLP" + kHelpPackageExtension;
        if (!files->Exists(m_strHelpDll)) return End("Help file not found!");
    }
    return true;
}

std::string CKestroneDoc::GetIniInfo(const std::string& key) const {
    return CProfileFile(m_strRootIni, m_ports.files)
        .ReadExpanded(CSystemVariables(m_ports.os), "IniInfo", key, "");
}

}  // namespace kestrone
