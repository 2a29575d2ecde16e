#include "pages/side_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <utility>

#include "controls/bitmap_dialog.h"
#include "controls/control_id.h"
#include "controls/page_look.h"
#include "controls/ruler_slider.h"
#include "controls/transparent_controls.h"

namespace kestrone {

CSidePage::CSidePage(int templateId, CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CBitmapDialog(templateId, parent), m_pDoc(doc), m_pHost(host) {
    page_look::SetPageTextColours(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
        for (const QWidget* w : {from, to})
            if (const QRect ring = FocusRingFor(w); !ring.isNull()) update(ring);
    });
}

QWidget* CSidePage::CreateControl(const DialogControl&, QWidget*) {
    return nullptr;
}
void CSidePage::OnInitDialog() {
    for (int id : {1, 2})
        if (auto* button = Control<QAbstractButton>(id))
            connect(button, &QAbstractButton::clicked, this, &CSidePage::EndAndClose);
}
void CSidePage::LoadItem(int) {}
void CSidePage::LoadOptions() {}
int CSidePage::Fill(CVgaAdapter*) {
    return 1;
}

QWidget* CSidePage::MakeRuler(const DialogControl& control, QWidget* parent) {
    const bool vertical = (control.style & dlg_style::kPbsVertical) != 0;
    return new CRulerSlider(control.id, vertical ? Qt::Vertical : Qt::Horizontal, parent);
}

QWidget* CSidePage::ControlWidget(int id) const {
    return FindControlWidget(this, id);
}

void CSidePage::EndAndClose() {
    done(0);
    if (m_pHost) m_pHost->SlidePanel(false);
}

void CSidePage::reject() {
    if (auto* cancel = Control<QAbstractButton>(2);
        cancel && cancel->isEnabled() && cancel->isVisibleTo(this)) {
        cancel->click();
        return;
    }
    // A page without its Cancel (its template could not be built) still takes the doors
    // with it: they must never stay open over an empty well.
    EndAndClose();
}

void CSidePage::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || mods != Qt::NoModifier) {
        CBitmapDialog::keyPressEvent(event);
        return;
    }
    // A template may mark several buttons as default; the page's answer to Enter is always
    // OK, also from a focused key, which does not take Enter (Space presses it).
    if (auto* ok = Control<QAbstractButton>(1); ok && ok->isEnabled() && ok->isVisibleTo(this))
        ok->click();
    event->accept();
}

QRect CSidePage::FocusRingFor(const QWidget* control) const {
    if (!control || control->parentWidget() != this) return {};
    QRect content;
    if (const auto* box = qobject_cast<const CTransparentCheckBox*>(control)) {
        content = box->ContentRect().translated(box->pos());
    } else if (qobject_cast<const QComboBox*>(control) || qobject_cast<const QLineEdit*>(control)) {
        content = control->geometry();
    } else {
        return {};
    }
    // One pixel clear of the control, then the ring.
    const int out = page_look::kFocusRingWidth + 1;
    return content.adjusted(-out, -out, out, out);
}

void CSidePage::paintEvent(QPaintEvent* event) {
    CBitmapDialog::paintEvent(event);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->isVisible()) return;
    const QRect ring = FocusRingFor(focus);
    if (ring.isNull()) return;
    QPainter p(this);
    page_look::PaintFocusRing(p, ring);
}

QList<QWidget*> CSidePage::TabChain() const {
    QList<QWidget*> chain;
    // A closed page's controls are out of reach: the keyboard must never wander in a page
    // nobody sees.
    if (isHidden()) return chain;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(this))
            chain << w;
    }
    return chain;
}

bool CSidePage::focusNextPrevChild(bool next) {
    QList<QWidget*> chain = TabChain();
    if (chain.isEmpty()) return CBitmapDialog::focusNextPrevChild(next);
    if (QWidget* help = m_pHost ? m_pHost->HelpBeside() : nullptr) chain << help;
    const qsizetype at = chain.indexOf(window()->focusWidget());
    const qsizetype n = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void CSidePage::setVisible(bool visible) {
    const bool opening = visible && isHidden();
    CBitmapDialog::setVisible(visible);
    if (opening) OnOpened();
}

void CSidePage::OnOpened() {
    DescribeCommonControls();
    auto* ok = Control<QPushButton>(1);
    // OK alone is the default, and no key becomes it by taking the focus: Enter means OK
    // wherever the keyboard is, and OK keeps the mark that says so.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(button == ok);
    }
    FocusFirstControl();
}

void CSidePage::FocusFirstControl() {
    const QList<QWidget*> chain = TabChain();
    if (chain.isEmpty()) return;
    QWidget* first = chain.front();
    // Space on a button the user did not choose ("Clean Log File") must not be the first
    // thing a key can do.
    auto* ok = Control<QPushButton>(1);
    if (qobject_cast<QPushButton*>(first) && ok && chain.contains(ok)) first = ok;
    first->setFocus(Qt::TabFocusReason);
}

void CSidePage::Describe(int id, const QString& name, const QString& description) {
    QWidget* w = ControlWidget(id);
    if (!w) return;
    if (!name.isEmpty()) w->setAccessibleName(name);
    if (!description.isEmpty()) w->setAccessibleDescription(description);
}

void CSidePage::DescribeCommonControls() {
    if (auto* title = Control<CTransparentStatic>(1005)) {
        title->SetHeading(true);
        if (accessibleName().isEmpty()) setAccessibleName(title->SpokenText());
    }
    // Pages with more to say have set their own.
    const std::pair<int, const char*> buttons[] = {
        {1, "Keeps the settings of this page and closes it"},
        {2, "Closes this page without keeping its changes"},
    };
    for (const auto& [id, what] : buttons)
        if (QWidget* b = ControlWidget(id); b && b->accessibleDescription().isEmpty())
            b->setAccessibleDescription(QString::fromLatin1(what));
}

}  // namespace kestrone
