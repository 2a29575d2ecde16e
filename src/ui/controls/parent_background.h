#pragma once

#include <QImage>
#include <QWidget>

namespace kestrone {

// Copies the parent's own painting (its background and picture, without any child widgets)
// under `w` into `into`, reusing its buffer when the size already matches. Without a parent
// the widget's window colour is used.
void GrabParentBackground(const QWidget* w, QImage* into);
// The same at `ratio` device pixels to each of the widget's pixels (the image carries the
// ratio), so the parent's pictures keep their detail on a scaled screen.
void GrabParentBackground(const QWidget* w, QImage* into, qreal ratio);

}  // namespace kestrone
