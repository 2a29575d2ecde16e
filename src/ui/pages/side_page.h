#pragma once

#include <QList>
#include <QWidget>

#include "controls/bitmap_dialog.h"
#include "controls/icon_button.h"
#include "skin/dialog_template.h"

namespace kestrone {

class CKestroneDoc;
class CVgaAdapter;

// What a page needs of the window that shows it.
class IPageHost {
public:
    virtual ~IPageHost() = default;
    // Opens (true) or closes (false) the doors over the help pane.
    virtual void SlidePanel(bool open) = 0;
    // Repaints the window at once (the overclocking page shows its state before a test).
    virtual void RepaintNow() = 0;
    // A page's change was not saved: the window says so and why at once.
    virtual void ShowSaveProblem() {}
    // The help shown beside the page, which Tab reaches after the page's own controls;
    // nullptr while none shows.
    virtual QWidget* HelpBeside() const { return nullptr; }
};

// A side page: a borderless child dialog built from its template in the help package. The
// view creates each page once, when first needed, builds its controls through CreateControl
// (so a page binds its own control classes by identifier), then calls OnInitDialog.
class CSidePage : public CBitmapDialog {
    Q_OBJECT
public:
    CSidePage(int templateId, CKestroneDoc* doc, IPageHost* host, QWidget* parent);

    // The widget for a template control, or nullptr for the builder's default widget.
    virtual QWidget* CreateControl(const DialogControl& control, QWidget* parent);
    // Runs once the controls exist. The base closes the page on OK (1) and Cancel (2); a page
    // with handlers of its own does not call it.
    virtual void OnInitDialog();

    // What the view calls when it shows the page.
    virtual void LoadItem(int sensorCommandId);
    virtual void LoadOptions();
    virtual int Fill(CVgaAdapter* adapter);
    // Escape is Cancel: the page's own Cancel button, when it has one.
    void reject() override;
    // Each opening (hidden to shown) makes OK the default button again and puts the keyboard
    // on the page's first control (on OK when that is another push button), wherever it was
    // when the page last closed.
    void setVisible(bool visible) override;
    // The page's controls that Tab reaches, in tab order; none while the page is closed.
    QList<QWidget*> TabChain() const;
    // The keyboard to the first control (to OK when that is another push button).
    void FocusFirstControl();
    // Tab goes round the page's own controls and the help beside it, never to the window's
    // other controls; public so the help can hand Tab back to the page.
    bool focusNextPrevChild(bool next) override;
    // Where the page draws the focus ring for one of its controls (page coordinates): round
    // check boxes, lists and edits, whose own cues are faint on the picture or have no room.
    // Null for controls that ring themselves (keys, the thumbs of sliders and rulers).
    QRect FocusRingFor(const QWidget* control) const;

protected:
    // Enter is OK from every control, push buttons too; Space presses the focused key.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Ends the page (result 0) and closes the doors, as OK, Cancel and "Set Default" do.
    void EndAndClose();
    // A template control by identifier (nullptr when the template lacks it).
    template <class T>
    T* Control(int id) const;
    QWidget* ControlWidget(int id) const;
    // OK (1) with its tick, Cancel (2) with its cross and a "Set Default" button drawn over the
    // page picture, each connected to its handler when the template has it.
    template <class Page>
    void BindCloseButtons(void (Page::*onOK)(), void (Page::*onCancel)(), int defaultId = 0,
                          void (Page::*onDefault)() = nullptr);
    // The two-thumb ruler the templates declare as a progress bar.
    static QWidget* MakeRuler(const DialogControl& control, QWidget* parent);
    // What a screen reader says about a control beyond its caption ("" leaves it as it is).
    void Describe(int id, const QString& name, const QString& description = QString());
    CKestroneDoc* m_pDoc;
    IPageHost* m_pHost;

private:
    void OnOpened();
    // Names the page after its title for screen readers and says what OK and Cancel do.
    void DescribeCommonControls();
};

template <class T>
T* CSidePage::Control(int id) const {
    return qobject_cast<T*>(ControlWidget(id));
}

template <class Page>
void CSidePage::BindCloseButtons(void (Page::*onOK)(), void (Page::*onCancel)(), int defaultId,
                                 void (Page::*onDefault)()) {
    Page* self = static_cast<Page*>(this);
    const struct {
        int id, icon;
        void (Page::*handler)();
    } buttons[] = {{1, 132, onOK}, {2, 133, onCancel}, {defaultId, 0, onDefault}};
    for (const auto& b : buttons) {
        auto* button = b.id ? Control<CIconButton>(b.id) : nullptr;
        if (!button) continue;
        button->SetTransparentBackground(true);
        if (b.icon) button->SetIcons(b.icon);
        if (b.handler) connect(button, &QAbstractButton::clicked, self, b.handler);
    }
}

}  // namespace kestrone
