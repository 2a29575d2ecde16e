#pragma once

#include "pages/side_page.h"
#include "ports/choice_list.h"

class QComboBox;

namespace kestrone {

// A drop-down list of the page as the display-mode lists see it. Unlike a Qt combo box, a
// list that gets its first entry keeps having no selection until one is made.
class CComboChoiceList final : public IChoiceList {
public:
    void Attach(QComboBox* combo) { m_combo = combo; }
    QComboBox* Combo() const { return m_combo; }

    void Clear() override;
    int AddString(const std::string& text) override;
    int GetCount() const override;
    int GetCurSel() const override;
    void SetCurSel(int index) override;

private:
    QComboBox* m_combo = nullptr;
};

// Screen area, colours and refresh rate of the desktop; OK changes the desktop to them and
// asks under a countdown whether the new mode stays. Where the display takes no change (a
// Wayland session, no XRandR) the page says why under the lists and offers only Cancel.
class CMonitorSettingPage : public CSidePage {
    Q_OBJECT
public:
    CMonitorSettingPage(CKestroneDoc* doc, IPageHost* host, QWidget* parent)
        : CSidePage(135, doc, host, parent) {}

    void OnInitDialog() override;
    int Fill(CVgaAdapter* adapter) override;

    enum : int {
        kTitle = 1005,
        kResolution = 1051,
        kColour = 1050,
        kRefresh = 1049,
        kNote = 1021,  // why the mode cannot be changed here, when it cannot
    };

private:
    void OnOK();
    void OnCancel();

    CComboChoiceList m_resolution, m_colour, m_refresh;
    CVgaAdapter* m_pAdapter = nullptr;
};

}  // namespace kestrone
