#pragma once

#include <cstdint>

#include "pages/side_page.h"

class QSlider;

namespace kestrone {

// Core and memory clocks within the card's range, applied under the test countdown, the
// default clocks, and whether the tuned clocks load at start.
//
// The sliders stand upright with their minimum at the top, so the highest clock is at the top:
// a clock v sits at position min + max - v.
class COverclockPage : public CSidePage {
    Q_OBJECT
public:
    COverclockPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
        : CSidePage(139, doc, host, parent) {}

    void OnInitDialog() override;
    int Fill(CVgaAdapter* adapter) override;

    enum : int {
        kCoreSlider = 1024,
        kMemSlider = 1025,
        kCoreLabel = 1010,
        kMemLabel = 1011,
        kLoadOnStartup = 1058,
        kDefault = 1055,
        kApply = 1056,
        k3DCore = 1063,
        k3DMem = 1064
    };

    // The clock a slider stands for.
    static uint16_t SliderClock(const QSlider* slider);

private:
    void OnSliderMoved(QSlider* slider);
    void OnDefault();
    void OnApply();
    void OnOK();
    void OnCancel();
    // After clocks the card did not take: the page shows what it runs at, and one message
    // says so.
    void SayIfNotTaken();
    // Hands the box's state to the adapter and remembers it.
    void HandOverLoadOnStartup(bool on);
    void SetSlider(int id, uint16_t clock);
    void SetLabel(int id, uint16_t clock);
    // The state outside a pending change: "Apply" off, OK and the box on.
    void EndPending();
    bool Checked() const;
    void SetChecked(bool on);
    void Enable(int id, bool on);

    CVgaAdapter* m_pAdapter = nullptr;
    bool m_bCheck = false;    // the box's state handed to the adapter last
    bool m_bSetting = false;  // sliders moved by the page, not the user
};

}  // namespace kestrone
