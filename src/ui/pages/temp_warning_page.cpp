#include "pages/temp_warning_page.h"

#include <algorithm>

#include "document/kestrone_doc.h"
#include "controls/bitmap_dialog.h"
#include "controls/icon_button.h"
#include "controls/transparent_controls.h"
#include "monitor/hardware_monitor.h"
#include "pages/limit_text.h"

namespace kestrone {

CTempWarningPage::CTempWarningPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CSidePage(138, doc, host, parent) {}

void CTempWarningPage::OnInitDialog() {
    m_btnOK = Control<CIconButton>(1);
    m_btnCancel = Control<CIconButton>(2);
    m_btnDefault = Control<CIconButton>(1062);
    m_lblValue = Control<CTransparentStatic>(1041);
    m_lblValueCF = Control<CTransparentStatic>(1061);
    m_slider = Control<CTransparentSlider>(1037);
    m_chkWarning = Control<CTransparentCheckBox>(1038);
    m_chkBeep = Control<CTransparentCheckBox>(1039);
    m_chkShutdown = Control<CTransparentCheckBox>(1040);

    BindCloseButtons(&CTempWarningPage::OnOK, &CTempWarningPage::OnCancel, 1062,
                     &CTempWarningPage::OnSetDefault);
    if (m_slider) {
        // Every user move (keys, wheel, page clicks, dragging) and the end of a drag refresh the
        // labels; positions set by LoadItem do not, so a stored limit outside the range keeps
        // showing until the user moves the thumb.
        connect(m_slider, &QAbstractSlider::actionTriggered, this,
                &CTempWarningPage::OnSliderScroll);
        connect(m_slider, &QAbstractSlider::sliderReleased, this,
                &CTempWarningPage::OnSliderScroll);
    }
    if (m_slider) m_slider->SetShownScale({true, 1, 0, QStringLiteral("\u00b0C")});
    Describe(1062, {},
             QStringLiteral("Restores the card's own limit with the beeper and shutdown on"));
    m_pItem = nullptr;
}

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
        m_slider->setValue(static_cast<int>(
            std::clamp<long long>(mirrored, m_slider->minimum(), m_slider->maximum())));
    }
    ShowLimit(v);
    if (m_chkWarning) m_chkWarning->setChecked(m_pItem->EnableWarning);
    if (m_chkBeep) m_chkBeep->setChecked(m_pItem->Beep);
    if (m_chkShutdown) m_chkShutdown->setChecked(m_pItem->ShotDown);
}

void CTempWarningPage::ShowLimit(int celsius) {
    if (m_lblValue) m_lblValue->SetText(QString::number(celsius));
    if (m_lblValueCF) m_lblValueCF->SetText(CelsiusFahrenheitText(celsius));
}

void CTempWarningPage::OnSliderScroll() {
    const long long p = m_slider->sliderPosition();
    ShowLimit(
        static_cast<int>(m_slider->minimum() + static_cast<long long>(m_slider->maximum()) - p));
}

void CTempWarningPage::OnOK() {
    const int v = m_lblValue ? LeadingInt(m_lblValue->Text()) : 0;
    const auto ticked = [](const CTransparentCheckBox* b) { return b && b->isChecked(); };
    // Shown only after LoadItem, so an item is bound; a stray Enter before that writes nothing.
    if (m_pItem && m_pDoc)
        m_pDoc->m_Monitor.SetTempLimits(m_pItem, v, m_pItem->LoBound, ticked(m_chkWarning),
                                        ticked(m_chkBeep), ticked(m_chkShutdown));
    // OK keeps the change now, not only at exit: a power cut a moment later keeps it too.
    if (m_pItem && m_pDoc) m_pDoc->m_Monitor.SaveNow();
    done(Accepted);
    if (m_pHost) m_pHost->SlidePanel(false);
}

void CTempWarningPage::OnCancel() {
    EndAndClose();
}

void CTempWarningPage::OnSetDefault() {
    if (m_pItem && m_pDoc) {
        m_pDoc->m_Monitor.RestoreTempDefaults(m_pItem);
        m_pDoc->m_Monitor.SaveNow();
    }
    EndAndClose();
}

}  // namespace kestrone
