/*
 * Gives the side pages their common closing, keyboard and focus behaviour. Buttons 1 and 2 both
 * lead to EndAndClose, and Enter and reject() are turned into clicks on them, so keys and mouse
 * take the same path. Tab movement and the first focus share TabChain, which is built anew on each
 * call and so follows controls as they are hidden or disabled.
 */
#include "pages/side_page.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include "controls/control_id.h"
#include "controls/ruler_slider.h"

namespace kestrone {

CSidePage::CSidePage(int templateId, CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CBitmapDialog(templateId, parent), m_pDoc(doc), m_pHost(host) {}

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
    // Not reject(), which would click button 2 and lead back here.
    done(0);
    if (m_pHost) m_pHost->SlidePanel(false);
}

void CSidePage::reject() {
    // A click on a disabled button does nothing, so without a usable button 2 the base class
    // closes the dialog.
    if (auto* cancel = Control<QAbstractButton>(2);
        cancel && cancel->isEnabled() && cancel->isVisibleTo(this)) {
        cancel->click();
        return;
    }
    CBitmapDialog::reject();
}

void CSidePage::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries this modifier and would otherwise fail the test below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || mods != Qt::NoModifier) {
        CBitmapDialog::keyPressEvent(event);
        return;
    }
    // Qt's own choice follows whichever button last held the focus, and a template may mark
    // several buttons as default; the page's answer to Enter is always OK.
    if (auto* ok = Control<QAbstractButton>(1); ok && ok->isEnabled() && ok->isVisibleTo(this))
        ok->click();
    // Accepted even when OK could not be clicked, so Enter does not travel on to the parent
    // widget.
    event->accept();
}

QList<QWidget*> CSidePage::TabChain() const {
    QList<QWidget*> chain;
    // Qt's focus chain is a ring through the whole window, so the walk ends on coming back to the
    // page.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(this))
            chain << w;
    }
    return chain;
}

bool CSidePage::focusNextPrevChild(bool next) {
    const QList<QWidget*> chain = TabChain();
    if (chain.isEmpty()) return CBitmapDialog::focusNextPrevChild(next);
    const qsizetype at = chain.indexOf(window()->focusWidget());
    const qsizetype n = chain.size();
    // Adding n - 1 steps back without a negative remainder: from 0 of 4, (0 + 3) % 4 is 3. With
    // the focus outside the chain, at is -1 and the move starts at the first or last control.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void CSidePage::showEvent(QShowEvent* event) {
    CBitmapDialog::showEvent(event);
    QWidget* focus = window()->focusWidget();
    if (focus && isAncestorOf(focus)) return;
    const QList<QWidget*> chain = TabChain();
    if (!chain.isEmpty()) chain.front()->setFocus(Qt::TabFocusReason);
}

}  // namespace kestrone
