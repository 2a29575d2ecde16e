#pragma once

#include <algorithm>
#include <cmath>
#include <map>

#include <QColor>
#include <QImage>
#include <QRect>

namespace kestrone::test {

// Relative luminance and contrast ratio as the Web Content Accessibility Guidelines define
// them (sRGB channels linearised, 0.2126 R + 0.7152 G + 0.0722 B; (L1 + 0.05) / (L2 + 0.05)).
inline double RelativeLuminance(const QColor& c) {
    auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

inline double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text drawn in `area` of a rendered `image`: its ground is the commonest colour of each row
// (grounds here are plain or vertical gradients), its ink the pixel that stands out most from
// the ground of its row.
struct InkOnGround {
    QColor ink, ground;
    double contrast = 1;
};

inline InkOnGround FindInk(const QImage& image, const QRect& area) {
    InkOnGround best;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
        const QRgb ground =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        for (const auto& [rgb, n] : counts) {
            const double c = ContrastRatio(QColor(rgb), QColor(ground));
            if (c > best.contrast) best = {QColor(rgb), QColor(ground), c};
        }
    }
    return best;
}

}  // namespace kestrone::test
