/*
 * Puts the card fan's two switching temperatures and its on/off box on screen and hands the edited
 * values back to the hardware monitor. OnInitDialog has to run first, because LoadItem fills just
 * the controls it found. After that the ruler is the working copy: OnRulerScroll keeps the labels
 * in step with it, and StoreItem reads the thumbs.
 */
#include "pages/smart_fan_page.h"

#include "controls/bitmap_dialog.h"
#include "controls/ruler_slider.h"
#include "controls/transparent_controls.h"
#include "document/kestrone_doc.h"
#include "monitor/hardware_monitor.h"
#include "pages/limit_text.h"

namespace kestrone {

CSmartFanPage::CSmartFanPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CLimitPage(140, doc, host, parent) {}

QWidget* CSmartFanPage::CreateControl(const DialogControl& control, QWidget* parent) {
    // Without a ruler made here, Control<CRulerSlider>(1053) would yield nullptr and the page
    // would store nothing.
    if (control.id != 1053) return nullptr;
    return MakeRuler(control, parent);
}

void CSmartFanPage::OnInitDialog() {
    m_chkSmartFan = Control<CTransparentCheckBox>(1042);
    m_lblHigh = Control<CTransparentStatic>(1054);
    m_lblLow = Control<CTransparentStatic>(1055);
    m_ruler = Control<CRulerSlider>(1053);

    BindLimitButtons(QStringLiteral("Restores the card's own fan temperatures"));
    if (m_ruler) {
        connect(m_ruler, &CRulerSlider::scrolled, this, &CSmartFanPage::OnRulerScroll);
        m_ruler->SetShownScale({false, 1, 0, QStringLiteral("\u00b0C")});
        m_ruler->SetThumbNames(QStringLiteral("High temperature"),
                               QStringLiteral("Low temperature"));
        m_ruler->setAccessibleName(QStringLiteral("Fan temperatures"));
    }
}

void CSmartFanPage::LoadItem(int) {
    if (!m_pDoc) return;
    CHardwareMonitor& monitor = m_pDoc->m_Monitor;
    // Points into the document's monitor, which owns the item; HasItem is false until this line
    // has run.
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

// Connected only when the ruler exists, so it is used here without a null check.
void CSmartFanPage::OnRulerScroll() {
    if (m_lblHigh) m_lblHigh->SetText(CelsiusFahrenheitText(m_ruler->GetHigh()));
    if (m_lblLow) m_lblLow->SetText(CelsiusFahrenheitText(m_ruler->GetLow()));
}

// With no ruler nothing is stored; with no check box the smart fan is stored as off.
void CSmartFanPage::StoreItem(CHardwareMonitor& monitor) {
    if (m_ruler)
        monitor.SetSmartFan(m_pItem, m_ruler->GetHigh(), m_ruler->GetLow(),
                            m_chkSmartFan && m_chkSmartFan->isChecked());
}

void CSmartFanPage::RestoreItem(CHardwareMonitor& monitor) {
    monitor.RestoreFanDefaults(m_pItem);
}

}  // namespace kestrone
