/*
 * Paints the metal keys and the focus ring, and does the arithmetic for contrast ratios and shown
 * values. One colour table, chosen by key state, feeds both the painted key and the middle colour
 * reported for it, so the two stay in step. Both painters save the QPainter before changing its
 * pen, brush and hints and restore it after, while a rectangle too small to hold the shape returns
 * before the painter is touched.
 */
#include "controls/page_look.h"

#include <cmath>

#include <QLinearGradient>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace kestrone {

namespace page_look {

namespace {

struct KeyColours {
    QRgb top, bottom, edge, light;  // light: the one-pixel line inside the edge (0: none)
    bool lightAtBottom;
};

// kNormal leaves the switch for the last return, which also serves a value outside the enum.
KeyColours ColoursOf(KeyState state) {
    switch (state) {
        case KeyState::kHover:
            return {0xfff3f5f7, 0xffd5dbe1, 0xff3f454c, 0xffffffff, false};
        case KeyState::kPressed:
            return {0xffb3bbc3, 0xffccd2d8, 0xff2f353b, 0xffe3e7eb, true};
        case KeyState::kDisabled:
            return {0xffcdd2d7, 0xffcdd2d7, 0xff858c94, 0, false};
        case KeyState::kNormal:
            break;
    }
    return {0xffe6eaee, 0xffc2c9d0, 0xff454b52, 0xfff7f9fa, false};
}

// Averages channel by channel, rounding down. The normal key's 0xe6eaee and 0xc2c9d0 give red 212,
// green 217 (from 217.5) and blue 223.
QColor Mix(QRgb a, QRgb b) {
    return QColor((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2, (qBlue(a) + qBlue(b)) / 2);
}

}  // namespace

void PaintKey(QPainter& p, const QRect& r, KeyState state) {
    if (r.width() < 3 || r.height() < 3) return;
    const KeyColours c = ColoursOf(state);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel edge pen on pixel centres; on whole coordinates
    // antialiasing would smear it over two pixels.
    const QRectF body = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient face(body.topLeft(), body.bottomLeft());
    face.setColorAt(0, QColor::fromRgb(c.top));
    face.setColorAt(1, QColor::fromRgb(c.bottom));
    QPainterPath path;
    path.addRoundedRect(body, 3, 3);
    p.fillPath(path, face);
    if (c.light) {
        // The bevel's light side, one pixel inside the edge.
        p.setPen(QPen(QColor::fromRgb(c.light), 1));
        const qreal y = c.lightAtBottom ? body.bottom() - 1 : body.top() + 1;
        p.drawLine(QPointF(body.left() + 3, y), QPointF(body.right() - 3, y));
    }
    // The edge is stroked last so that the fill does not cover its inner half.
    p.setPen(QPen(QColor::fromRgb(c.edge), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

QColor KeyFaceMiddle(KeyState state) {
    const KeyColours c = ColoursOf(state);
    return Mix(c.top, c.bottom);
}

QColor KeyTextColour(KeyState state) {
    return QColor::fromRgb(state == KeyState::kDisabled ? kDisabledText : kText);
}

void PaintFocusRing(QPainter& p, const QRect& r, qreal radius) {
    if (r.width() < 2 * kFocusRingWidth || r.height() < 2 * kFocusRingWidth) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so an inset of half its width keeps the whole ring inside the
    // rectangle.
    const qreal half = kFocusRingWidth / 2.0;
    p.setPen(QPen(QColor::fromRgb(kFocusRing), kFocusRingWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r).adjusted(half, half, -half, -half), radius, radius);
    p.restore();
}

void SetPageTextColours(QWidget* page) {
    QPalette pal = page->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Active, role, QColor::fromRgb(kText));
        pal.setColor(QPalette::Inactive, role, QColor::fromRgb(kText));
        pal.setColor(QPalette::Disabled, role, QColor::fromRgb(kDisabledText));
    }
    page->setPalette(pal);
}

}  // namespace page_look

namespace {
double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}
}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Taking the larger over the smaller makes the argument order irrelevant, and 0.05 keeps the
    // divisor above zero for black: 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double ShownScale::ValueOf(long long position, long long min, long long max) const {
    const long long p = mirrored ? min + max - position : position;
    return static_cast<double>(p) * factor;
}

// Undoes ValueOf: with range 0 to 100, mirrored, factor 0.5, position 10 shows 45, and 45 gives
// 90, then 10 again. A zero factor counts as position 0 before mirroring. The result is not held
// to the range.
long long ShownScale::PositionOf(double value, long long min, long long max) const {
    const long long p = factor != 0 ? std::llround(value / factor) : 0;
    return mirrored ? min + max - p : p;
}

QString ShownScale::Text(double value) const {
    const QString number = QString::number(value, 'f', decimals);
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

}  // namespace kestrone
