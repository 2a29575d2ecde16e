/*
 * Lets the user choose core and memory clocks on two sliders and hands them to the adapter. Fill
 * loads the limits and the clocks in force; after that a user's move only updates a label and
 * leaves a change pending until OnApply or OnDefault passes clocks to the card. While a move is
 * pending, OK and the load-on-startup box are off, so the two kinds of change are settled one
 * after the other. m_bSetting marks moves made by the page itself, which must not count as
 * pending.
 */
#include "pages/overclock_page.h"

#include <QAbstractButton>
#include <QSlider>

#include <tuple>
#include <utility>

#include "adapter/vga_adapter.h"
#include "controls/control_id.h"
#include "controls/icon_button.h"
#include "controls/transparent_controls.h"
#include "document/kestrone_doc.h"

namespace kestrone {

// Turns a position back into a clock: with a range of 300 to 500, position 350 gives 300 + 500 -
// 350 = 450. SetSlider uses the same mirror the other way, so the two must change together.
uint16_t COverclockPage::SliderClock(const QSlider* slider) {
    return static_cast<uint16_t>(slider->minimum() + slider->maximum() - slider->value());
}

// The base version is not called, as it would connect buttons 1 and 2 straight to EndAndClose,
// while OK and Cancel here also have the startup choice to settle.
void COverclockPage::OnInitDialog() {
    using Icon = std::pair<int, int>;
    for (auto [id, icon] : {Icon{1, 132}, Icon{2, 133}, Icon{kDefault, 0}, Icon{kApply, 0}}) {
        if (auto* button = Control<CIconButton>(id)) {
            button->SetTransparentBackground();
            if (icon) button->SetIcons(icon);
        }
    }
    for (int id : {kCoreSlider, kMemSlider})
        if (auto* slider = Control<QSlider>(id))
            connect(slider, &QSlider::valueChanged, this,
                    [this, slider] { OnSliderMoved(slider); });
    auto onClick = [this](int id, void (COverclockPage::*handler)()) {
        if (auto* button = Control<QAbstractButton>(id))
            connect(button, &QAbstractButton::clicked, this, handler);
    };
    onClick(kDefault, &COverclockPage::OnDefault);
    onClick(kApply, &COverclockPage::OnApply);
    onClick(1, &COverclockPage::OnOK);
    onClick(2, &COverclockPage::OnCancel);

    for (auto [id, name] :
         {std::pair{kCoreSlider, "Core clock"}, std::pair{kMemSlider, "Memory clock"}}) {
        if (auto* slider = Control<CTransparentSlider>(id))
            slider->SetShownScale({true, 1, 0, QStringLiteral("MHz")});
        Describe(id, QString::fromLatin1(name));
    }
    Describe(kDefault, QStringLiteral("Default clocks"),
             QStringLiteral("Goes back to the card's default clocks"));
    Describe(kApply, QStringLiteral("Apply clocks"),
             QStringLiteral("Sets the chosen clocks and keeps them after a 5-second test"));
    Describe(1, {}, QStringLiteral("Keeps the load-on-startup choice and closes the page"));
}

// A null adapter keeps the one from an earlier call; with none at all, ranges and labels come out
// as 0.
int COverclockPage::Fill(CVgaAdapter* adapter) {
    if (adapter) m_pAdapter = adapter;
    uint16_t coreMax = 0, coreMin = 0, memMax = 0, memMin = 0, core = 0, mem = 0;
    if (m_pAdapter) {
        m_pAdapter->GetClockLimits(coreMax, coreMin, memMax, memMin);
        m_pAdapter->GetCurrentClocks(core, mem);
    }
    // setRange can pull the old position into the new limits and emit valueChanged, which would
    // mark a change as pending. The ranges come before SetSlider because a position is worked out
    // from both limits.
    m_bSetting = true;
    for (auto [id, lo, hi] : {std::tuple<int, int, int>{kCoreSlider, coreMin, coreMax},
                              std::tuple<int, int, int>{kMemSlider, memMin, memMax}}) {
        if (auto* slider = Control<QSlider>(id)) {
            slider->setRange(lo, hi);
            slider->setTickInterval(10);
        }
    }
    m_bSetting = false;
    SetSlider(kCoreSlider, core);
    SetLabel(kCoreLabel, core);
    SetSlider(kMemSlider, mem);
    SetLabel(kMemLabel, mem);
    if (m_pAdapter && m_pAdapter->IsLoadOnStartup()) {
        SetChecked(true);
        m_bCheck = true;
    } else {
        m_bCheck = false;
    }
    if (!m_pAdapter || !m_pAdapter->Has3DClocks()) {
        for (int id : {k3DCore, k3DMem})
            if (QWidget* mark = ControlWidget(id)) mark->hide();
    }
    // The sliders show the clocks in force again, so a change left pending when the page was
    // closed by another command is gone.
    EndPending();
    return 1;
}

void COverclockPage::OnSliderMoved(QSlider* slider) {
    if (m_bSetting) return;
    SetLabel(ControlId(slider) == kCoreSlider ? kCoreLabel : kMemLabel, SliderClock(slider));
    Enable(kApply, true);
    Enable(1, false);
    Enable(kLoadOnStartup, false);
}

void COverclockPage::OnDefault() {
    bool test = true;
    // The startup choice goes off in the box and the adapter before the clocks change, so the user
    // has to tick it again and press OK to get it back.
    SetChecked(false);
    HandOverLoadOnStartup(false);
    uint16_t core = 0, mem = 0, defCore = 0, defMem = 0;
    if (m_pAdapter) {
        m_pAdapter->GetCurrentClocks(core, mem);
        m_pAdapter->GetDefaultClocks(defCore, defMem);
    }
    // Clocks already in force need no test: if the card runs at 400 and 800 and those are its
    // defaults, SetClocks gets false.
    if (core == defCore && mem == defMem) test = false;
    SetLabel(kCoreLabel, defCore);
    SetLabel(kMemLabel, defMem);
    SetSlider(kCoreSlider, defCore);
    SetSlider(kMemSlider, defMem);
    if (m_pAdapter && m_pAdapter->SetClocks(defCore, defMem, test)) {
        Enable(kApply, false);
        Enable(1, true);
    }
    Enable(kLoadOnStartup, true);
    SayIfNotTaken();
}

void COverclockPage::OnApply() {
    bool test = true;
    // This also clears m_bCheck, so a later Cancel does not bring the tick back.
    SetChecked(false);
    HandOverLoadOnStartup(false);
    uint16_t core = 0, mem = 0;
    if (m_pAdapter) m_pAdapter->GetCurrentClocks(core, mem);
    const auto* coreSlider = Control<QSlider>(kCoreSlider);
    const auto* memSlider = Control<QSlider>(kMemSlider);
    // A missing slider stands for the clock in force, which then stays as it is.
    const uint16_t newCore = coreSlider ? SliderClock(coreSlider) : core;
    const uint16_t newMem = memSlider ? SliderClock(memSlider) : mem;
    if (newCore == core && newMem == mem) test = false;
    // The test's countdown is about to cover the window: show it as it is now first.
    if (m_pHost) m_pHost->RepaintNow();
    if (m_pAdapter && m_pAdapter->SetClocks(newCore, newMem, test)) {
        SetLabel(kCoreLabel, newCore);
        SetLabel(kMemLabel, newMem);
        Enable(kApply, false);
        Enable(1, true);
        Enable(kLoadOnStartup, true);
    }
    if (QWidget* view = parentWidget()) view->update(geometry());
    Enable(kLoadOnStartup, true);
    hide();
    if (m_pHost) {
        m_pHost->SlidePanel(false);
        m_pHost->SlidePanel(true);
    }
    // Showing the hidden page counts as an opening in CSidePage::setVisible, so OnOpened chooses
    // the keyboard focus anew. SayIfNotTaken follows, once the page is back.
    show();
    SayIfNotTaken();
}

void COverclockPage::SayIfNotTaken() {
    const std::string line = m_pAdapter ? m_pAdapter->ClocksNotTakenLine() : std::string();
    if (line.empty()) return;
    // Nothing is pending: the card runs its own choice, which the page shows as the clocks.
    uint16_t core = 0, mem = 0;
    m_pAdapter->GetCurrentClocks(core, mem);
    SetSlider(kCoreSlider, core);
    SetLabel(kCoreLabel, core);
    SetSlider(kMemSlider, mem);
    SetLabel(kMemLabel, mem);
    EndPending();
    if (IUserMessages* messages = m_pDoc ? m_pDoc->GetPorts().messages : nullptr)
        messages->MessageBox("Overclocking", line, MB_ICONEXCLAMATION);
}

void COverclockPage::OnOK() {
    HandOverLoadOnStartup(Checked());
    EndAndClose();
}

// Escape also gets here when reject() clicks button 2. Ticking the box does not reach the adapter
// by itself, so m_bCheck still holds the state to go back to.
void COverclockPage::OnCancel() {
    done(0);
    if (m_pAdapter) m_pAdapter->SetLoadOnStartup(m_bCheck);
    SetChecked(m_bCheck);
    EndPending();
    if (m_pHost) m_pHost->SlidePanel(false);
}

void COverclockPage::HandOverLoadOnStartup(bool on) {
    if (m_pAdapter) m_pAdapter->SetLoadOnStartup(on);
    m_bCheck = on;
}

void COverclockPage::SetSlider(int id, uint16_t clock) {
    auto* slider = Control<QSlider>(id);
    if (!slider) return;
    m_bSetting = true;
    // QSlider keeps positions within its range, so a clock outside the limits lands at the nearer
    // end.
    slider->setValue(slider->minimum() + slider->maximum() - clock);
    m_bSetting = false;
}

void COverclockPage::SetLabel(int id, uint16_t clock) {
    if (auto* label = Control<CTransparentStatic>(id)) label->SetText(QString::number(clock));
}

void COverclockPage::EndPending() {
    Enable(kApply, false);
    Enable(1, true);
    Enable(kLoadOnStartup, true);
}

bool COverclockPage::Checked() const {
    const auto* box = Control<QAbstractButton>(kLoadOnStartup);
    return box && box->isChecked();
}

void COverclockPage::SetChecked(bool on) {
    if (auto* box = Control<QAbstractButton>(kLoadOnStartup)) box->setChecked(on);
}

void COverclockPage::Enable(int id, bool on) {
    if (QWidget* w = ControlWidget(id)) w->setEnabled(on);
}

}  // namespace kestrone
