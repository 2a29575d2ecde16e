#pragma once

#include <algorithm>

#include <QRect>
#include <QWidget>

#include "skin/skin_geometry.h"

namespace kestrone {

// A skin rectangle as a Qt rectangle. Skin files may hold any number; Qt's own arithmetic on
// rectangles is only safe within widget sizes, so coordinates are held to ±QWIDGETSIZE_MAX
// and sizes to 0..QWIDGETSIZE_MAX.
inline QRect ToWidgetRect(const SkinRect& r) {
    constexpr int kMax = QWIDGETSIZE_MAX;
    return QRect(std::clamp(r.left, -kMax, kMax), std::clamp(r.top, -kMax, kMax),
                 std::clamp(r.Width(), 0, kMax), std::clamp(r.Height(), 0, kMax));
}

}  // namespace kestrone
