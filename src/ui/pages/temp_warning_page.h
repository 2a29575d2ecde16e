#pragma once

#include "pages/side_page.h"

namespace kestrone {

class CIconButton;
class CTransparentCheckBox;
class CTransparentSlider;
class CTransparentStatic;
struct TempItem;

// The high temperature limit of one temperature sensor and how a breach is reported. The
// vertical slider has its minimum at the top, so positions are mirrored: the top is the
// highest temperature. The hidden label 1041 carries the plain Celsius figure that OK reads.
class CTempWarningPage : public CSidePage {
    Q_OBJECT
public:
    CTempWarningPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent);

    void OnInitDialog() override;
    // 5103..5105 bind the first to third temperature item; any other id changes nothing.
    void LoadItem(int sensorCommandId) override;

    TempItem* Item() const { return m_pItem; }

private:
    void OnSliderScroll();
    void OnOK();
    void OnCancel();
    void OnSetDefault();
    void ShowLimit(int celsius);

    CIconButton* m_btnOK = nullptr;
    CIconButton* m_btnCancel = nullptr;
    CIconButton* m_btnDefault = nullptr;
    CTransparentStatic* m_lblValue = nullptr;       // 1041, hidden
    CTransparentStatic* m_lblValueCF = nullptr;     // 1061
    CTransparentSlider* m_slider = nullptr;         // 1037
    CTransparentCheckBox* m_chkBeep = nullptr;      // 1039
    CTransparentCheckBox* m_chkWarning = nullptr;   // 1038, hidden
    CTransparentCheckBox* m_chkShutdown = nullptr;  // 1040
    TempItem* m_pItem = nullptr;
};

}  // namespace kestrone
