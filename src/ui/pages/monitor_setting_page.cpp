#include "pages/monitor_setting_page.h"

#include <QAbstractButton>
#include <QComboBox>

#include <utility>

#include "adapter/vga_adapter.h"
#include "controls/icon_button.h"
#include "controls/transparent_controls.h"
#include "document/kestrone_doc.h"
#include "ports/ports.h"

namespace kestrone {

void CComboChoiceList::Clear() {
    if (m_combo) m_combo->clear();
}

int CComboChoiceList::AddString(const std::string& text) {
    if (!m_combo) return -1;
    const int before = m_combo->currentIndex();
    m_combo->addItem(QString::fromStdString(text));
    // Qt selects the first entry of an empty list by itself; the mode lists expect none.
    if (before < 0) m_combo->setCurrentIndex(-1);
    return m_combo->count() - 1;
}

int CComboChoiceList::GetCount() const {
    return m_combo ? m_combo->count() : 0;
}

int CComboChoiceList::GetCurSel() const {
    return m_combo ? m_combo->currentIndex() : -1;
}

void CComboChoiceList::SetCurSel(int index) {
    if (!m_combo) return;
    m_combo->setCurrentIndex(index >= 0 && index < m_combo->count() ? index : -1);
}

void CMonitorSettingPage::OnInitDialog() {
    for (auto [id, icon] : {std::pair{1, 132}, std::pair{2, 133}}) {
        if (auto* button = Control<CIconButton>(id)) {
            button->SetTransparentBackground();
            button->SetIcons(icon);
        }
    }
    m_resolution.Attach(Control<QComboBox>(kResolution));
    m_colour.Attach(Control<QComboBox>(kColour));
    m_refresh.Attach(Control<QComboBox>(kRefresh));
    m_pAdapter = nullptr;

    // Only the user's picks count: the lists refilled by the adapter must not call back.
    if (QComboBox* combo = m_resolution.Combo())
        connect(combo, &QComboBox::activated, this, [this] {
            if (m_pAdapter) m_pAdapter->OnResolutionChanged();
        });
    if (QComboBox* combo = m_colour.Combo())
        connect(combo, &QComboBox::activated, this, [this] {
            if (m_pAdapter) m_pAdapter->OnColourChanged();
        });
    if (QComboBox* combo = m_refresh.Combo())
        connect(combo, &QComboBox::activated, this, [this] {
            if (m_pAdapter) m_pAdapter->OnRefreshChanged();
        });

    if (auto* ok = Control<QAbstractButton>(1))
        connect(ok, &QAbstractButton::clicked, this, &CMonitorSettingPage::OnOK);
    Describe(1, {},
             QStringLiteral("Changes the display to the chosen mode, asks whether to keep it, "
                            "and closes the page"));
    if (auto* cancel = Control<QAbstractButton>(2))
        connect(cancel, &QAbstractButton::clicked, this, &CMonitorSettingPage::OnCancel);
}

int CMonitorSettingPage::Fill(CVgaAdapter* adapter) {
    if (!adapter) return 0;
    // A page without its three lists (a damaged template) leaves the adapter unattached.
    if (m_resolution.Combo() && m_colour.Combo() && m_refresh.Combo())
        adapter->AttachModeLists(&m_resolution, &m_colour, &m_refresh);
    m_pAdapter = adapter;

    // The lists still show the mode in force; nothing on the page may pretend to change it.
    IDisplay* display = m_pDoc->GetPorts().display;
    const std::string why = display ? display->WhyModesCannotChange() : std::string();
    for (const CComboChoiceList* list : {&m_resolution, &m_colour, &m_refresh})
        if (list->Combo()) list->Combo()->setEnabled(why.empty());
    if (auto* ok = Control<QAbstractButton>(1)) ok->setEnabled(why.empty());
    if (auto* note = Control<CTransparentStatic>(kNote)) note->SetText(QString::fromStdString(why));
    return 1;
}

void CMonitorSettingPage::OnOK() {
    if (IClock* clock = m_pDoc->GetPorts().clock) clock->Sleep(200);
    if (m_pAdapter) m_pAdapter->ApplySelectedMode();
    // The desktop under the page may have been redrawn at another size.
    if (auto* ok = Control<CIconButton>(1)) {
        ok->SetTransparentBackground();
        ok->SetIcons(132);
    }
    EndAndClose();
}

void CMonitorSettingPage::OnCancel() {
    EndAndClose();
}

}  // namespace kestrone
