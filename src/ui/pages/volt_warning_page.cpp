#include "pages/volt_warning_page.h"

#include "document/kestrone_doc.h"
#include "controls/bitmap_dialog.h"
#include "controls/icon_button.h"
#include "controls/ruler_slider.h"
#include "controls/transparent_controls.h"
#include "monitor/hardware_monitor.h"
#include "pages/limit_text.h"

namespace kestrone {

CVoltWarningPage::CVoltWarningPage(int templateId, CKestroneDoc* doc, IPageHost* host,
                                   QWidget* parent)
    : CSidePage(templateId, doc, host, parent) {}

QWidget* CVoltWarningPage::CreateControl(const DialogControl& control, QWidget* parent) {
    if (control.id != 1052) return nullptr;
    return MakeRuler(control, parent);
}

void CVoltWarningPage::OnInitDialog() {
    m_btnOK = Control<CIconButton>(1);
    m_btnCancel = Control<CIconButton>(2);
    m_btnDefault = Control<CIconButton>(1062);
    m_lblHigh = Control<CTransparentStatic>(1034);
    m_lblLow = Control<CTransparentStatic>(1036);
    m_ruler = Control<CRulerSlider>(1052);
    m_chkShutdown = Control<CTransparentCheckBox>(1031);
    m_chkBeep = Control<CTransparentCheckBox>(1032);
    m_chkWarning = Control<CTransparentCheckBox>(1033);

    BindCloseButtons(&CVoltWarningPage::OnOK, &CVoltWarningPage::OnCancel, 1062,
                     &CVoltWarningPage::OnSetDefault);
    if (m_ruler) {
        connect(m_ruler, &CRulerSlider::scrolled, this, &CVoltWarningPage::OnRulerScroll);
        m_ruler->SetShownScale({false, 0.01, 2, QStringLiteral("V")});
        m_ruler->SetThumbNames(QStringLiteral("High limit"), QStringLiteral("Low limit"));
        m_ruler->setAccessibleName(QStringLiteral("Voltage limits"));
    }
    Describe(1062, {},
             QStringLiteral("Restores the card's own limits with the beeper and shutdown on"));
    m_pItem = nullptr;
}

void CVoltWarningPage::LoadItem(int sensorCommandId) {
    m_pItem = nullptr;
    if (!m_pDoc || (sensorCommandId != 5106 && sensorCommandId != 5107)) return;
    m_pItem = &m_pDoc->m_Monitor.Volt[sensorCommandId - 5106];
    if (m_ruler) {
        m_ruler->SetRange(TruncToInt(m_pItem->LoBound * 100), TruncToInt(m_pItem->HiBound * 100));
        m_ruler->SetHigh(TruncToInt(m_pItem->HiLimit * 100));
        m_ruler->SetLow(TruncToInt(m_pItem->LoLimit * 100));
        m_ruler->update();
    }
    if (m_lblHigh) m_lblHigh->SetText(VoltsText(m_pItem->HiLimit));
    if (m_lblLow) m_lblLow->SetText(VoltsText(m_pItem->LoLimit));
    if (m_chkWarning) m_chkWarning->setChecked(m_pItem->EnableWarning);
    if (m_chkBeep) m_chkBeep->setChecked(m_pItem->Beep);
    if (m_chkShutdown) m_chkShutdown->setChecked(m_pItem->ShotDown);
}

void CVoltWarningPage::OnRulerScroll() {
    if (m_lblHigh) m_lblHigh->SetText(VoltsText(m_ruler->GetHigh() * 0.01));
    if (m_lblLow) m_lblLow->SetText(VoltsText(m_ruler->GetLow() * 0.01));
}

void CVoltWarningPage::OnOK() {
    const double hi = m_lblHigh ? LeadingDouble(m_lblHigh->Text()) : 0;
    const double lo = m_lblLow ? LeadingDouble(m_lblLow->Text()) : 0;
    const auto ticked = [](const CTransparentCheckBox* b) { return b && b->isChecked(); };
    if (m_pItem && m_pDoc)
        m_pDoc->m_Monitor.SetVoltLimits(m_pItem, hi, lo, ticked(m_chkWarning), ticked(m_chkBeep),
                                        ticked(m_chkShutdown));
    // OK keeps the change now, not only at exit: a power cut a moment later keeps it too.
    if (m_pItem && m_pDoc) m_pDoc->m_Monitor.SaveNow();
    done(Accepted);
    if (m_pHost) m_pHost->SlidePanel(false);
}

void CVoltWarningPage::OnCancel() {
    EndAndClose();
}

void CVoltWarningPage::OnSetDefault() {
    if (m_pItem && m_pDoc) {
        m_pDoc->m_Monitor.RestoreVoltDefaults(m_pItem);
        m_pDoc->m_Monitor.SaveNow();
    }
    EndAndClose();
}

}  // namespace kestrone
