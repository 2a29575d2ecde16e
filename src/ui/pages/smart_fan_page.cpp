#include "pages/smart_fan_page.h"

#include "document/kestrone_doc.h"
#include "controls/bitmap_dialog.h"
#include "controls/icon_button.h"
#include "controls/ruler_slider.h"
#include "controls/transparent_controls.h"
#include "monitor/hardware_monitor.h"
#include "pages/limit_text.h"

namespace kestrone {

CSmartFanPage::CSmartFanPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CSidePage(140, doc, host, parent) {}

QWidget* CSmartFanPage::CreateControl(const DialogControl& control, QWidget* parent) {
    if (control.id != 1053) return nullptr;
    return MakeRuler(control, parent);
}

void CSmartFanPage::OnInitDialog() {
    m_btnOK = Control<CIconButton>(1);
    m_btnCancel = Control<CIconButton>(2);
    m_btnDefault = Control<CIconButton>(1062);
    m_chkSmartFan = Control<CTransparentCheckBox>(1042);
    m_lblHigh = Control<CTransparentStatic>(1054);
    m_lblLow = Control<CTransparentStatic>(1055);
    m_ruler = Control<CRulerSlider>(1053);

    BindCloseButtons(&CSmartFanPage::OnOK, &CSmartFanPage::OnCancel, 1062,
                     &CSmartFanPage::OnSetDefault);
    if (m_ruler) {
        connect(m_ruler, &CRulerSlider::scrolled, this, &CSmartFanPage::OnRulerScroll);
        m_ruler->SetShownScale({false, 1, 0, QStringLiteral("\u00b0C")});
        m_ruler->SetThumbNames(QStringLiteral("High temperature"),
                               QStringLiteral("Low temperature"));
        m_ruler->setAccessibleName(QStringLiteral("Fan temperatures"));
    }
    Describe(1062, {}, QStringLiteral("Restores the card's own fan temperatures"));
}

void CSmartFanPage::LoadItem(int) {
    if (!m_pDoc) return;
    CHardwareMonitor& monitor = m_pDoc->m_Monitor;
    m_pItem = &monitor.FAN[0];
    if (m_ruler) {
        m_ruler->SetRange(TruncToInt(monitor.Temp[0].LoBound), TruncToInt(monitor.Temp[0].HiBound));
        m_ruler->SetHigh(TruncToInt(m_pItem->HiTemp));
        m_ruler->SetLow(TruncToInt(m_pItem->LoTemp));
        m_ruler->update();
    }
    if (m_lblHigh) m_lblHigh->SetText(CelsiusFahrenheitText(m_pItem->HiTemp));
    if (m_lblLow) m_lblLow->SetText(CelsiusFahrenheitText(m_pItem->LoTemp));
    if (m_chkSmartFan) m_chkSmartFan->setChecked(m_pItem->SmartFAN);
}

void CSmartFanPage::OnRulerScroll() {
    if (m_lblHigh) m_lblHigh->SetText(CelsiusFahrenheitText(m_ruler->GetHigh()));
    if (m_lblLow) m_lblLow->SetText(CelsiusFahrenheitText(m_ruler->GetLow()));
}

void CSmartFanPage::OnOK() {
    // Shown only after LoadItem, so the fan is bound; a stray Enter before that writes nothing.
    if (m_pItem && m_pDoc && m_ruler)
        m_pDoc->m_Monitor.SetSmartFan(m_pItem, m_ruler->GetHigh(), m_ruler->GetLow(),
                                      m_chkSmartFan && m_chkSmartFan->isChecked());
    // OK keeps the change now, not only at exit: a power cut a moment later keeps it too.
    if (m_pItem && m_pDoc) m_pDoc->m_Monitor.SaveNow();
    done(Accepted);
    if (m_pHost) m_pHost->SlidePanel(false);
}

void CSmartFanPage::OnCancel() {
    EndAndClose();
}

void CSmartFanPage::OnSetDefault() {
    if (m_pItem && m_pDoc) {
        m_pDoc->m_Monitor.RestoreFanDefaults(m_pItem);
        m_pDoc->m_Monitor.SaveNow();
    }
    EndAndClose();
}

}  // namespace kestrone
