#include "controls/parent_background.h"

#include <QPainter>

namespace kestrone {

void GrabParentBackground(const QWidget* w, QImage* into) {
    GrabParentBackground(w, into, 1.0);
}

void GrabParentBackground(const QWidget* w, QImage* into, qreal ratio) {
    const QSize pixels = (QSizeF(w->size()) * ratio).toSize();
    if (into->size() != pixels || into->format() != QImage::Format_RGB32) {
        *into = QImage(pixels, QImage::Format_RGB32);
    }
    if (into->isNull()) return;
    into->setDevicePixelRatio(ratio);
    QWidget* parent = w->parentWidget();
    into->fill(parent ? parent->palette().color(QPalette::Window)
                      : w->palette().color(QPalette::Window));
    if (parent == nullptr) return;
    QPainter p(into);
    parent->render(&p, QPoint(), QRegion(w->geometry()), QWidget::DrawWindowBackground);
}

}  // namespace kestrone
