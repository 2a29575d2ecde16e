#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CIconButton;
class CRulerSlider;
class CTransparentCheckBox;
class CTransparentStatic;
struct VoltItem;

// The high and low warning limits of one supply voltage and how a breach is reported, on a
// two-thumb ruler in hundredths of a volt. One class for the three voltage templates (137, 143,
// 144); OK stores what the labels show, two decimals of a volt.
class CVoltWarningPage : public CSidePage {
    Q_OBJECT
public:
    CVoltWarningPage(int templateId, CKestroneDoc* doc, IPageHost* host, QWidget* parent);

    // The progress bar 1052 becomes the ruler.
    QWidget* CreateControl(const DialogControl& control, QWidget* parent) override;
    void OnInitDialog() override;
    // 5106 binds the first voltage item, 5107 the second; any other id unbinds the page and
    // changes no control.
    void LoadItem(int sensorCommandId) override;

    VoltItem* Item() const { return m_pItem; }

private:
    void OnRulerScroll();
    void OnOK();
    void OnCancel();
    void OnSetDefault();

    CIconButton* m_btnOK = nullptr;
    CIconButton* m_btnCancel = nullptr;
    CIconButton* m_btnDefault = nullptr;
    CTransparentStatic* m_lblHigh = nullptr;        // 1034
    CTransparentStatic* m_lblLow = nullptr;         // 1036
    CRulerSlider* m_ruler = nullptr;                // 1052
    CTransparentCheckBox* m_chkBeep = nullptr;      // 1032
    CTransparentCheckBox* m_chkWarning = nullptr;   // 1033, hidden
    CTransparentCheckBox* m_chkShutdown = nullptr;  // 1031
    VoltItem* m_pItem = nullptr;
};

}  // namespace kestrone
