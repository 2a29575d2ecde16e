/*
 * Edits the high and low limits of one supply voltage, using whole hundredths of a volt on the
 * ruler and text in volts on the labels. LoadItem binds the voltage and sets both from the same
 * rounded figures, and OnRulerScroll rewrites the labels as the thumbs move. StoreItem parses the
 * labels, so their text must remain readable as numbers.
 */
#include "pages/volt_warning_page.h"

#include "controls/bitmap_dialog.h"
#include "controls/ruler_slider.h"
#include "controls/transparent_controls.h"
#include "document/kestrone_doc.h"
#include "monitor/hardware_monitor.h"
#include "pages/limit_text.h"

namespace kestrone {

CVoltWarningPage::CVoltWarningPage(int templateId, CKestroneDoc* doc, IPageHost* host,
                                   QWidget* parent)
    : CLimitPage(templateId, doc, host, parent) {}

QWidget* CVoltWarningPage::CreateControl(const DialogControl& control, QWidget* parent) {
    if (control.id != 1052) return nullptr;
    return MakeRuler(control, parent);
}

void CVoltWarningPage::OnInitDialog() {
    m_lblHigh = Control<CTransparentStatic>(1034);
    m_lblLow = Control<CTransparentStatic>(1036);
    m_ruler = Control<CRulerSlider>(1052);
    m_alarms = {Control<CTransparentCheckBox>(1033), Control<CTransparentCheckBox>(1032),
                Control<CTransparentCheckBox>(1031)};

    BindLimitButtons(
        QStringLiteral("Restores the card's own limits with the beeper and shutdown on"));
    if (m_ruler) {
        connect(m_ruler, &CRulerSlider::scrolled, this, &CVoltWarningPage::OnRulerScroll);
        // The factor matches the 0.01 in OnRulerScroll: position 150 stands for 1.50 V.
        m_ruler->SetShownScale({false, 0.01, 2, QStringLiteral("V")});
        m_ruler->SetThumbNames(QStringLiteral("High limit"), QStringLiteral("Low limit"));
        m_ruler->setAccessibleName(QStringLiteral("Voltage limits"));
    }
    m_pItem = nullptr;
}

void CVoltWarningPage::LoadItem(int sensorCommandId) {
    // Cleared before the id is checked, so HasItem turns false for an unknown id and the previous
    // voltage cannot be edited by mistake.
    m_pItem = nullptr;
    if (!m_pDoc || (sensorCommandId != 5106 && sensorCommandId != 5107)) return;
    m_pItem = &m_pDoc->m_Monitor.Volt[sensorCommandId - 5106];
    if (m_ruler) {
        // The thumbs stand where the labels read (a limit of 1.496 V reads 1.50, and OK stores
        // that), so a screen reader hears on a thumb what the label says.
        const auto hundredths = [](double volts) {
            return RoundToInt(VoltsText(volts).toDouble() * 100);
        };
        m_ruler->SetRange(TruncToInt(m_pItem->LoBound * 100), TruncToInt(m_pItem->HiBound * 100));
        m_ruler->SetHigh(hundredths(m_pItem->HiLimit));
        m_ruler->SetLow(hundredths(m_pItem->LoLimit));
        m_ruler->update();
    }
    if (m_lblHigh) m_lblHigh->SetText(VoltsText(m_pItem->HiLimit));
    if (m_lblLow) m_lblLow->SetText(VoltsText(m_pItem->LoLimit));
    m_alarms.Show(*m_pItem);
    m_alarms.ShowPowerOff(PowerOff());
}

void CVoltWarningPage::OnRulerScroll() {
    if (m_lblHigh) m_lblHigh->SetText(VoltsText(m_ruler->GetHigh() * 0.01));
    if (m_lblLow) m_lblLow->SetText(VoltsText(m_ruler->GetLow() * 0.01));
}

void CVoltWarningPage::StoreItem(CHardwareMonitor& monitor) {
    // The ruler is not consulted, so limits outside its range survive if the thumbs were not
    // moved. A missing label stores 0 for its limit.
    const double hi = m_lblHigh ? LeadingDouble(m_lblHigh->Text()) : 0;
    const double lo = m_lblLow ? LeadingDouble(m_lblLow->Text()) : 0;
    monitor.SetVoltLimits(m_pItem, hi, lo, m_alarms.Warning(), m_alarms.Beep(),
                          m_alarms.Shutdown());
}

void CVoltWarningPage::RestoreItem(CHardwareMonitor& monitor) {
    monitor.RestoreVoltDefaults(m_pItem);
}

}  // namespace kestrone
