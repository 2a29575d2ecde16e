/*
 * Lets the user set one sensor's high limit with a mirrored slider and stores it with the alarm
 * choices. LoadItem binds the sensor and fills the controls, OnSliderScroll turns each user move
 * back into degrees, and ShowLimit writes them to both labels. StoreItem then parses the plain
 * label, so the label and not the slider holds the value being edited.
 */
#include "pages/temp_warning_page.h"

#include <algorithm>

#include "controls/bitmap_dialog.h"
#include "controls/transparent_controls.h"
#include "document/kestrone_doc.h"
#include "monitor/hardware_monitor.h"
#include "pages/limit_text.h"

namespace kestrone {

CTempWarningPage::CTempWarningPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CLimitPage(138, doc, host, parent) {}

void CTempWarningPage::OnInitDialog() {
    m_lblValue = Control<CTransparentStatic>(1041);
    m_lblValueCF = Control<CTransparentStatic>(1061);
    m_slider = Control<CTransparentSlider>(1037);
    m_alarms = {Control<CTransparentCheckBox>(1038), Control<CTransparentCheckBox>(1039),
                Control<CTransparentCheckBox>(1040)};

    BindLimitButtons(
        QStringLiteral("Restores the card's own limit with the beeper and shutdown on"));
    if (m_slider) {
        // Every user move (keys, wheel, page clicks, dragging) and the end of a drag refresh the
        // labels; positions set by LoadItem do not, so a stored limit outside the range keeps
        // showing until the user moves the thumb.
        connect(m_slider, &QAbstractSlider::actionTriggered, this,
                &CTempWarningPage::OnSliderScroll);
        connect(m_slider, &QAbstractSlider::sliderReleased, this,
                &CTempWarningPage::OnSliderScroll);
        m_slider->SetShownScale({true, 1, 0, QStringLiteral("\u00b0C")});
    }
    m_pItem = nullptr;
}

// Command 5104 gives index 1, the second sensor. A rejected id leaves the earlier sensor bound.
void CTempWarningPage::LoadItem(int sensorCommandId) {
    if (sensorCommandId < 5103 || sensorCommandId > 5105 || !m_pDoc) return;
    m_pItem = &m_pDoc->m_Monitor.Temp[sensorCommandId - 5103];
    const int lo = TruncToInt(m_pItem->LoBound);
    const int hi = TruncToInt(m_pItem->HiBound);
    const int v = TruncToInt(m_pItem->HiLimit);
    if (m_slider) {
        m_slider->setRange(lo, hi);
        m_slider->setTickInterval(10);
        // Mirrored; a limit outside the range leaves the thumb at the nearer end.
        const long long mirrored = static_cast<long long>(lo) + hi - v;
        // With a range of 30 to 120, a limit of 90 gives position 60; a limit of 150 gives 0 and
        // is clamped to 30. The slider's own ends are used because setRange raises a maximum that
        // lies below the minimum, and std::clamp needs ordered bounds.
        m_slider->setValue(static_cast<int>(
            std::clamp<long long>(mirrored, m_slider->minimum(), m_slider->maximum())));
    }
    ShowLimit(v);
    m_alarms.Show(*m_pItem);
    m_alarms.ShowPowerOff(PowerOff());
}

void CTempWarningPage::ShowLimit(int celsius) {
    if (m_lblValue) m_lblValue->SetText(QString::number(celsius));
    if (m_lblValueCF) m_lblValueCF->SetText(CelsiusFahrenheitText(celsius));
}

void CTempWarningPage::OnSliderScroll() {
    // actionTriggered arrives before value() is updated, so the new place must come from
    // sliderPosition(). In a range of 30 to 120, position 60 shows 90.
    const long long p = m_slider->sliderPosition();
    ShowLimit(
        static_cast<int>(m_slider->minimum() + static_cast<long long>(m_slider->maximum()) - p));
}

void CTempWarningPage::StoreItem(CHardwareMonitor& monitor) {
    // Reading the label keeps a limit beyond the slider's range intact when the user has not moved
    // the thumb. A missing label gives 0.
    const int v = m_lblValue ? LeadingInt(m_lblValue->Text()) : 0;
    monitor.SetTempLimits(m_pItem, v, m_pItem->LoBound, m_alarms.Warning(), m_alarms.Beep(),
                          m_alarms.Shutdown());
}

void CTempWarningPage::RestoreItem(CHardwareMonitor& monitor) {
    monitor.RestoreTempDefaults(m_pItem);
}

}  // namespace kestrone
