#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace kestrone {

// Copies the parent's own painting (its background and picture, without any child widgets)
// under `w` into `into`, reusing its buffer when the size already matches. Without a parent
// the widget's window colour is used.
void GrabParentBackground(const QWidget* w, QImage* into);
// The same at `ratio` device pixels to each of the widget's pixels (the image carries the
// ratio), so the parent's pictures keep their detail on a scaled screen.
void GrabParentBackground(const QWidget* w, QImage* into, qreal ratio);

// Says that `parent`'s own painting changed (a new picture): every ParentBackground grabs
// again at its next use, and the parent's opaque children, which a parent's repaint leaves
// alone, repaint too. Siblings moving (the doors) never enter a grab, so they need not call
// it.
void ParentPictureChanged(QWidget* parent);

// A widget's slice of its parent's own painting, kept between paints. It is grabbed again
// only when the widget moved or changed size, the ratio changed, the parent changed size or
// palette, or ParentPictureChanged was called.
class ParentBackground {
public:
    // The slice under `w` at `ratio`; `grabbed` says whether it was rendered anew.
    const QImage& Get(const QWidget* w, qreal ratio, bool* grabbed = nullptr);
    // Whether a slice grabbed now would be the one last grabbed, held or not: what was made
    // from it is still good.
    bool Current(const QWidget* w, qreal ratio) const;
    // Frees the slice, remembering what it was taken from; the next Get grabs again.
    void Release();
    // Forgets the slice altogether: nothing made from it is current any more.
    void Reset();
    // Process-wide count of grabs, for the benchmarks.
    static long Grabs();

private:
    QImage m_image;
    const QWidget* m_parent = nullptr;
    QRect m_geometry;
    QSize m_parentSize;
    qint64 m_palette = 0;
    qreal m_ratio = 0;
    unsigned long m_generation = 0;
};

}  // namespace kestrone
