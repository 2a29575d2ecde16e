#include "pages/preferences_page.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

#include "controls/icon_button.h"
#include "controls/transparent_controls.h"
#include "document/kestrone_doc.h"
#include "document/preferences.h"
#include "ports/ports.h"

namespace kestrone {

namespace {

constexpr const char* kLogFilter = "Log File (*.Log)";
constexpr const char* kLogExtension = "log";
// The longest text the settings reads give back (a 1024-byte buffer with its zero).
constexpr int kMaxAddressLength = 1023;

void Message(const Ports& ports, const std::string& caption, const std::string& text) {
    if (IUserMessages* m = ports.messages) m->MessageBox(caption, text);
}

// A yes-or-no question in the program's question dialog, without a countdown: only Yes is a
// yes; a dialog that cannot be shown is a no.
bool AskYesNo(const Ports& ports, const std::string& title, const std::string& message) {
    if (!ports.question) return false;
    CountdownRequest request;
    request.title = title;
    request.message = message;
    request.width = 350;
    request.height = 175;
    request.messageRect = {20, 20, 330, 110};
    request.progressRect = {};
    request.ticks = 0;
    request.timeoutAction = CountdownRequest::kKeepOpen;
    return ports.question->Run(request) == kCountdownYes;
}

QString NativeSaveDialog(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds the extension itself, so its question about replacing a file is about
    // the name that will be written.
    dialog.setDefaultSuffix(QString::fromLatin1(kLogExtension));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

}  // namespace

CPreferencesPage::CPreferencesPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CSidePage(131, doc, host, parent), m_saveFileDialog(NativeSaveDialog) {}

void CPreferencesPage::OnInitDialog() {
    m_btnOK = Control<CIconButton>(1);
    m_btnCancel = Control<CIconButton>(2);
    m_btnSetDefault = Control<CIconButton>(1060);
    m_chkStartup = Control<CTransparentCheckBox>(1001);
    m_chkEMail = Control<CTransparentCheckBox>(1016);
    m_stTitle = Control<CTransparentStatic>(1005);
    m_stErrorLog = Control<CTransparentStatic>(1007);
    m_stEMail = Control<CTransparentStatic>(1009);
    m_stSmtp = Control<CTransparentStatic>(1011);
    m_btnCheckLog = Control<CIconButton>(3);
    m_btnSaveAs = Control<CIconButton>(5);
    m_btnCleanLog = Control<CIconButton>(4);
    m_editEMail = Control<QLineEdit>(1010);

    if (m_btnOK) m_btnOK->SetIcons(132);
    if (m_btnCancel) m_btnCancel->SetIcons(133);
    const std::pair<CIconButton*, void (CPreferencesPage::*)()> handlers[] = {
        {m_btnOK, &CPreferencesPage::OnOK},
        {m_btnCancel, &CPreferencesPage::OnCancel},
        {m_btnSetDefault, &CPreferencesPage::OnSetDefault},
        {m_btnCheckLog, &CPreferencesPage::OnCheckLogFile},
        {m_btnCleanLog, &CPreferencesPage::OnCleanLogFile},
        {m_btnSaveAs, &CPreferencesPage::OnSaveAs},
    };
    for (const auto& [button, handler] : handlers) {
        if (!button) continue;
        button->SetTransparentBackground(true);
        connect(button, &QAbstractButton::clicked, this, handler);
    }
    // The template marks the three log buttons as default too; Enter must still mean OK.
    for (CIconButton* b : {m_btnCheckLog, m_btnCleanLog, m_btnSaveAs})
        if (b) b->setDefault(false);
    // Longer text would be stored but not read back, here or at the next start.
    if (m_editEMail) m_editEMail->setMaxLength(kMaxAddressLength);

    Describe(1010, QStringLiteral("E-mail address"));
    Describe(3, {}, QStringLiteral("Opens the error log in a text viewer"));
    Describe(4, {}, QStringLiteral("Empties the error log"));
    Describe(5, {}, QStringLiteral("Saves a copy of the error log"));
    Describe(1060, {}, QStringLiteral("Sets every sensor setting back to the card's defaults"));
}

void CPreferencesPage::LoadOptions() {
    CPreferences options = CPreferences::Of(*m_pDoc);
    options.Load();
    if (m_chkStartup) m_chkStartup->setChecked(options.startup);
    if (m_chkEMail) m_chkEMail->setChecked(options.mail);
    if (m_editEMail) m_editEMail->setText(QString::fromStdString(options.address));
}

void CPreferencesPage::OnOK() {
    CPreferences options = CPreferences::Of(*m_pDoc);
    options.startup = m_chkStartup && m_chkStartup->isChecked();
    options.mail = m_chkEMail && m_chkEMail->isChecked();
    options.address = m_editEMail ? m_editEMail->text().toStdString() : std::string();
    if (!options.Apply([this] { OnCancel(); })) return;
    // In effect, and saved when the store takes them: the page stays with the user's
    // values while the window says why they were not saved.
    if (!options.Saved()) {
        if (m_pHost) m_pHost->ShowSaveProblem();
        return;
    }
    done(QDialog::Accepted);
    if (m_pHost) m_pHost->SlidePanel(false);
}

void CPreferencesPage::OnCancel() {
    EndAndClose();
}

void CPreferencesPage::OnSetDefault() {
    if (!AskYesNo(m_pDoc->GetPorts(), "Set Default",
                  "Set every sensor setting back to the card's defaults?\nThe limits, alarms "
                  "and fan temperatures chosen on the other pages are replaced."))
        return;
    if (const VgaInfo* info = m_pDoc->m_Adapter.GetVgaInfo()) {
        m_pDoc->m_Monitor.ReloadSettings(
            HKEY_LOCAL_MACHINE,
            "Software\\Dravo\\Ostrevan\\" + info->subsystemDeviceId + "\\default");
        // The reload saves them itself but keeps no word of a save that failed.
        if (!m_pDoc->SaveSettings() && m_pHost) m_pHost->ShowSaveProblem();
    }
    EndAndClose();
}

void CPreferencesPage::OnCheckLogFile() {
    SayIfNotOpened(m_pDoc->GetPorts(), m_pDoc->m_ErrorLog.OpenInViewer(),
                   m_pDoc->m_ErrorLog.GetPath());
}

void CPreferencesPage::OnCleanLogFile() {
    if (!AskYesNo(m_pDoc->GetPorts(), "Clean Log File",
                  "Empty the error log?\nIts records cannot be brought back."))
        return;
    m_pDoc->m_ErrorLog.Clear();
}

void CPreferencesPage::OnSaveAs() {
    QString target =
        m_saveFileDialog ? m_saveFileDialog(this, QString::fromLatin1(kLogFilter)) : QString();
    if (target.isEmpty()) return;
    // The default extension goes on a name given without one. Nobody was asked whether a
    // file of that longer name may be replaced, so such a file is kept.
    bool asked = true;
    if (QFileInfo(target).suffix().isEmpty()) {
        target += QLatin1Char('.') + QLatin1String(kLogExtension);
        asked = false;
    }
    IShell* shell = m_pDoc->GetPorts().shell;
    if (!shell) return;
    if (shell->CopyFile(m_pDoc->m_ErrorLog.GetPath(), target.toStdString(), !asked)) return;
    const std::string name = target.toStdString();
    Message(m_pDoc->GetPorts(), "Kestrone",
            !asked && QFileInfo::exists(target)
                ? name + " already exists. To replace it, choose it by its full name."
                : "The error log could not be saved as " + name + ".");
}

}  // namespace kestrone
