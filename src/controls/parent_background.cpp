/*
 * Fills an image with the parent's window background as it lies beneath a child widget, or with
 * the widget's own window colour when it has no parent.
 */
#include "controls/parent_background.h"

#include <QPainter>

namespace kestrone {

void GrabParentBackground(const QWidget* w, QImage* into) {
    if (into->size() != w->size() || into->format() != QImage::Format_RGB32) {
        *into = QImage(w->size(), QImage::Format_RGB32);
    }
    if (into->isNull()) return;
    QWidget* parent = w->parentWidget();
    into->fill(parent ? parent->palette().color(QPalette::Window)
                      : w->palette().color(QPalette::Window));
    if (parent == nullptr) return;
    QPainter p(into);
    // Children are not drawn, so the parent does not paint w into its own background.
    parent->render(&p, QPoint(), QRegion(w->geometry()), QWidget::DrawWindowBackground);
}

}  // namespace kestrone
