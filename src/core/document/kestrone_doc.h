#pragma once

#include <memory>
#include <string>

#include "adapter/vga_adapter.h"
#include "document/pending_saves.h"
#include "document/update_texts.h"
#include "monitor/error_log.h"
#include "monitor/hardware_monitor.h"
#include "monitor/mapi_mail.h"

namespace kestrone {

// The extension of the help package (KSTHLP<language>.rcc): a Qt binary resource file with
// the page layouts and the help documents.
inline constexpr const char* kHelpPackageExtension = ".rcc";
inline constexpr const char* kStartupCaption = "Warring";

struct StartupOptions {
    // The window needs the help package; the headless monitor does not.
    bool checkHelpLibrary = true;
    // Without it the program ends in silence, with kStartupCheckStatus, when the card's
    // settings key is missing; with it the key is named and the status is kMissingSettingsStatus.
    bool nameMissingSettings = false;
};

// The exit status of a failed start-up check (sysexits' EX_CONFIG): this computer cannot be
// watched as it is, so a service manager must neither see success nor start it again and
// again (the system unit names it in RestartPreventExitStatus).
inline constexpr int kStartupCheckStatus = 78;
// The exit status of a start that named the missing settings key: the program cannot run.
inline constexpr int kMissingSettingsStatus = kStartupCheckStatus;

// The program's one document: it owns the adapter, the monitor, the error log, the mail
// sender and the paths, hands them the machine's ports, and its constructor runs the
// start-up checks. A failed check shows its message and ends the process with
// kStartupCheckStatus, a
// named missing settings key with kMissingSettingsStatus (through the exit port; where that
// returns, as in tests, the document stays unstarted and IsStarted() says so).
class CKestroneDoc {
public:
    explicit CKestroneDoc(const Ports& ports, const StartupOptions& options = {});
    ~CKestroneDoc();
    CKestroneDoc(const CKestroneDoc&) = delete;
    CKestroneDoc& operator=(const CKestroneDoc&) = delete;

    // ReadExpanded ("IniInfo", key) of Root.ini.
    std::string GetIniInfo(const std::string& key) const;
    bool IsStarted() const { return m_bStarted; }
    // The machine's ports, for what the document's users make themselves.
    const Ports& GetPorts() const { return m_ports; }

    // The sensor settings as they are now, or, when the store does not take them, kept to be
    // saved again (Problem() of m_PendingSaves says so). True when saved.
    bool SaveSettings();
    // What the user changed and the store has not taken, or that it cannot take changes;
    // empty when all is saved.
    std::string SaveProblem() const;
    // The exit steps, once: the fan back to the card and everything saved. What could not be
    // saved, or empty.
    const std::string& Finalize();
    const std::string& ExitSaveProblem() const { return m_exitProblem; }

    CVgaAdapter m_Adapter;
    CHardwareMonitor m_Monitor;
    CPendingSaves m_PendingSaves;
    CErrorLog m_ErrorLog;
    uint32_t m_bErrorLog = 0;
    uint32_t m_bEMailEnable = 0;
    std::string m_strEMail;
    AlertFlags m_AlertState;
    std::unique_ptr<CMapiMail> m_pMail;
    std::string m_strRegPath;
    std::string m_strHelpDll;
    std::string m_strRootIni;

private:
    bool Startup(const StartupOptions& options);
    bool End(const char* message, int status = kStartupCheckStatus);

    Ports m_ports;
    bool m_bStarted = false;
    bool m_bFinalized = false;
    std::string m_exitProblem;
};

}  // namespace kestrone
