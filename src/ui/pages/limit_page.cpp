#include "pages/limit_page.h"

#include "document/kestrone_doc.h"
#include "monitor/hardware_monitor.h"

namespace kestrone {

void CLimitPage::BindLimitButtons(const QString& restores) {
    BindCloseButtons(&CLimitPage::OnOK, &CLimitPage::OnCancel, 1062, &CLimitPage::OnSetDefault);
    Describe(1062, {}, restores);
}

void CLimitPage::OnOK() {
    if (HasItem() && m_pDoc) {
        StoreItem(m_pDoc->m_Monitor);
        m_pDoc->m_Monitor.SaveNow();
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
        m_pDoc->m_Monitor.SaveNow();
    }
    EndAndClose();
}

}  // namespace kestrone
