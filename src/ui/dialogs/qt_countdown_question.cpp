/*
 * Puts a countdown request to the user through a CCountdownDialog made afresh for each call, and
 * turns the dialog's answer into the codes the caller knows.
 */
#include "dialogs/qt_countdown_question.h"

#include <QApplication>

#include "dialogs/countdown_dialog.h"

namespace kestrone {

int QtCountdownQuestion::Run(const CountdownRequest& request) {
    // Without a widget application there is no window to ask in.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return kCountdownFailed;
    }
    // m_parent is a QPointer, so a parent destroyed since it was set reads as null here.
    CCountdownDialog dialog(m_parent);
    dialog.SetTitle(QString::fromStdString(request.title));
    dialog.SetMessage(QString::fromStdString(request.message));
    dialog.SetSize(request.width, request.height);
    const auto& m = request.messageRect;
    // The request gives edges, the dialog takes a size: left 10 and right 110 become a width of
    // 100.
    dialog.SetMessageRect(m.left, m.top, m.right - m.left, m.bottom - m.top);
    const auto& p = request.progressRect;
    dialog.SetProgressRect(p.left, p.top, p.right - p.left, p.bottom - p.top);
    dialog.SetTicks(request.ticks);
    dialog.SetTimeoutAction(request.timeoutAction);
    dialog.SetButtonsActive(request.buttonsActive);
    switch (dialog.Run()) {
        case CCountdownDialog::kYes:
            return kCountdownYes;
        case CCountdownDialog::kNo:
            return kCountdownNo;
        default:
            return kCountdownFailed;
    }
}

}  // namespace kestrone
