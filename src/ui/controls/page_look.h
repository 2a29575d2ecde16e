#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

class QWidget;

namespace kestrone {

// What the page controls draw themselves, in the default skin's colours (its bitmaps are made
// from the same palette): flat metal keys, the keyboard focus ring and legible disabled text.
namespace page_look {

// The focus ring: a deep blue that stands at least 3:1 off the page picture and the key faces.
inline constexpr QRgb kFocusRing = 0xff0a4fbf;
inline constexpr int kFocusRingWidth = 2;
// Text on keys and the page; disabled text stays at least 3:1 on both.
inline constexpr QRgb kText = 0xff1a1e23;
inline constexpr QRgb kDisabledText = 0xff4a5057;

enum class KeyState { kNormal, kHover, kPressed, kDisabled };

// A flat metal key filling `r`: rounded, a one-pixel dark edge, a highlight along the top;
// hover lightens, pressed darkens with the light at the bottom, disabled is flat and pale.
void PaintKey(QPainter& p, const QRect& r, KeyState state);
// The face colour at the key's vertical middle, the ground its caption is read against.
QColor KeyFaceMiddle(KeyState state);
QColor KeyTextColour(KeyState state);

// A rounded ring of kFocusRingWidth drawn inside `r`.
void PaintFocusRing(QPainter& p, const QRect& r, qreal radius = 3);

// Gives a page (and so its controls) the text colours that read on the page picture, enabled
// and disabled.
void SetPageTextColours(QWidget* page);

}  // namespace page_look

// The contrast ratio of two colours by the WCAG formula (relative luminance of linear sRGB),
// from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// How a control's raw position reads to the user: value = position × factor (mirrored first:
// min + max − position, for the vertical trackbars whose top is their minimum), shown with
// `decimals` and the unit ("°C", "MHz", "V").
struct ShownScale {
    bool mirrored = false;
    double factor = 1;
    int decimals = 0;
    QString unit;

    double ValueOf(long long position, long long min, long long max) const;
    // The position for a shown value (rounded to the nearest step).
    long long PositionOf(double value, long long min, long long max) const;
    // "90 °C", "1.60 V"; a scale without a unit gives the bare number.
    QString Text(double value) const;
};

}  // namespace kestrone
