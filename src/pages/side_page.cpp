#include "pages/side_page.h"

#include <QAbstractButton>

#include "controls/control_id.h"

namespace kestrone {

CSidePage::CSidePage(int templateId, CKestroneDoc* doc, IPageHost* host, QWidget* parent)
    : CBitmapDialog(templateId, parent), m_pDoc(doc), m_pHost(host) {}

QWidget* CSidePage::CreateControl(const DialogControl&, QWidget*) { return nullptr; }
void CSidePage::OnInitDialog() {
    for (int id : {1, 2})
        if (auto* button = Control<QAbstractButton>(id))
            connect(button, &QAbstractButton::clicked, this, &CSidePage::EndAndClose);
}
void CSidePage::LoadItem(int) {}
void CSidePage::LoadOptions() {}
int CSidePage::Fill(CVgaAdapter*) { return 1; }

QWidget* CSidePage::ControlWidget(int id) const { return FindControlWidget(this, id); }

void CSidePage::EndAndClose() {
    done(0);
    if (m_pHost) m_pHost->SlidePanel(false);
}

void CSidePage::reject() {
    if (auto* cancel = Control<QAbstractButton>(2); cancel && cancel->isEnabled() && cancel->isVisibleTo(this)) {
        cancel->click();
        return;
    }
    CBitmapDialog::reject();
}

}  // namespace kestrone
