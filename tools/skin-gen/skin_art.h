#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include "skin_source.h"

namespace skingen {

enum class State { Normal, Over, Down, Disabled };

// Every picture of the skin, drawn from the source's palette. Faces come back with alpha so
// that rounded shapes can be laid onto the background they will sit on (Flatten) and cut by
// a mask where the button has one (MaskOf).
class SkinArt {
public:
    // `scale` device pixels to each logical pixel: 1 for the pictures a skin names, 2 for
    // their "@2x" twins. Sizes and positions are always logical.
    explicit SkinArt(const SkinSource& source, int scale = 1) : src_(source), scale_(scale) {}

    int Scale() const { return scale_; }

    QColor C(const char* name) const { return src_.Colour(QString::fromLatin1(name)); }

    QImage Background() const;
    QImage PageTile() const;
    // Both doors side by side, the seam in the middle; the caller splits it.
    QImage Doors() const;

    QImage Key(QSize size, const QString& glyph, State state) const;
    QImage SettingKey(QSize size, const QString& glyph, State state) const;
    QImage Logo(QSize size, const QString& text, State state) const;
    QImage StatusStrip(QSize size, State state) const;
    // The status strip while a reading is in alarm.
    QImage AlarmStrip(QSize size) const;
    QImage ValueWindow(QSize size, State state) const;
    QImage Plate(QSize size) const;
    QImage Lamp(QSize size, bool alarm) const;

    // The program's icon at `px` logical pixels; `alarm` is its variant for the tray in alarm.
    QImage AppIcon(int px, bool alarm = false) const;
    QImage TickIcon() const;
    QImage CrossIcon() const;

private:
    void Glyph(QPainter& p, const QString& name, const QRectF& box, const QColor& ink) const;
    const SkinSource& src_;
    int scale_;
};

// "Liberation Sans" at a pixel size.
QFont SkinFont(int pixel_size, bool bold);
// The face laid over the background crop at `at` (logical; both pictures at one scale):
// what the program shows, without alpha.
QImage Flatten(const QImage& face, const QImage& background, QPoint at);
// Black where the face has any cover, white elsewhere.
QImage MaskOf(const QImage& face);
// Greyed and flattened toward the middle, for disabled states.
QImage Desaturate(const QImage& image);
// Contrast ratio of two colours by relative luminance.
double Contrast(const QColor& a, const QColor& b);

}  // namespace skingen
