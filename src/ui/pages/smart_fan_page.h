#pragma once

#include "pages/limit_page.h"

namespace kestrone {

class CRulerSlider;
class CTransparentCheckBox;
class CTransparentStatic;
struct FanItem;

// The smart fan of the card fan: on or off, and the high and low temperatures it works
// between, on a two-thumb ruler over the first temperature sensor's range. OK takes the
// temperatures from the ruler itself.
class CSmartFanPage : public CLimitPage {
    Q_OBJECT
public:
    CSmartFanPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent);

    // The progress bar 1053 becomes the ruler.
    QWidget* CreateControl(const DialogControl& control, QWidget* parent) override;
    void OnInitDialog() override;
    // Whichever fan readout opened the page, it edits the card fan (the first fan item).
    void LoadItem(int sensorCommandId) override;

    FanItem* Item() const { return m_pItem; }

protected:
    bool HasItem() const override { return m_pItem != nullptr; }
    void StoreItem(CHardwareMonitor& monitor) override;
    void RestoreItem(CHardwareMonitor& monitor) override;

private:
    void OnRulerScroll();

    CTransparentCheckBox* m_chkSmartFan = nullptr;  // 1042
    CTransparentStatic* m_lblHigh = nullptr;        // 1054
    CTransparentStatic* m_lblLow = nullptr;         // 1055
    CRulerSlider* m_ruler = nullptr;                // 1053
    FanItem* m_pItem = nullptr;
};

}  // namespace kestrone
