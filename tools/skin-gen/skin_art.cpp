/*
 * Paints the skin with QPainter: the background, doors, keys, strips, lamps and icons, at the
 * scale of the SkinArt object. The drawing methods start from a transparent Blank() picture and
 * work in logical pixels, with positions taken from the source and colours looked up by name.
 * Faces leave their corners transparent: Flatten() fills those from the background, and MaskOf()
 * turns them into a black-and-white mask, so the mask has to be taken before flattening. Text and
 * shapes share SkinFont(), Bevel() and Engrave().
 */
#include "skin_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <functional>

namespace skingen {

namespace {

// A transparent picture `size` logical pixels large, `scale` device pixels to each. Painters
// on it draw in logical pixels, so every shape is drawn afresh at the finer grid.
QImage Blank(QSize size, int scale) {
    // Memory is allocated in device pixels, 60 x 40 for a size of 30 x 20 at scale 2; the ratio
    // set next makes painters treat it as 30 x 20 again.
    QImage img(size * scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    // A new QImage holds arbitrary pixels, and what a face leaves unpainted has to be transparent
    // for Flatten() and MaskOf().
    img.fill(Qt::transparent);
    return img;
}

// `t` runs from 0, which gives `a`, to 1, which gives `b`; 0.35 takes 35 % of the way to `b`.
// Alpha is blended along with the colour.
QColor Mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// The gradient is fixed to the coordinates of `r`, so pass the rectangle that is about to be
// painted, not one of the same size elsewhere.
QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// Pixel-exact 1-pixel lines: top and left in one colour, bottom and right in another.
void Bevel(QPainter& p, const QRect& r, const QColor& top_left, const QColor& bottom_right) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), top_left);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), top_left);
    // QRect::bottom() and right() name the last row and column inside the rectangle, so the lines
    // stay within it. Being painted last, this colour takes the top right and bottom left corners.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottom_right);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottom_right);
}

// Text with extra letter spacing, for the name and the engraved legends.
QFont Spaced(int px, bool bold, double spacing) {
    // Absolute spacing is in pixels and is added after the last glyph too; Doors() has to allow
    // for that when it aligns the name.
    QFont f = SkinFont(px, bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// An engraved mark: a light edge one pixel below, the ink on top.
void Engrave(QPainter& p, const QPainterPath& path, const QPen& pen, const QColor& highlight,
             const QBrush& fill = Qt::NoBrush) {
    QPen light = pen;
    // Changing the colour leaves the pen style alone, so a Qt::NoPen passed for a filled shape
    // still draws no outline.
    light.setColor(highlight);
    p.save();
    p.translate(0, 1);
    p.setPen(light);
    // The highlight is filled just when the mark is, otherwise a line drawing would get a solid
    // light shape behind it.
    p.setBrush(fill.style() == Qt::NoBrush ? Qt::NoBrush : QBrush(highlight));
    p.drawPath(path);
    p.restore();
    // The ink goes on second and covers the light copy except along its lower edge. Pen and brush
    // stay set on the painter afterwards.
    p.setPen(pen);
    p.setBrush(fill);
    p.drawPath(path);
}

}  // namespace

// Sized in pixels, not points, so that text measures the same whatever the screen's resolution.
// The style hint steers the substitute if the family is missing.
QFont SkinFont(int pixel_size, bool bold) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(pixel_size);
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QImage Flatten(const QImage& face, const QImage& background, QPoint at) {
    const int scale = int(background.devicePixelRatio());
    // `at` is logical and gets scaled, whereas face.size() already counts device pixels. Face and
    // background have to be of the same scale for the two to line up.
    QImage out = background.copy(QRect(at * scale, face.size()))
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.drawImage(0, 0, face);
    p.end();
    // RGB32 has no transparency, so a mask made from this result would be black throughout.
    return out.convertToFormat(QImage::Format_RGB32);
}

QImage MaskOf(const QImage& face) {
    QImage mask(face.size(), QImage::Format_RGB32);
    mask.setDevicePixelRatio(face.devicePixelRatio());
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            // Black marks pixels to show, white those to skip. Alpha of 1 already counts as shown:
            // half-transparent edge pixels have been blended with the background by Flatten() and
            // belong to the picture.
            mask.setPixel(x, y, qAlpha(face.pixel(x, y)) > 0 ? 0xFF000000u : 0xFFFFFFFFu);
        }
    }
    return mask;
}

QImage Desaturate(const QImage& image) {
    // The result has no transparency left, so a mask must be taken from the picture that went in.
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            const double grey = 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
            // Mostly grey, pulled toward the middle so it reads as unavailable.
            auto tone = [&](int v) {
                const double g = grey + (v - grey) * 0.15;
                // Keeps 15 % of the colour, then goes 35 % of the way to 110. For (200, 100, 50)
                // the grey is 124.2; red becomes 135.6 and then 127, green 117 and blue 112. White
                // ends at 204, so results stay within a byte.
                return int(std::lround(g + (110.0 - g) * 0.35));
            };
            line[x] = qRgb(tone(qRed(c)), tone(qGreen(c)), tone(qBlue(c)));
        }
    }
    return out;
}

// The contrast ratio of the WCAG guidelines, computed from linearised channels. It runs from 1 for
// equal colours to 21 for black on white, (1 + 0.05) / (0 + 0.05), and the order of the arguments
// does not matter.
double Contrast(const QColor& a, const QColor& b) {
    auto lum = [](const QColor& c) {
        auto ch = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a);
    const double lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Paints from the body outward to the details, each layer over the one before. Faces are flattened
// onto this picture, so a change here also alters the corners of the button, lamp and plate
// bitmaps.
QImage SkinArt::Background() const {
    const QSize size = src_.Size(QStringLiteral("Window"), QStringLiteral("Size"));
    QImage img = Blank(size, scale_);
    QPainter p(&img);
    const QRect all(QPoint(0, 0), size);
    p.fillRect(all, Vertical(all, C("BodyTop"), C("BodyBottom")));

    // The bezel: a dark outer line, two pixels of aluminium lit from the top left.
    Bevel(p, all, C("BezelDark"), C("BezelShadow"));
    Bevel(p, all.adjusted(1, 1, -1, -1), C("BezelHighlight"), C("BezelDark"));
    // The third ring's shaded side is mixed half-way to the body colour, which softens the step
    // from bezel to body.
    Bevel(p, all.adjusted(2, 2, -2, -2), C("BezelLight"),
          Mix(C("BezelDark"), C("BodyBottom"), 0.5));

    // The readout bay: a flat recess, so the items laid onto it can share their pictures.
    const QRect bay = src_.Rect(QStringLiteral("Window"), QStringLiteral("LeftBay"));
    p.fillRect(bay, Mix(C("BodyTop"), C("WellDark"), 0.35));
    Bevel(p, bay, C("BezelShadow"), C("WellEdge"));

    // The door frame: the shutters slide into it, so it is drawn around their whole travel.
    const QRect left = src_.Rect(QStringLiteral("Doors"), QStringLiteral("LeftDoorPos"));
    const QRect right = src_.Rect(QStringLiteral("Doors"), QStringLiteral("RightDoorPos"));
    const QRect well = left.united(right);
    // Four pixels of frame surround the shutters; the bevel one pixel outside the well marks the
    // frame's inner edge.
    const QRect frame = well.adjusted(-4, -4, 4, 4);
    p.fillRect(frame, Vertical(frame, C("BezelLight"), C("BezelDark")));
    Bevel(p, frame, C("BezelHighlight"), C("BezelShadow"));
    Bevel(p, well.adjusted(-1, -1, 1, 1), C("BezelShadow"), C("BezelLight"));
    // Covers the frame's middle, so it has to follow it. This is what shows between the shutters
    // while they slide apart.
    p.fillRect(well, Vertical(well, C("WellDark"), Mix(C("WellDark"), C("BodyTop"), 0.4)));

    // The legend beside the logo, engraved into the body.
    const QRect logo = src_.Rect(QStringLiteral("Logo"), QStringLiteral("BtnPos"));
    p.setFont(Spaced(11, true, 1.6));
    const QRect legend(logo.right() + 12, logo.top(), 240, logo.height());
    // The dark copy lies one pixel above the coloured text and is drawn first, so a thin shadow
    // remains along the upper edges and the letters look cut in.
    p.setPen(QColor(0, 0, 0, 140));
    p.drawText(legend.translated(0, -1), Qt::AlignLeft | Qt::AlignVCenter,
               src_.Text(QStringLiteral("Window"), QStringLiteral("Subtitle")));
    p.setPen(C("Engraving"));
    p.drawText(legend, Qt::AlignLeft | Qt::AlignVCenter,
               src_.Text(QStringLiteral("Window"), QStringLiteral("Subtitle")));
    return img;
}

QImage SkinArt::PageTile() const {
    const QSize size = src_.Size(QStringLiteral("Window"), QStringLiteral("PageTile"));
    QImage img = Blank(size, scale_);
    QPainter p(&img);
    const QRect r(QPoint(0, 0), size);
    // The gradient spans one tile, so it starts again with each repeat down a page taller than the
    // tile.
    p.fillRect(r, Vertical(r, C("Page"), C("PageBottom")));
    return img;
}

// Draws both shutters as one picture, left one first, so that ribs, rails and name plate run
// across the seam. The generator crops the halves at the left door's width.
QImage SkinArt::Doors() const {
    const QRect left = src_.Rect(QStringLiteral("Doors"), QStringLiteral("LeftDoorPos"));
    const QRect right = src_.Rect(QStringLiteral("Doors"), QStringLiteral("RightDoorPos"));
    const QSize size(left.width() + right.width(), std::max(left.height(), right.height()));
    const int seam = left.width();
    QImage img = Blank(size, scale_);
    QPainter p(&img);
    const QRect r(QPoint(0, 0), size);
    p.fillRect(r, Vertical(r, C("DoorTop"), C("DoorBottom")));

    // Ribbing: a groove and its lit lip every six pixels, quiet enough to stay background.
    for (int y = 5; y < size.height() - 3; y += 6) {
        p.fillRect(QRect(0, y, size.width(), 1), WithAlpha(C("DoorRib"), 200));
        p.fillRect(QRect(0, y + 1, size.width(), 1), WithAlpha(C("DoorTop").lighter(125), 70));
    }
    // Edges: lit top and outer sides, shaded bottom.
    p.fillRect(QRect(0, 0, size.width(), 1), C("DoorTop").lighter(150));
    p.fillRect(QRect(0, size.height() - 1, size.width(), 1), C("DoorSeam"));
    p.fillRect(QRect(0, 0, 1, size.height()), C("DoorTop").lighter(140));
    p.fillRect(QRect(size.width() - 1, 0, 1, size.height()), C("DoorSeam"));

    // Each shutter ends in a rounded rail at the seam, so the halves meet like real doors.
    for (int side = 0; side < 2; ++side) {
        const QRect rail =
            side == 0 ? QRect(seam - 8, 0, 8, size.height()) : QRect(seam, 0, 8, size.height());
        QLinearGradient g(rail.topLeft(), rail.topRight());
        const QColor lit = C("DoorTop").lighter(150);
        const QColor dark = C("DoorSeam");
        // The colour stops mirror each other so that both rails are darkest where they touch: the
        // left one at position 1, the right one at position 0.
        g.setColorAt(0, side == 0 ? C("DoorRib") : dark);
        g.setColorAt(0.2, side == 0 ? lit : C("DoorBottom"));
        g.setColorAt(0.6, C("DoorTop"));
        g.setColorAt(1, side == 0 ? dark : C("DoorRib"));
        p.fillRect(rail, g);
    }
    // Two pixels wide and centred on the seam, so that each door keeps one of them after cropping.
    p.fillRect(QRect(seam - 1, 0, 2, size.height()), C("DoorSeam"));

    // The name plate across the seam, each half on its own door.
    const QString name = src_.Text(QStringLiteral("Doors"), QStringLiteral("Name"));
    // The spacing of 5 appears again in left_box below; the two have to change together.
    const QFont font = Spaced(22, true, 5);
    const QFontMetrics fm(font);
    // Integer division gives the right door the extra letter of an odd name: seven letters split
    // into three and four.
    const int half = int(name.size() / 2);
    const QString a = name.left(half);
    const QString b = name.mid(half);
    const int gap = 8;
    const int wa = fm.horizontalAdvance(a);
    const int wb = fm.horizontalAdvance(b);
    // Both sides get the width of the wider half, which keeps the plate symmetrical about the
    // seam. Halves of 60 and 70 pixels give 2 * (70 + 8 + 18) = 192.
    const int plate_w = 2 * (std::max(wa, wb) + gap + 18);
    // 44 pixels high, from 24 above the middle to 20 below, so the plate sits 2 pixels above
    // centre.
    const QRectF plate(seam - plate_w / 2.0, size.height() / 2.0 - 24, plate_w, 44);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(C("BezelShadow"), 1));
    p.setBrush(C("Badge"));
    // Insetting by half a pixel centres the one-pixel pen on a pixel row, which keeps the straight
    // edges sharp under antialiasing.
    p.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(QPen(Vertical(plate, C("BezelLight"), C("BezelDark")), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(plate.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    p.setFont(font);
    const QRectF text_box = plate.adjusted(0, 0, 0, -1);
    // Letter spacing trails the last glyph; the left half gives it back so both halves
    // keep the same distance from the seam.
    const QRectF left_box(text_box.left(), text_box.top(), seam - gap + 5 - text_box.left(),
                          text_box.height());
    const QRectF right_box(seam + gap, text_box.top(), text_box.right() - seam - gap,
                           text_box.height());
    p.setPen(C("BadgeText"));
    p.drawText(left_box, Qt::AlignRight | Qt::AlignVCenter, a);
    p.drawText(right_box, Qt::AlignLeft | Qt::AlignVCenter, b);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The plate has covered the seam, so the line is drawn again over it, without antialiasing to
    // stay crisp.
    p.fillRect(QRect(seam - 1, int(plate.top()), 2, int(plate.height())), C("DoorSeam"));
    return img;
}

// Builds the named mark around the centre of `box`, in proportion to the shorter side, and hands
// it to Engrave(). The names come from the skin source; one that matches no branch is reported at
// the end.
void SkinArt::Glyph(QPainter& p, const QString& name, const QRectF& box, const QColor& ink) const {
    const QColor light = C("GlyphHighlight");
    const QPointF c = box.center();
    const double s = std::min(box.width(), box.height());
    // A minimum width keeps small marks legible: s / 9 gives 2 at a size of 18, and below 14.4 the
    // 1.6 takes over.
    QPen pen(ink, std::max(1.6, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPainterPath path;
    if (name == QLatin1String("globe")) {
        const double r = s / 2 - 1;
        path.addEllipse(c, r, r);
        path.addEllipse(c, r * 0.42, r);
        path.moveTo(c.x() - r, c.y());
        path.lineTo(c.x() + r, c.y());
        // At half the radius a circle is 0.866 of the radius wide to each side, so lines of 0.86
        // end on the outline.
        path.moveTo(c.x() - r * 0.86, c.y() - r * 0.5);
        path.lineTo(c.x() + r * 0.86, c.y() - r * 0.5);
        path.moveTo(c.x() - r * 0.86, c.y() + r * 0.5);
        path.lineTo(c.x() + r * 0.86, c.y() + r * 0.5);
        pen.setWidthF(std::max(1.4, s / 12.0));
        Engrave(p, path, pen, light);
    } else if (name == QLatin1String("help")) {
        const double r = s * 0.26;
        path.moveTo(c.x() - r, c.y() - r * 1.05);
        // Qt counts angles counter-clockwise, so -240 sweeps clockwise: from the left over the top
        // to the lower right, where the curve to the stem begins.
        path.arcTo(QRectF(c.x() - r, c.y() - r * 2.1, 2 * r, 2 * r), 180, -240);
        path.quadTo(c.x(), c.y() - r * 0.1, c.x(), c.y() + r * 0.55);
        // A stroke of almost no length; its round caps make the dot.
        path.moveTo(c.x(), c.y() + r * 1.55);
        path.lineTo(c.x(), c.y() + r * 1.6);
        pen.setWidthF(s / 7.5);
        Engrave(p, path, pen, light);
    } else if (name == QLatin1String("minimize")) {
        path.moveTo(c.x() - s * 0.3, c.y() + s * 0.22);
        path.lineTo(c.x() + s * 0.3, c.y() + s * 0.22);
        pen.setWidthF(s / 7.0);
        Engrave(p, path, pen, light);
    } else if (name == QLatin1String("close")) {
        const double d = s * 0.26;
        path.moveTo(c.x() - d, c.y() - d);
        path.lineTo(c.x() + d, c.y() + d);
        path.moveTo(c.x() + d, c.y() - d);
        path.lineTo(c.x() - d, c.y() + d);
        pen.setWidthF(s / 7.0);
        Engrave(p, path, pen, light);
    } else if (name == QLatin1String("gear")) {
        const int teeth = 8;
        const double ro = s / 2;
        const double ri = s * 0.36;
        QPainterPath outline;
        for (int i = 0; i < teeth * 4; ++i) {
            // 32 points, four to a tooth, 11.25 degrees apart. The first two of each four lie on
            // the outer radius, the others on the inner; starting half a step back, at -5.6 and
            // +5.6 degrees, centres the first tooth on the horizontal.
            const double a = (i - 0.5) * M_PI * 2 / (teeth * 4);
            const double r = (i % 4 == 0 || i % 4 == 1) ? ro : ri;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            if (i == 0) {
                outline.moveTo(pt);
            } else {
                outline.lineTo(pt);
            }
        }
        outline.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(c, s * 0.15, s * 0.15);
        // The hole is cut out of the shape, so what lies behind the gear shows through it.
        path = outline.subtracted(hole);
        Engrave(p, path, Qt::NoPen, light, QBrush(ink));
    } else if (name == QLatin1String("fan")) {
        const double r = s / 2;
        QPainterPath blades;
        for (int i = 0; i < 4; ++i) {
            QPainterPath blade;
            blade.moveTo(0, 0);
            blade.cubicTo(r * 0.15, -r * 0.55, r * 0.75, -r * 0.75, r * 0.92, -r * 0.2);
            blade.cubicTo(r * 0.7, -r * 0.05, r * 0.35, 0.05 * r, 0, 0);
            QTransform t;
            // Qt applies the transform added last first: the blade turns about the origin, where
            // it was drawn, and is then moved to the centre. Swapping the two calls would swing
            // the blades away from the hub.
            t.translate(c.x(), c.y());
            t.rotate(90.0 * i);
            blades.addPath(t.map(blade));
        }
        QPainterPath hub;
        hub.addEllipse(c, s * 0.13, s * 0.13);
        path = blades.united(hub);
        Engrave(p, path, Qt::NoPen, light, QBrush(ink));
        QPainterPath ring;
        ring.addEllipse(c, r, r);
        // The ring is stroked while the blades are filled, so it needs an Engrave() call of its
        // own.
        QPen ring_pen(ink, std::max(1.4, s / 14.0));
        Engrave(p, ring, ring_pen, light);
    } else if (name == QLatin1String("monitor")) {
        const QRectF screen(c.x() - s * 0.5, c.y() - s * 0.42, s, s * 0.66);
        path.addRoundedRect(screen, 2, 2);
        path.moveTo(c.x(), screen.bottom());
        path.lineTo(c.x(), screen.bottom() + s * 0.14);
        path.moveTo(c.x() - s * 0.24, screen.bottom() + s * 0.18);
        path.lineTo(c.x() + s * 0.24, screen.bottom() + s * 0.18);
        pen.setWidthF(std::max(1.8, s / 10.0));
        Engrave(p, path, pen, light);
    } else if (name == QLatin1String("chevron")) {
        path.moveTo(c.x() - s * 0.18, c.y() - s * 0.36);
        path.lineTo(c.x() + s * 0.18, c.y());
        path.lineTo(c.x() - s * 0.18, c.y() + s * 0.36);
        pen.setWidthF(std::max(2.0, s / 6.0));
        Engrave(p, path, pen, light);
    } else {
        Fail("unknown glyph " + name);
    }
}

namespace {

// A working copy of the key's colours, which DrawKey() brightens or darkens for the state.
struct KeyColours {
    QColor top, bottom, edge_light, edge_dark;
};

}  // namespace

// A flat metal key with a one-pixel bevel; the glyph is engraved into its face.
static QImage DrawKey(const SkinArt& art, QSize size, State state,
                      const std::function<void(QPainter&, const QRectF&)>& content) {
    QImage img = Blank(size, art.Scale());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Over and Down adjust these colours; Disabled passes through as Normal and is left for the
    // caller to grey.
    KeyColours k{art.C("KeyTop"), art.C("KeyBottom"), art.C("KeyEdgeLight"), art.C("KeyEdgeDark")};
    if (state == State::Over) {
        k.top = k.top.lighter(112);
        k.bottom = k.bottom.lighter(114);
        k.edge_light = k.edge_light.lighter(106);
    } else if (state == State::Down) {
        k.top = k.top.darker(118);
        k.bottom = k.bottom.darker(112);
    }
    const QRectF outer(0.5, 0.5, size.width() - 1, size.height() - 1);
    const double radius = 4;
    // Outline and a shadow line at the bottom that sets the key off the body.
    p.setPen(QPen(art.C("BezelShadow"), 1));
    p.setBrush(art.C("BezelShadow"));
    p.drawRoundedRect(outer, radius, radius);
    // Leaves one pixel of the dark shape visible on three sides and two at the bottom, which is
    // the shadow line.
    const QRectF face = outer.adjusted(1, 1, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(Vertical(face, k.top, k.bottom));
    p.drawRoundedRect(face, radius - 1, radius - 1);
    // The bevel: lit top edge and a dark bottom lip, reversed when pressed.
    p.setBrush(Qt::NoBrush);
    const QRectF bevel = face.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient edge(bevel.topLeft(), bevel.bottomLeft());
    // Pressed, the dark edge is at the top and fades out by the middle, as if the key had sunk
    // below the panel.
    if (state == State::Down) {
        edge.setColorAt(0, k.edge_dark);
        edge.setColorAt(0.5, WithAlpha(k.edge_dark, 0));
        edge.setColorAt(1, WithAlpha(k.edge_dark, 0));
    } else {
        edge.setColorAt(0, k.edge_light);
        edge.setColorAt(0.45, WithAlpha(k.edge_light, 60));
        edge.setColorAt(1, k.edge_dark);
    }
    p.setPen(QPen(QBrush(edge), 1));
    p.drawRoundedRect(bevel, radius - 1.5, radius - 1.5);
    QRectF box = face;
    // Just the content moves when pressed; the key's outline keeps its place, so the mask of the
    // normal state still fits.
    if (state == State::Down) box.translate(1, 1);
    content(p, box);
    return img;
}

QImage SkinArt::Key(QSize size, const QString& glyph, State state) const {
    QImage img = DrawKey(*this, size, state, [&](QPainter& p, const QRectF& box) {
        // The glyph gets a centred square of 62 % of the shorter side: 12.4 pixels on a face of 30
        // x 20.
        const double g = std::min(box.width(), box.height()) * 0.62;
        Glyph(p, glyph, QRectF(box.center().x() - g / 2, box.center().y() - g / 2, g, g),
              C("Glyph"));
    });
    return state == State::Disabled ? Desaturate(img) : img;
}

QImage SkinArt::SettingKey(QSize size, const QString& glyph, State state) const {
    return DrawKey(*this, size, state, [&](QPainter& p, const QRectF& box) {
        const double g = box.height() * 0.62;
        // Glyph and chevron share the key: on a face of 100 x 40 the glyph is 24.8 large and
        // centred at 38, the chevron 16.8 large and centred at 84.
        const double cx = box.left() + box.width() * 0.38;
        Glyph(p, glyph, QRectF(cx - g / 2, box.center().y() - g / 2, g, g), C("Glyph"));
        const double ch = box.height() * 0.42;
        const double chx = box.right() - box.width() * 0.16;
        Glyph(p, QStringLiteral("chevron"), QRectF(chx - ch / 2, box.center().y() - ch / 2, ch, ch),
              C("Glyph"));
    });
}

QImage SkinArt::Logo(QSize size, const QString& text, State state) const {
    QImage img = Blank(size, scale_);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0.5, 0.5, size.width() - 1, size.height() - 1);
    QColor badge = C("Badge");
    QColor ink = C("BadgeText");
    QColor rim_top = C("BezelLight");
    if (state == State::Over) {
        badge = badge.lighter(150);
        ink = ink.lighter(110);
        rim_top = C("BezelHighlight");
    } else if (state == State::Down) {
        badge = Mix(badge, QColor(0, 0, 0), 0.4);
        ink = ink.darker(115);
    }
    p.setPen(QPen(C("BezelShadow"), 1));
    p.setBrush(badge);
    p.drawRoundedRect(outer, 6, 6);
    p.setPen(QPen(QBrush(Vertical(outer, rim_top, C("BezelDark"))), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer.adjusted(1, 1, -1, -1), 5, 5);
    // Emblem and text shift by one pixel when pressed, while the frame stays.
    const QPointF shift = state == State::Down ? QPointF(1, 1) : QPointF(0, 0);

    // The emblem: a gauge whose needle has swung well into the green.
    const double d = size.height() - 14.0;
    const QRectF dial(10 + shift.x(), (size.height() - d) / 2 + 2 + shift.y(), d, d);
    p.setPen(QPen(C("BezelDark"), 3.2, Qt::SolidLine, Qt::FlatCap));
    // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. The scale
    // starts at 210, lower left, and runs 240 degrees clockwise over the top to -30.
    p.drawArc(dial, 210 * 16, -240 * 16);
    p.setPen(QPen(C("Accent"), 3.2, Qt::SolidLine, Qt::FlatCap));
    // Laid over the first 150 degrees of the dark scale, so it ends at 60.
    p.drawArc(dial, 210 * 16, -150 * 16);
    const QPointF hub = dial.center();
    const double a = qDegreesToRadians(30.0);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    // The sine is negated because y grows downward on the picture.
    p.drawLine(hub, hub + QPointF(std::cos(a) * d * 0.42, -std::sin(a) * d * 0.42));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(hub, 2.4, 2.4);

    p.setFont(Spaced(20, true, 2.5));
    p.setPen(ink);
    // Starts 10 pixels right of the dial and ends 6 before the logo's right edge; a longer text is
    // not checked here.
    const QRectF text_box(dial.right() + 10, shift.y(), size.width() - dial.right() - 16,
                          size.height() - 1);
    p.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter, text);
    // The painter has to finish before the picture is converted or handed back.
    p.end();
    return state == State::Disabled ? Desaturate(img) : img;
}

QImage SkinArt::StatusStrip(QSize size, State state) const {
    QImage img = Blank(size, scale_);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0.5, 0.5, size.width() - 1, size.height() - 1);
    QColor strip = C("Strip");
    if (state == State::Over) strip = Mix(strip, C("WellEdge"), 0.18);
    if (state == State::Down) strip = Mix(strip, QColor(0, 0, 0), 0.5);
    // Recessed: shaded top edge, lit bottom edge.
    p.setPen(QPen(QBrush(Vertical(outer, C("BezelShadow"), C("BezelLight"))), 1));
    p.setBrush(strip);
    p.drawRoundedRect(outer, 4, 4);
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    // The shadow fades out over the top six pixels; beyond the last stop the gradient stays
    // transparent, so the rest of the strip keeps its colour.
    QLinearGradient shade(inner.topLeft(), inner.topLeft() + QPointF(0, 6));
    shade.setColorAt(0, QColor(0, 0, 0, state == State::Down ? 230 : 170));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(inner.translated(0, state == State::Down ? 1 : 0), 3, 3);
    p.end();
    return state == State::Disabled ? Desaturate(img) : img;
}

QImage SkinArt::AlarmStrip(QSize size) const {
    QImage img = Blank(size, scale_);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0.5, 0.5, size.width() - 1, size.height() - 1);
    // The same recess as the strip, lit from behind in a dark red that dies out toward the
    // ends: plainly an alarm, still dark enough for bright text anywhere on it.
    p.setPen(QPen(QBrush(Vertical(outer, C("BezelShadow"), C("BezelLight"))), 1));
    p.setBrush(C("StripAlarm"));
    p.drawRoundedRect(outer, 4, 4);
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    // A gradient of radius 1 about the origin, stretched by the brush transform below into an
    // ellipse that follows the strip's proportions.
    QRadialGradient glow(QPointF(0, 0), 1);
    glow.setColorAt(0, C("StripAlarmGlow"));
    glow.setColorAt(0.6, WithAlpha(C("StripAlarmGlow"), 150));
    glow.setColorAt(1, WithAlpha(C("StripAlarmGlow"), 0));
    QBrush glow_brush(glow);
    // The ellipse reaches 0.62 of the width to either side, so the strip's ends lie at 0.5 / 0.62,
    // about 0.81 of the way out, where the glow's alpha has dropped to about 73 of 255.
    glow_brush.setTransform(QTransform::fromTranslate(inner.center().x(), inner.center().y())
                                .scale(inner.width() * 0.62, inner.height() * 1.1));
    p.setPen(Qt::NoPen);
    p.setBrush(glow_brush);
    p.drawRoundedRect(inner, 3, 3);
    QLinearGradient shade(inner.topLeft(), inner.topLeft() + QPointF(0, 6));
    shade.setColorAt(0, QColor(0, 0, 0, 170));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(shade);
    p.drawRoundedRect(inner, 3, 3);
    p.end();
    return img;
}

// Builds the window in layers: rim, glass, shadow from the top, sheen. The value itself is not
// part of the picture; it is drawn over it later.
QImage SkinArt::ValueWindow(QSize size, State state) const {
    QImage img = Blank(size, scale_);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0.5, 0.5, size.width() - 1, size.height() - 1);
    // The cut in the panel: dark above, a lit lip below.
    p.setPen(QPen(QBrush(Vertical(outer, C("BezelShadow"), C("WellEdge").lighter(130))), 1));
    p.setBrush(C("GlassRim"));
    p.drawRoundedRect(outer, 5, 5);

    QColor glass = C("Glass");
    // Hovering takes the glass 70 % of the way to GlassSheen, which is why Run() checks the value
    // colours against that colour as well as Glass.
    if (state == State::Over) glass = Mix(glass, C("GlassSheen"), 0.7);
    if (state == State::Down) glass = Mix(glass, QColor(0, 0, 0), 0.45);
    // The inset leaves a ring of GlassRim visible around the pane.
    const QRectF pane = outer.adjusted(2.5, 2.5, -2.5, -2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawRoundedRect(pane, 3, 3);
    // Inner shadow from the top edge, deeper when pressed, and a faint sheen on the glass.
    const double drop = state == State::Down ? 1 : 0;
    QLinearGradient shade(pane.topLeft(), pane.topLeft() + QPointF(0, 7 + drop));
    shade.setColorAt(0, QColor(0, 0, 0, 200));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(shade);
    p.drawRoundedRect(pane, 3, 3);
    QLinearGradient sheen(pane.topLeft(), pane.bottomRight());
    sheen.setColorAt(0, WithAlpha(C("GlassSheen"), 0));
    // The sheen crosses the pane diagonally, strongest just past the middle, and vanishes while
    // the window is pressed.
    sheen.setColorAt(0.55, WithAlpha(C("GlassSheen"), state == State::Down ? 0 : 90));
    sheen.setColorAt(1, WithAlpha(C("GlassSheen"), 0));
    p.setBrush(sheen);
    p.drawRoundedRect(pane.translated(drop, drop), 3, 3);
    p.end();
    return state == State::Disabled ? Desaturate(img) : img;
}

QImage SkinArt::Plate(QSize size) const {
    // A label inlaid flush in the panel, not a key: shaded under its top edge, lit along the
    // bottom, so it never reads as something to press.
    QImage img = Blank(size, scale_);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0.5, 0.5, size.width() - 1, size.height() - 1);
    p.setPen(QPen(QBrush(Vertical(outer, C("BezelShadow"), C("WellEdge"))), 1));
    // PlateBottom is the colour at the upper edge and PlateTop the one at the lower, the reverse
    // of what the names suggest.
    p.setBrush(Vertical(outer, C("PlateBottom"), C("PlateTop")));
    p.drawRoundedRect(outer, 2, 2);
    p.setRenderHint(QPainter::Antialiasing, false);
    // One row just inside the outline, drawn without antialiasing so it fills exactly that row.
    p.fillRect(QRect(1, 1, size.width() - 2, 1), QColor(0, 0, 0, 70));
    return img;
}

// The unlit and the lit lamp share the outer ellipse, and whatever differs stays inside it.
// CaptionItem() compares the two masks and depends on that.
QImage SkinArt::Lamp(QSize size, bool alarm) const {
    QImage img = Blank(size, scale_);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0.5, 0.5, size.width() - 1, size.height() - 1);
    const QPointF c = outer.center();
    // A recessed bezel ring: shaded above, lit below.
    p.setPen(QPen(QBrush(Vertical(outer, C("BezelShadow"), C("BezelDark"))), 1));
    p.setBrush(C("LampHousing"));
    p.drawEllipse(outer);
    const double r = size.width() * 0.3;
    const QColor led = alarm ? C("LampRed") : C("LampGreen");
    if (alarm) {
        // The glow fades to nothing at the housing's edge, and its ellipse is kept one pixel
        // inside so that it adds no pixels to the lamp's shape.
        QRadialGradient glow(c, size.width() / 2.0);
        glow.setColorAt(0, WithAlpha(led, 255));
        glow.setColorAt(0.7, WithAlpha(led, 150));
        glow.setColorAt(1, WithAlpha(led, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(outer.adjusted(1, 1, -1, -1));
    }
    // The bright centre sits up and to the left of the middle, which makes the flat disc look like
    // a lit dome.
    QRadialGradient body(c - QPointF(r * 0.35, r * 0.4), r * 1.3);
    body.setColorAt(0, alarm ? QColor(255, 230, 220) : led.lighter(150));
    body.setColorAt(0.35, alarm ? led.lighter(115) : led);
    body.setColorAt(1, alarm ? led.darker(130) : led.darker(190));
    p.setPen(QPen(QColor(0, 0, 0, 160), 0.8));
    p.setBrush(body);
    p.drawEllipse(c, r, r);
    return img;
}

QImage SkinArt::AppIcon(int px, bool alarm) const {
    QImage img = Blank(QSize(px, px), scale_);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are on a grid of 64, whatever size is asked for.
    p.scale(px / 64.0, px / 64.0);
    // Small sizes get heavier strokes so the gauge still reads.
    const double weight = px <= 24 ? 1.6 : px <= 32 ? 1.25 : 1.0;
    const QRectF tile(2, 2, 60, 60);
    // In alarm the whole tile turns red, the scale is full and the needle pinned at its end: a
    // change of colour over the whole icon is what still shows in a 16-pixel tray.
    p.setPen(QPen(alarm ? C("IconAlarmRim") : C("BezelLight"), 2.5 * std::min(weight, 1.3)));
    p.setBrush(alarm ? Vertical(tile, C("IconAlarmTop"), C("IconAlarmBottom"))
                     : Vertical(tile, C("BodyBottom").lighter(130), C("BodyTop")));
    p.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 12, 12);
    const QRectF dial(12, 15, 40, 40);
    // In alarm the coloured arc spans the full 240 degrees and would hide this track.
    if (!alarm) {
        p.setPen(QPen(C("BezelDark"), 6 * weight, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(dial, 210 * 16, -240 * 16);
    }
    p.setPen(QPen(alarm ? C("IconAlarmArc") : C("Accent"), 6 * weight, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(dial, 210 * 16, (alarm ? -240 : -150) * 16);
    const QPointF hub = dial.center();
    // -30 degrees is where the scale ends, 240 degrees clockwise from 210.
    const double a = qDegreesToRadians(alarm ? -30.0 : 30.0);
    const QColor needle = alarm ? C("IconAlarmNeedle") : C("BadgeText");
    p.setPen(QPen(needle, 4.5 * weight, Qt::SolidLine, Qt::RoundCap));
    // 17 units long, which keeps the tip inside the dial's radius of 20.
    p.drawLine(hub, hub + QPointF(std::cos(a) * 17, -std::sin(a) * 17));
    p.setPen(Qt::NoPen);
    p.setBrush(needle);
    p.drawEllipse(hub, 4.5 * std::min(weight, 1.3), 4.5 * std::min(weight, 1.3));
    return img;
}

static QImage StrokeIcon(const QPainterPath& path, const QColor& colour, int scale) {
    QImage img = Blank(QSize(32, 32), scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // A dark outline keeps the mark clear on light pages and on dark grounds alike.
    p.setPen(QPen(colour.darker(190), 6.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The whole outline goes down before the colour, so no dark line shows where the cross's
    // strokes meet. The wider pen leaves (6.5 - 4.2) / 2 = 1.15 pixels of edge on each side.
    p.drawPath(path);
    p.setPen(QPen(colour, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    return img;
}

QImage SkinArt::TickIcon() const {
    QPainterPath path;
    // Points are on the 32 x 32 grid of StrokeIcon(); they need at least 3.25 to the border, half
    // the outline pen, or the mark is cut off.
    path.moveTo(6.5, 17);
    path.lineTo(13, 23.5);
    path.lineTo(25.5, 8.5);
    return StrokeIcon(path, C("TickGreen"), scale_);
}

QImage SkinArt::CrossIcon() const {
    QPainterPath path;
    path.moveTo(8.5, 8.5);
    path.lineTo(23.5, 23.5);
    path.moveTo(23.5, 8.5);
    path.lineTo(8.5, 23.5);
    return StrokeIcon(path, C("CrossRed"), scale_);
}

}  // namespace skingen
