#include "pages/fan_setting_page.h"

#include "controls/icon_button.h"

namespace kestrone {

CFanSettingPage::CFanSettingPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CSidePage(136, doc, host, parent) {}

void CFanSettingPage::OnInitDialog() {
    auto* ok = Control<CIconButton>(1);
    auto* cancel = Control<CIconButton>(2);
    for (CIconButton* b : {Control<CIconButton>(1062), ok, cancel})
        if (b) b->SetTransparentBackground(true);
    if (ok) {
        ok->SetIcons(132);
        connect(ok, &QAbstractButton::clicked, this, &CFanSettingPage::OnOK);
    }
    if (cancel) {
        cancel->SetIcons(133);
        connect(cancel, &QAbstractButton::clicked, this, [this] { EndAndClose(); });
    }
}

void CFanSettingPage::OnOK() {
    done(Accepted);
    if (m_pHost) m_pHost->SlidePanel(false);
}

}  // namespace kestrone
