/*
 * Renders the part of a parent's own painting that lies under a widget and keeps it until
 * something it depends on changes. Get compares the stored parent, geometry, palette, ratio and
 * generation with the present ones and renders only on a mismatch or when no image is held. The
 * generation is shared by the whole process, so one picture change makes every kept slice stale.
 */
#include "controls/parent_background.h"

#include <QPainter>

namespace kestrone {

namespace {

// Interface thread only, as every paint is.
unsigned long g_generation = 1;
long g_grabs = 0;

}  // namespace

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
    // Filled first, so that pixels the parent does not paint hold its window colour and not
    // leftovers from the reused buffer.
    into->fill(parent ? parent->palette().color(QPalette::Window)
                      : w->palette().color(QPalette::Window));
    if (parent == nullptr) return;
    ++g_grabs;
    QPainter p(into);
    // The flags leave out DrawChildren, which keeps the widget itself and its siblings out of the
    // image.
    parent->render(&p, QPoint(), QRegion(w->geometry()), QWidget::DrawWindowBackground);
}

void ParentPictureChanged(QWidget* parent) {
    ++g_generation;
    if (parent == nullptr) return;
    parent->update();
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->testAttribute(Qt::WA_OpaquePaintEvent)) child->update();
}

bool ParentBackground::Current(const QWidget* w, qreal ratio) const {
    const QWidget* parent = w->parentWidget();
    // Generation 0 means nothing was grabbed or Reset was called; the global count starts at 1.
    return m_generation != 0 && m_parent == parent && m_geometry == w->geometry() &&
           m_parentSize == (parent ? parent->size() : QSize()) &&
           m_palette == (parent ? parent : w)->palette().cacheKey() && m_ratio == ratio &&
           m_generation == g_generation;
}

const QImage& ParentBackground::Get(const QWidget* w, qreal ratio, bool* grabbed) {
    const bool valid = !m_image.isNull() && Current(w, ratio);
    if (grabbed) *grabbed = !valid;
    if (valid) return m_image;
    GrabParentBackground(w, &m_image, ratio);
    const QWidget* parent = w->parentWidget();
    m_parent = parent;
    m_geometry = w->geometry();
    m_parentSize = parent ? parent->size() : QSize();
    m_palette = (parent ? parent : w)->palette().cacheKey();
    m_ratio = ratio;
    m_generation = g_generation;
    return m_image;
}

void ParentBackground::Release() {
    m_image = QImage();
}

void ParentBackground::Reset() {
    m_image = QImage();
    m_generation = 0;
}

long ParentBackground::Grabs() {
    return g_grabs;
}

}  // namespace kestrone
