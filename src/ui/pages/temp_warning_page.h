#pragma once

#include "pages/limit_page.h"

namespace kestrone {

class CTransparentSlider;
class CTransparentStatic;
struct TempItem;

// The high temperature limit of one temperature sensor and how a breach is reported. The
// vertical slider has its minimum at the top, so positions are mirrored: the top is the
// highest temperature. The hidden label 1041 carries the plain Celsius figure that OK reads.
class CTempWarningPage : public CLimitPage {
    Q_OBJECT
public:
    CTempWarningPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent);

    void OnInitDialog() override;
    // 5103..5105 bind the first to third temperature item; any other id changes nothing.
    void LoadItem(int sensorCommandId) override;

    TempItem* Item() const { return m_pItem; }

protected:
    bool HasItem() const override { return m_pItem != nullptr; }
    void StoreItem(CHardwareMonitor& monitor) override;
    void RestoreItem(CHardwareMonitor& monitor) override;

private:
    void OnSliderScroll();
    void ShowLimit(int celsius);

    CTransparentStatic* m_lblValue = nullptr;    // 1041, hidden
    CTransparentStatic* m_lblValueCF = nullptr;  // 1061
    CTransparentSlider* m_slider = nullptr;      // 1037
    AlarmBoxes m_alarms;                         // 1038 (hidden), 1039, 1040
    TempItem* m_pItem = nullptr;
};

}  // namespace kestrone
