#include "pages/fan_setting_page.h"

#include "controls/icon_button.h"

namespace kestrone {

CFanSettingPage::CFanSettingPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CSidePage(136, doc, host, parent) {}

void CFanSettingPage::OnInitDialog() {
    // "Set Default" is drawn over the page picture like the others, with no handler.
    BindCloseButtons(&CFanSettingPage::OnOK, &CFanSettingPage::OnCancel, 1062);
}

void CFanSettingPage::OnOK() {
    done(Accepted);
    if (m_pHost) m_pHost->SlidePanel(false);
}

void CFanSettingPage::OnCancel() {
    EndAndClose();
}

}  // namespace kestrone
