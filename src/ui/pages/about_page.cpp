/*
 * Sets up two side pages that share their OK and Cancel dressing, and fills the first with a
 * summary of the graphics card. OnInitDialog looks the controls up by id, and a change of the
 * page's shown state then reads the adapter again and rewrites the text. Controls that were not
 * found stay null and are skipped.
 */
#include "pages/about_page.h"

#include "document/kestrone_doc.h"
#include "controls/icon_button.h"
#include "controls/transparent_controls.h"

namespace kestrone {

namespace {

// OK and Cancel close the page as the base does; both carry their icons over the picture.
// These pages keep nothing, so OK is described as what it does here.
void DecorateOkCancel(CSidePage* page, CIconButton* ok, CIconButton* cancel) {
    // The qualified call bypasses virtual dispatch: both pages call this helper from their own
    // OnInitDialog, so a plain call would recurse without end.
    page->CSidePage::OnInitDialog();
    for (CIconButton* b : {ok, cancel})
        if (b) b->setAccessibleDescription(QStringLiteral("Closes this page"));
    if (ok) {
        ok->SetIcons(132);
        ok->SetTransparentBackground(true);
    }
    if (cancel) {
        cancel->SetIcons(133);
        cancel->SetTransparentBackground(true);
    }
}

}  // namespace

QString CardSummary(const VgaInfo& info) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"Model Name: ", &info.modelName},       {"Chip type: ", &info.chipType},
        {"Memory Size: ", &info.memorySizeText}, {"Driver Version: ", &info.driverVersion},
        {"BIOS Version: ", &info.biosVersion},
    };
    std::string text;
    for (const auto& [label, value] : fields)
        if (!value->empty()) text += label + *value + "\n\n";
    return QString::fromStdString(text);
}

void CAboutPage::OnInitDialog() {
    m_stTitle = Control<CTransparentStatic>(1005);
    m_stBanner = Control<CTransparentStatic>(1057);
    m_stInfo = Control<CTransparentStatic>(1021);
    m_btnOK = Control<CIconButton>(1);
    m_btnCancel = Control<CIconButton>(2);
    DecorateOkCancel(this, m_btnOK, m_btnCancel);
}

void CAboutPage::setVisible(bool visible) {
    // isHidden() is the page's own flag, unlike isVisible(), which is also false while a parent is
    // hidden. Comparing it before and after keeps a repeated setVisible(true) from reading the
    // card again.
    const bool wasShown = !isHidden();
    CSidePage::setVisible(visible);
    if (wasShown != !isHidden()) ShowCardSummary();
}

void CAboutPage::ShowCardSummary() {
    if (!m_stInfo || !m_pDoc) return;
    const VgaInfo* info = m_pDoc->m_Adapter.GetVgaInfo();
    m_stInfo->SetText(info ? CardSummary(*info) : QString());
}

void CNewsPage::OnInitDialog() {
    DecorateOkCancel(this, Control<CIconButton>(1), Control<CIconButton>(2));
}

}  // namespace kestrone
