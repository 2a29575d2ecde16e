/*
 * Carries out the buttons shared by the limit pages, leaving the item itself to the derived page's
 * HasItem, StoreItem and RestoreItem. OK and "Set Default" change the monitor first and save the
 * settings after, then close the page. With no item or document they just close it.
 */
#include "pages/limit_page.h"

#include "document/kestrone_doc.h"
#include "monitor/hardware_monitor.h"

namespace kestrone {

void AlarmBoxes::ShowPowerOff(const PowerOffAvailability& power) const {
    if (!shutdown) return;
    static const QString kWhat = QStringLiteral(
        "Powers the computer off when the reading stays out of its limits for more than 30 "
        "seconds");
    const QString why = power.Available() ? kWhat : QString::fromStdString(power.reason);
    shutdown->setEnabled(power.Available());
    shutdown->setToolTip(why);
    shutdown->setAccessibleDescription(why);
}

PowerOffAvailability CLimitPage::PowerOff() const {
    IPower* power = m_pDoc ? m_pDoc->GetPorts().power : nullptr;
    // No document or no power port counts as unable, so ShowPowerOff greys the box and shows this
    // reason.
    if (!power)
        return {PowerOffAvailability::State::kCannot, "This machine cannot be powered off."};
    return power->CanPowerOff();
}

void CLimitPage::BindLimitButtons(const QString& restores) {
    BindCloseButtons(&CLimitPage::OnOK, &CLimitPage::OnCancel, 1062, &CLimitPage::OnSetDefault);
    Describe(1062, {}, restores);
}

void CLimitPage::OnOK() {
    if (HasItem() && m_pDoc) {
        StoreItem(m_pDoc->m_Monitor);
        // The limit is in effect and saved later; the page stays with the user's values
        // while the window says why it was not saved.
        if (!m_pDoc->SaveSettings()) {
            if (m_pHost) m_pHost->ShowSaveProblem();
            return;
        }
    }
    done(Accepted);
    if (m_pHost) m_pHost->SlidePanel(false);
}

void CLimitPage::OnCancel() {
    EndAndClose();
}

void CLimitPage::OnSetDefault() {
    if (HasItem() && m_pDoc) {
        RestoreItem(m_pDoc->m_Monitor);
        // Unlike OnOK, a failed save doesn't keep the page open: the problem is reported and the
        // page closes with the defaults in effect.
        if (!m_pDoc->SaveSettings() && m_pHost) m_pHost->ShowSaveProblem();
    }
    EndAndClose();
}

}  // namespace kestrone
