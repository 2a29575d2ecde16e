#pragma once

#include "pages/limit_page.h"

namespace kestrone {

class CRulerSlider;
class CTransparentStatic;
struct VoltItem;

// The high and low warning limits of one supply voltage and how a breach is reported, on a
// two-thumb ruler in hundredths of a volt. One class for the three voltage templates (137, 143,
// 144); OK stores what the labels show, two decimals of a volt.
class CVoltWarningPage : public CLimitPage {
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

protected:
    bool HasItem() const override { return m_pItem != nullptr; }
    void StoreItem(CHardwareMonitor& monitor) override;
    void RestoreItem(CHardwareMonitor& monitor) override;

private:
    void OnRulerScroll();

    CTransparentStatic* m_lblHigh = nullptr;  // 1034
    CTransparentStatic* m_lblLow = nullptr;   // 1036
    CRulerSlider* m_ruler = nullptr;          // 1052
    AlarmBoxes m_alarms;                      // 1033 (hidden), 1032, 1031
    VoltItem* m_pItem = nullptr;
};

}  // namespace kestrone
