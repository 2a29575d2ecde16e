#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CIconButton;
class CRulerSlider;
class CTransparentCheckBox;
class CTransparentStatic;
struct FanItem;

// The smart fan of the card fan: on or off, and the high and low temperatures it works
// between, on a two-thumb ruler over the first temperature sensor's range. OK takes the
// temperatures from the ruler itself.
class CSmartFanPage : public CSidePage {
    Q_OBJECT
public:
    CSmartFanPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent);

    // The progress bar 1053 becomes the ruler.
    QWidget* CreateControl(const DialogControl& control, QWidget* parent) override;
    void OnInitDialog() override;
    // Whichever fan readout opened the page, it edits the card fan (the first fan item).
    void LoadItem(int sensorCommandId) override;

    FanItem* Item() const { return m_pItem; }

private:
    void OnRulerScroll();
    void OnOK();
    void OnCancel();
    void OnSetDefault();

    CIconButton* m_btnOK = nullptr;
    CIconButton* m_btnCancel = nullptr;
    CIconButton* m_btnDefault = nullptr;
    CTransparentCheckBox* m_chkSmartFan = nullptr;  // 1042
    CTransparentStatic* m_lblHigh = nullptr;        // 1054
    CTransparentStatic* m_lblLow = nullptr;         // 1055
    CRulerSlider* m_ruler = nullptr;                // 1053
    FanItem* m_pItem = nullptr;
};

}  // namespace kestrone
