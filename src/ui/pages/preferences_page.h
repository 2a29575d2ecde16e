#pragma once

#include <functional>

#include <QString>

#include "pages/side_page.h"

class QLineEdit;

namespace kestrone {

class CIconButton;
class CTransparentCheckBox;
class CTransparentStatic;

// Program-wide options: start with the system, alarm mail and its address, the error log's
// three actions, and "Set Default" for every sensor setting of the card.
class CPreferencesPage : public CSidePage {
    Q_OBJECT
public:
    // Asks where to save a copy of the log; an empty answer is a cancel.
    using SaveFileDialog = std::function<QString(QWidget* parent, const QString& filter)>;

    CPreferencesPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent);

    void OnInitDialog() override;
    void LoadOptions() override;

    // Tests answer the save dialog themselves, so no modal dialog waits.
    void SetSaveFileDialog(SaveFileDialog dialog) { m_saveFileDialog = std::move(dialog); }

private:
    void OnOK();
    void OnCancel();
    void OnSetDefault();
    void OnCheckLogFile();
    void OnCleanLogFile();
    void OnSaveAs();

    CIconButton* m_btnOK = nullptr;
    CIconButton* m_btnCancel = nullptr;
    CIconButton* m_btnSetDefault = nullptr;
    CTransparentCheckBox* m_chkStartup = nullptr;
    CTransparentCheckBox* m_chkEMail = nullptr;
    CTransparentStatic* m_stTitle = nullptr;
    CTransparentStatic* m_stErrorLog = nullptr;
    CTransparentStatic* m_stEMail = nullptr;
    CTransparentStatic* m_stSmtp = nullptr;
    CIconButton* m_btnCheckLog = nullptr;
    CIconButton* m_btnSaveAs = nullptr;
    CIconButton* m_btnCleanLog = nullptr;
    QLineEdit* m_editEMail = nullptr;
    SaveFileDialog m_saveFileDialog;
};

}  // namespace kestrone
