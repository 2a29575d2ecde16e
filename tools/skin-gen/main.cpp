// skin-gen: draws the Kestrone skin (Skin.ini, bitmaps, previews) and the program's icons from
// the readable skin source. Every picture is drawn twice: at its size, under the name Skin.ini
// gives, and at twice the size beside it as "<name>@2x.<ext>" for screens at 200 %.
//
//   skin-gen <source.ini> <skin folder> <icon folder>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QStringList>
#include <cstdio>
#include <functional>

#include "skin_art.h"
#include "skin_source.h"

namespace skingen {
namespace {

// CheckCaption() and Previews() share this size, so changing it moves the fit check and the drawn
// captions together.
constexpr int kCaptionPx = 14;  // the program's caption label face
constexpr int kValuePx = 20;    // the program's readout value face
// CaptionItem() asks for these keys in the sections it handles, has them measured and copies them
// to Skin.ini; a key added here goes through both steps.
const char* const kLanguages[] = {"Caption", "Caption.ENU", "Caption.DEU"};

// One picture at 100 % and at 200 %, drawn from the same source.
struct Pics {
    // Sizes are in device pixels, so x2 has twice the width and height of x1; Generator::Save()
    // refuses a pair that breaks this.
    QImage x1, x2;
};

// One item of the window as the previews paint it: an opaque face already flattened onto the
// background, its logical rectangle, and a mask naming the pixels to leave alone.
struct Placed {
    QRect rect;
    Pics normal;
    Pics mask;  // null: no mask
};

QString TwinName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return name.left(dot) + QStringLiteral("@2x") + name.mid(dot);
}

// The part of a picture under a logical rectangle, at the picture's own scale.
QImage Crop(const QImage& image, const QRect& logical) {
    // At 200 % a logical rectangle at (10, 0) of 50 x 20 reads the device pixels from (20, 0), 100
    // x 40 of them.
    const int r = int(image.devicePixelRatio());
    return image.copy(QRect(logical.topLeft() * r, logical.size() * r));
}

// QImage::size() counts device pixels, whereas a painter places a picture by its logical size; a
// 200 % picture of 60 x 40 pixels covers 30 x 20.
QSize LogicalSize(const QImage& image) {
    return image.size() / int(image.devicePixelRatio());
}

void SavePng(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) Fail("cannot write " + path);
}

// The picture under `name` and its twin beside it.
void SavePngs(const Pics& pics, const QDir& dir, const QString& name) {
    SavePng(pics.x1, dir.filePath(name));
    SavePng(pics.x2, dir.filePath(TwinName(name)));
}

// Turns the source into Skin.ini, its bitmaps and the previews in one run. The section methods
// write bitmaps, append to ini_ and record what they drew in placed_, captions_, values_, lamps_
// and the status members; WriteIni() and Previews() consume those records, so they have to come
// after the last section.
class Generator {
public:
    using Draw = std::function<QImage(const SkinArt&)>;
    using Face = std::function<QImage(const SkinArt&, State)>;

    Generator(const SkinSource& src, const QString& out)
        : src_(src), art_{SkinArt(src, 1), SkinArt(src, 2)}, out_(out) {
        // Drawn in the body because Both() needs art_ to be complete; Flat() reads bg_, so it has
        // to be set before the first face is drawn.
        bg_ = Both([](const SkinArt& a) { return a.Background(); });
    }

    void Run();

private:
    // The 100 % art, used here to look up colours, for which the scale makes no difference.
    const SkinArt& Art() const { return art_[0]; }
    // The order matches Pics: index 0 draws at 100 %, index 1 at 200 %.
    Pics Both(const Draw& draw) const { return {draw(art_[0]), draw(art_[1])}; }
    // The face laid onto the background where it sits, at both scales.
    Pics Flat(const Draw& face, QPoint at) const {
        return {Flatten(face(art_[0]), bg_.x1, at), Flatten(face(art_[1]), bg_.x2, at)};
    }
    // Returns the name to put into Skin.ini, which can be that of an earlier picture and need not
    // begin with `base`.
    QString Save(const QString& base, const Pics& pics);
    void Section(const QString& name) { ini_ << QString() << "[" + name + "]"; }
    // Lines are simply appended, so a key lands in whichever section was opened last; call
    // Section() first.
    void Key(const QString& key, const QString& value) { ini_ << key + "=" + value; }
    // Writes the four states.
    void States(const QString& base, const QRect& rect, const Face& face, const QString& mask_base);
    void PlainButton(const SourceSection& s);
    void CaptionItem(const SourceSection& s, bool readout);
    void CheckCaption(const SourceSection& s, const QRect& place, const QRect& text);
    void CheckContrast(const char* ink, const char* ground, const QString& what);
    void Previews(int scale);
    void WriteIni();

    // Held by reference: the source has to outlive the generator, as it does in main().
    const SkinSource& src_;
    const SkinArt art_[2];
    QDir out_;
    Pics bg_;
    QStringList ini_;
    // Hash of both scales' pixels to the file name they were written under.
    QHash<QByteArray, QString> written_;
    // Names already taken, so that different pictures with the same base do not overwrite each
    // other.
    QSet<QString> used_;
    // In painting order: Previews() pastes from front to back of this list, and a later item
    // covers an earlier one.
    std::vector<Placed> placed_;
    struct Caption {
        // The words are laid out in `text` but clipped to `place`, the plate itself.
        QRect place, text;
        QString caption;
    };
    std::vector<Caption> captions_;
    struct Value {
        QRect rect;
        QString text;
        bool alarm;  // its lamp is lit in the previews
    };
    std::vector<Value> values_;
    struct LampSpot {
        Placed alarm;
        bool lit;
    };
    std::vector<LampSpot> lamps_;
    // The status members are filled by PlainButton() when it meets the section of kind "status"
    // and are read by Previews().
    QRect status_;
    QString status_text_;
    QString status_alarm_text_;
    Pics status_alarm_;
};

QString Generator::Save(const QString& base, const Pics& pics) {
    if (pics.x2.size() != pics.x1.size() * 2)
        Fail(base + ": the 200 % picture is not twice the size");
    // RGB888 drops alpha and leaves three bytes a pixel, so pictures that differ just in their
    // source format hash alike.
    const QImage rgb[2] = {pics.x1.convertToFormat(QImage::Format_RGB888),
                           pics.x2.convertToFormat(QImage::Format_RGB888)};
    // Identical pictures are written once and shared between sections; both scales must match
    // for that, since the twin goes by the name too.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QImage& img : rgb) {
        // A 4 x 1 and a 2 x 2 picture of one colour hold the same bytes; hashing the size first
        // keeps them apart.
        hash.addData(QByteArray::number(img.width()) + "x" + QByteArray::number(img.height()));
        // Scan lines are padded to a multiple of four bytes: five pixels take 15 bytes in a line
        // of 16. Hashing width * 3 bytes keeps the padding, whose content is arbitrary, out of the
        // key.
        for (int y = 0; y < img.height(); ++y) {
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(img.constScanLine(y)),
                                        img.width() * 3));
        }
    }
    const QByteArray key = hash.result();
    // Nothing is written for a repeat; the section simply refers to the earlier file and its twin.
    if (written_.contains(key)) return written_.value(key);
    QString name = base + ".bmp";
    // If "window-normal.bmp" is taken by a different picture, this tries "window-normal-2.bmp",
    // then "window-normal-3.bmp", until a name is free.
    for (int n = 2; used_.contains(name); ++n) name = QStringLiteral("%1-%2.bmp").arg(base).arg(n);
    used_.insert(name);
    const QString files[2] = {out_.filePath(name), out_.filePath(TwinName(name))};
    for (int i = 0; i < 2; ++i) {
        if (!rgb[i].save(files[i], "BMP")) Fail("cannot write " + files[i]);
    }
    written_.insert(key, name);
    return name;
}

void Generator::States(const QString& base, const QRect& rect, const Face& face,
                       const QString& mask_base) {
    // Draws the face in one state and flattens it at the button's place, at both scales. The
    // result is opaque, which is why the mask further down starts again from the bare face.
    auto state = [&](State st) {
        return Flat([&](const SkinArt& a) { return face(a, st); }, rect.topLeft());
    };
    // Kept in a variable because the disabled picture and the previews are made from it as well.
    const Pics normal = state(State::Normal);
    Key(QStringLiteral("BtnPos"), RectText(rect));
    Key(QStringLiteral("BtnNormal"), Save(base + "-normal", normal));
    Key(QStringLiteral("BtnDown"), Save(base + "-down", state(State::Down)));
    Key(QStringLiteral("BtnOver"), Save(base + "-over", state(State::Over)));
    // The disabled look is computed from the finished normal picture instead of asking the face
    // for State::Disabled, so the background showing at the corners turns grey with it.
    Key(QStringLiteral("BtnDisable"),
        Save(base + "-disabled", {Desaturate(normal.x1), Desaturate(normal.x2)}));
    // Without a mask name no BtnMask key is written, and the null mask makes Paste() copy the
    // whole rectangle.
    if (!mask_base.isEmpty()) {
        // MaskOf() reads transparency, so it needs the face before flattening. The normal face
        // supplies the one mask that serves the four states.
        const Pics mask = Both([&](const SkinArt& a) { return MaskOf(face(a, State::Normal)); });
        Key(QStringLiteral("BtnMask"), Save(mask_base, mask));
        placed_.push_back({rect, normal, mask});
    } else {
        placed_.push_back({rect, normal, {}});
    }
}

// Run() sends just the kinds "logo", "key" and "status" here, so the last branch below may take
// whatever is left to be the status strip.
void Generator::PlainButton(const SourceSection& s) {
    const QString kind = s.Get(QStringLiteral("Kind"));
    const QRect rect = src_.Rect(s.name, QStringLiteral("BtnPos"));
    Section(s.name);
    Face face;
    if (kind == QLatin1String("logo")) {
        const QString text = src_.Text(s.name, QStringLiteral("Text"));
        // `text` is captured by copy because it ends with this block while States() calls the face
        // later; `rect` lives until the method returns and may be captured by reference.
        face = [&, text](const SkinArt& a, State st) { return a.Logo(rect.size(), text, st); };
    } else if (kind == QLatin1String("key")) {
        const QString glyph = src_.Text(s.name, QStringLiteral("Glyph"));
        face = [&, glyph](const SkinArt& a, State st) { return a.Key(rect.size(), glyph, st); };
    } else {
        face = [&](const SkinArt& a, State st) { return a.StatusStrip(rect.size(), st); };
        // Remembered for Previews(), which writes the sample line onto the strip after the other
        // items are pasted.
        status_ = rect;
        status_text_ = s.Get(QStringLiteral("Sample"));
        status_alarm_text_ = s.Get(QStringLiteral("SampleAlarm"));
    }
    // The lower-cased section name is the file base, so [Logo] gives "logo-normal.bmp",
    // "logo-down.bmp" and so on.
    States(s.name.toLower(), rect, face, QString());
    if (kind == QLatin1String("status")) {
        // States() opens no section, so BtnAlarm still lands in this one. The pictures are also
        // kept for the alarm preview.
        status_alarm_ =
            Flat([&](const SkinArt& a) { return a.AlarmStrip(rect.size()); }, rect.topLeft());
        Key(QStringLiteral("BtnAlarm"), Save(s.name.toLower() + "-alarm", status_alarm_));
    }
}

// Measures the caption in the languages of kLanguages with word wrap, in the same font and layout
// as the previews, and reports one that is too large.
void Generator::CheckCaption(const SourceSection& s, const QRect& place, const QRect& text) {
    const QFontMetrics fm(SkinFont(kCaptionPx, true));
    for (const char* key : kLanguages) {
        const QString caption = src_.Text(s.name, QString::fromLatin1(key));
        const QRect box = fm.boundingRect(text, Qt::AlignHCenter | Qt::TextWordWrap, caption);
        // Wrapping breaks between words, so the box is too wide when a single word exceeds the
        // text width. Height is held against the plate, not the text rectangle, because the plate
        // is what clips the words.
        if (box.width() > text.width() || box.height() > place.height()) {
            // The width reported is that of the caption on one line, which for a wrapped caption
            // is larger than the box tested above.
            Fail(QStringLiteral("[%1] %2 \"%3\" does not fit its plate (%4 x %5 in %6 x %7)")
                     .arg(s.name, QString::fromLatin1(key), caption)
                     .arg(fm.horizontalAdvance(caption))
                     .arg(box.height())
                     .arg(text.width())
                     .arg(place.height()));
        }
    }
}

// Handles the items that have a caption plate: a readout with its lamp and value window, or a
// setting key. The order of the calls fixes both the order of keys in Skin.ini and the painting
// order in placed_: lamp, button, plate.
void Generator::CaptionItem(const SourceSection& s, bool readout) {
    const QRect button = src_.Rect(s.name, QStringLiteral("BtnPos"));
    const QRect place = src_.Rect(s.name, QStringLiteral("CaptionPos"));
    // The program lifts caption text 2 pixels above centre; the text rectangle sits 2 lower
    // so the words land in the middle of the plate.
    const QRect text = s.Has(QStringLiteral("CaptionTextPos"))
                           ? src_.Rect(s.name, QStringLiteral("CaptionTextPos"))
                           : place.adjusted(3, 2, -3, 2);
    // Without CaptionTextPos, a plate of 100 x 20 gives a text rectangle 94 wide, 20 high and 2
    // lower, so the words are tested against 94 pixels, not 100.
    CheckCaption(s, place, text);
    Section(s.name);
    if (readout) {
        const QRect alert = src_.Rect(s.name, QStringLiteral("AlertPos"));
        const Draw normal_face = [&](const SkinArt& a) { return a.Lamp(alert.size(), false); };
        const Draw alarm_face = [&](const SkinArt& a) { return a.Lamp(alert.size(), true); };
        const Pics mask = Both([&](const SkinArt& a) { return MaskOf(normal_face(a)); });
        // AlertMask is one key for two pictures. If the lit lamp covered other pixels than the
        // unlit one, the mask would cut it off or show a stray edge, so the shapes are compared at
        // both scales.
        for (const SkinArt& a : art_) {
            if (MaskOf(normal_face(a)) != MaskOf(alarm_face(a))) {
                Fail("the two lamps must share one shape");
            }
        }
        const Pics normal = Flat(normal_face, alert.topLeft());
        const Pics alarm = Flat(alarm_face, alert.topLeft());
        Key(QStringLiteral("AlertPos"), RectText(alert));
        // The base names are the same for each readout; Save() shares the file where the pixels
        // agree and numbers it where they do not.
        Key(QStringLiteral("AlertOn"), Save(QStringLiteral("lamp-alarm"), alarm));
        Key(QStringLiteral("AlertNormal"), Save(QStringLiteral("lamp-normal"), normal));
        Key(QStringLiteral("AlertMask"), Save(QStringLiteral("lamp-mask"), mask));
        const bool lit = s.Get(QStringLiteral("SampleAlarm")) == QLatin1String("1");
        placed_.push_back({alert, normal, mask});
        // Kept apart from placed_ so that Previews() can paste lit lamps over the normal ones.
        lamps_.push_back({{alert, alarm, mask}, lit});
        values_.push_back({button, Unescape(s.Get(QStringLiteral("Sample"))), lit});
        States(
            QStringLiteral("window"), button,
            [&](const SkinArt& a, State st) { return a.ValueWindow(button.size(), st); },
            QStringLiteral("window-mask"));
    } else {
        const QString glyph = src_.Text(s.name, QStringLiteral("Glyph"));
        // The glyph is part of the base name, as in "setting-fan-normal.bmp", while the mask name
        // is common to the setting keys.
        States(
            "setting-" + glyph, button,
            [&](const SkinArt& a, State st) { return a.SettingKey(button.size(), glyph, st); },
            QStringLiteral("setting-mask"));
    }
    // The plate gets no mask: its transparent corners are filled from the background at this spot
    // by Flat().
    const Pics plate =
        Flat([&](const SkinArt& a) { return a.Plate(place.size()); }, place.topLeft());
    Key(QStringLiteral("CaptionPos"), RectText(place));
    Key(QStringLiteral("CaptionBmp"),
        Save(QStringLiteral("plate-%1x%2").arg(place.width()).arg(place.height()), plate));
    // Written even when the source leaves it out, so Skin.ini states the rectangle that was
    // checked.
    Key(QStringLiteral("CaptionTextPos"), RectText(text));
    for (const char* key : kLanguages) {
        Key(QString::fromLatin1(key), src_.Text(s.name, QString::fromLatin1(key)));
    }
    placed_.push_back({place, plate, {}});
    // The previews show the text under "Caption"; the other languages are measured and written but
    // not drawn.
    captions_.push_back({place, text, src_.Text(s.name, QStringLiteral("Caption"))});
}

// Takes palette names, not colours, so that the message can say which two entries to change. A
// ratio of exactly 4.5 passes.
void Generator::CheckContrast(const char* ink, const char* ground, const QString& what) {
    const double ratio = Contrast(Art().C(ink), Art().C(ground));
    if (ratio < 4.5) {
        Fail(QStringLiteral("%1: %2 on %3 has contrast %4, below 4.5")
                 .arg(what, QString::fromLatin1(ink), QString::fromLatin1(ground))
                 .arg(ratio, 0, 'f', 2));
    }
}

// What the program shows: white mask pixels keep what is underneath. All three pictures are
// at one scale; the rectangle is logical.
void Paste(QImage& onto, const QRect& rect, const QImage& picture, const QImage& mask) {
    // `rect` gives just the position, scaled to device pixels; how much is copied follows from the
    // picture's own size.
    const int r = int(onto.devicePixelRatio());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // MaskOf() writes pure black or pure white, so one channel is enough to tell them
            // apart.
            if (!mask.isNull() && qRed(mask.pixel(x, y)) == 255) continue;
            onto.setPixel(rect.left() * r + x, rect.top() * r + y, picture.pixel(x, y));
        }
    }
}

void Generator::Previews(int scale) {
    // `scale` is 1 or 2 and doubles as the index into art_, shifted by one.
    const SkinArt& art = art_[scale - 1];
    auto at = [scale](const Pics& pics) -> const QImage& { return scale == 1 ? pics.x1 : pics.x2; };
    auto name = [scale](const char* file) {
        const QString n = QString::fromLatin1(file);
        return scale == 1 ? n : TwinName(n);
    };
    // The device pixel ratio survives the conversion, so a painter on `face` keeps working in
    // logical pixels at both scales.
    QImage face = at(bg_).convertToFormat(QImage::Format_RGB32);
    for (const Placed& item : placed_) Paste(face, item.rect, at(item.normal), at(item.mask));
    for (const LampSpot& lamp : lamps_) {
        // Lit lamps go into the face that the previews have in common; the alarm flag below
        // changes just the reading's colour and the status strip.
        if (lamp.lit) Paste(face, lamp.alarm.rect, at(lamp.alarm.normal), at(lamp.alarm.mask));
    }
    QPainter p(&face);
    // Caption text as the program lays it out: measured with word wrap, lifted 2 pixels.
    p.setFont(SkinFont(kCaptionPx, true));
    p.setPen(QColor(0, 0, 0));
    for (const Caption& c : captions_) {
        const int h = p.fontMetrics()
                          .boundingRect(c.text, Qt::AlignHCenter | Qt::TextWordWrap, c.caption)
                          .height();
        // With a plate 20 high, its default text rectangle and words 16 high, (20 - 16) / 2 - 2 is
        // 0: the words start at the rectangle's top, 2 below the plate's, which leaves 2 pixels
        // above and 2 below.
        const int top = c.text.top() + (c.text.height() - h) / 2 - 2;
        p.save();
        p.setClipRect(c.place);
        p.drawText(QRect(c.text.left(), top, c.text.width(), h),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, c.caption);
        p.restore();
    }
    // `face` is copied and replaced below, which must not happen while a painter is active on it.
    p.end();
    // Values: green over a black shadow, the block centred by its unwrapped height; in alarm
    // the lit lamp's reading in the alarm colour and the status strip lit red.
    auto readings = [&](QImage img, bool alarm) {
        if (alarm) Paste(img, status_, at(status_alarm_), QImage());
        QPainter v(&img);
        v.setFont(SkinFont(kValuePx, true));
        for (const Value& value : values_) {
            // A window 40 high with a text block of 24 puts the block 8 pixels down. The height is
            // measured without wrapping, though the text is drawn with it.
            const QRect t = value.rect.adjusted(2, 0, -2, 0);
            const int h = v.fontMetrics().boundingRect(t, Qt::AlignHCenter, value.text).height();
            if (h > t.height()) Fail("a sample value is taller than its window");
            const QRect block(t.left(), t.top() + (t.height() - h) / 2, t.width(), h);
            const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
            // The shadow is drawn first, one pixel right and down, so the coloured text covers all
            // but its edge.
            v.setPen(QColor(0, 0, 0));
            v.drawText(block.translated(1, 1), flags, value.text);
            v.setPen(alarm && value.alarm ? art.C("AlarmText") : art.C("ValueText"));
            v.drawText(block, flags, value.text);
        }
        v.setFont(SkinFont(14, false));
        v.setPen(alarm ? art.C("StatusAlarmText") : art.C("StatusText"));
        v.drawText(status_.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   alarm ? status_alarm_text_ : status_text_);
        return img;
    };
    // The alarm picture has to be made first: the next line replaces `face` with one that already
    // carries the normal readings, and the alarm text would be drawn over them.
    const QImage alarm_face = readings(face, true);
    face = readings(face, false);

    const QRect left = src_.Rect(QStringLiteral("Doors"), QStringLiteral("LeftDoorPos"));
    const QRect right = src_.Rect(QStringLiteral("Doors"), QStringLiteral("RightDoorPos"));
    const QImage doors = art.Doors();
    // Doors() paints both shutters side by side in one picture, so the right one begins at the
    // left one's width.
    const QImage left_img = Crop(doors, QRect(0, 0, left.width(), left.height()));
    const QImage right_img = Crop(doors, QRect(left.width(), 0, right.width(), right.height()));
    // The doors at an offset, clipped to where they started, as the window moves them.
    auto with_doors = [&](const QImage& under, int offset) {
        QImage img = under.copy();
        QPainter d(&img);
        d.setClipRect(left.united(right));
        d.drawImage(left.topLeft() - QPoint(offset, 0), left_img);
        d.drawImage(right.topLeft() + QPoint(offset, 0), right_img);
        return img;
    };
    auto save = [&](const QImage& img, const char* file) {
        SavePng(img, out_.filePath(name(file)));
    };
    save(with_doors(face, 0), "preview.png");
    // Each shutter moves 70 pixels outward, which widens the space between them by 140.
    save(with_doors(face, 70), "preview-sliding.png");

    save(with_doors(alarm_face, 0), "preview-alarm.png");

    QImage open = face.copy();
    QPainter o(&open);
    const QRect help = src_.Rect(QStringLiteral("Window"), QStringLiteral("HtmlViewPos"));
    o.fillRect(help, art.C("HelpPanel"));
    o.setPen(art.C("HelpText"));
    o.setFont(SkinFont(16, true));
    o.drawText(help.adjusted(12, 10, -10, 0), Qt::AlignLeft | Qt::AlignTop, "Smart Fan");
    o.setFont(SkinFont(13, false));
    o.drawText(help.adjusted(12, 40, -10, -10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               "The fan follows the card's temperature: it runs slowly while the card is "
               "cool and speeds up as it warms.\n\nChoose the temperature at which each "
               "fan level starts, then press OK.");
    const QRect page = src_.Rect(QStringLiteral("Window"), QStringLiteral("PagePos"));
    const QImage tile = art.PageTile();
    // The painter draws the tile at its logical size; stepping by device pixels would leave gaps
    // between tiles at 200 %.
    const QSize tile_size = LogicalSize(tile);
    o.save();
    // The last row and column of tiles may reach past the page; the clip cuts them off.
    o.setClipRect(page);
    for (int y = page.top(); y <= page.bottom(); y += tile_size.height()) {
        for (int x = page.left(); x <= page.right(); x += tile_size.width())
            o.drawImage(x, y, tile);
    }
    // Stand-ins for a page's controls: dark text, a check box, a slider groove.
    o.setPen(QColor(0, 0, 0));
    o.setFont(SkinFont(13, true));
    o.drawText(page.adjusted(10, 10, -10, 0), Qt::AlignLeft | Qt::AlignTop, "Smart Fan");
    o.setFont(SkinFont(12, false));
    o.drawRect(page.left() + 10, page.top() + 40, 12, 12);
    o.drawText(page.adjusted(28, 38, -8, 0), Qt::AlignLeft | Qt::AlignTop, "Enable smart fan");
    o.drawText(page.adjusted(10, 70, -8, 0), Qt::AlignLeft | Qt::AlignTop, "Low below 40 C");
    o.fillRect(QRect(page.left() + 10, page.top() + 92, page.width() - 20, 4), QColor(60, 66, 72));
    o.drawText(page.adjusted(10, 110, -8, 0), Qt::AlignLeft | Qt::AlignTop, "High above 60 C");
    o.restore();
    o.end();
    save(open, "preview-open.png");
}

// The file is opened without QIODevice::Text, so the CRLF pairs go out unchanged on each platform.
// ini_ begins with the blank line that Section() adds, which sets the heading comments apart.
void Generator::WriteIni() {
    QFile file(out_.filePath(QStringLiteral("Skin.ini")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail("cannot write Skin.ini");
    QStringList head;
    head << "; Kestrone skin, generated by skin-gen from " + QFileInfo(src_.Origin()).fileName() +
                "; edit the source, not this file."
         << "; Bitmap names are relative to this file's folder.";
    file.write((head + ini_).join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

// Checks the palette before the first Save(), then writes [IniInfo], then the item sections, and
// finishes with Skin.ini and the previews, which depend on what the sections recorded.
void Generator::Run() {
    CheckContrast("BadgeText", "Badge", "logo and door name");
    CheckContrast("Engraving", "BodyTop", "legend");
    CheckContrast("Engraving", "BodyBottom", "legend");
    CheckContrast("ValueText", "Glass", "readout values");
    CheckContrast("ValueText", "GlassSheen", "readout values, hovered");
    CheckContrast("AlarmText", "Glass", "readout values in alarm");
    CheckContrast("AlarmText", "GlassSheen", "readout values in alarm, hovered");
    CheckContrast("StatusText", "Strip", "status line");
    // The alarm strip is darkest at its ends and brightest in the middle.
    for (const char* ground : {"StripAlarm", "StripAlarmGlow"}) {
        CheckContrast("StatusAlarmText", ground, "status line in alarm");
        CheckContrast("StatusText", ground, "status line on the alarm strip");
    }
    CheckContrast("HelpText", "HelpPanel", "help pane");
    // CheckContrast() looks up both colours by palette name, and black is not one, so these two
    // grounds are compared directly.
    if (Contrast(QColor(0, 0, 0), Art().C("PlateBottom")) < 4.5 ||
        Contrast(QColor(0, 0, 0), Art().C("PageBottom")) < 4.5) {
        Fail("black caption and page text need plates and pages of contrast 4.5 or more");
    }

    const QString window = QStringLiteral("Window");
    const QString doors = QStringLiteral("Doors");
    Section(QStringLiteral("IniInfo"));
    Key(QStringLiteral("Background"), Save(QStringLiteral("bg"), bg_));
    Key(QStringLiteral("HtmlViewPos"), RectText(src_.Rect(window, QStringLiteral("HtmlViewPos"))));
    // Text colours while a reading is in alarm: the readout's value and the status line.
    Key(QStringLiteral("AlarmTextColor"), Art().C("AlarmText").name());
    Key(QStringLiteral("StatusAlarmTextColor"), Art().C("StatusAlarmText").name());
    // The counts follow from the readout sections, which must be numbered from 1 without gaps.
    for (const char* group : {"Volt", "Temp", "Fan", "Other"}) {
        // With Volt1, Volt2 and Volt4 the count stops at 2, and Volt4 is then reported because 4 >
        // 2. A section whose rest is not a number reads as 0 and passes.
        int n = 0;
        while (src_.Find(QString::fromLatin1(group) + QString::number(n + 1)) != nullptr) ++n;
        for (const SourceSection& s : src_.Sections()) {
            if (s.name.startsWith(QString::fromLatin1(group), Qt::CaseInsensitive) &&
                s.name.mid(int(qstrlen(group))).toInt() > n) {
                Fail("[" + s.name + "]: readouts must be numbered from 1 without gaps");
            }
        }
        Key(QString::fromLatin1(group) + "_Num", QString::number(n));
    }
    const QRect left = src_.Rect(doors, QStringLiteral("LeftDoorPos"));
    const QRect right = src_.Rect(doors, QStringLiteral("RightDoorPos"));
    const Pics both =
        Both([](const SkinArt& a) { return a.Doors().convertToFormat(QImage::Format_RGB32); });
    // Rectangles here are relative to the doors picture, not the window; cutting both halves from
    // one drawing makes the name plate and rails meet at the seam.
    auto door = [&](const QRect& r) { return Pics{Crop(both.x1, r), Crop(both.x2, r)}; };
    Key(QStringLiteral("LeftDoorPos"), RectText(left));
    Key(QStringLiteral("RightDoorPos"), RectText(right));
    Key(QStringLiteral("LeftDoorBmp"),
        Save(QStringLiteral("door-left"), door(QRect(0, 0, left.width(), left.height()))));
    Key(QStringLiteral("RightDoorBmp"),
        Save(QStringLiteral("door-right"),
             door(QRect(left.width(), 0, right.width(), right.height()))));
    Key(QStringLiteral("DialogBmp"),
        Save(QStringLiteral("page"), Both([](const SkinArt& a) { return a.PageTile(); })));

    // The source's order carries over to Skin.ini and to the painting order of the previews.
    for (const SourceSection& s : src_.Sections()) {
        const QString kind = s.Get(QStringLiteral("Kind"));
        // Sections without a Kind produce no section of their own in Skin.ini.
        if (kind.isEmpty()) continue;
        if (kind == QLatin1String("logo") || kind == QLatin1String("key") ||
            kind == QLatin1String("status")) {
            PlainButton(s);
        } else if (kind == QLatin1String("setting")) {
            CaptionItem(s, false);
        } else if (kind == QLatin1String("readout")) {
            CaptionItem(s, true);
        } else {
            Fail("[" + s.name + "]: unknown Kind " + kind);
        }
    }
    WriteIni();
    Previews(1);
    Previews(2);
}

// Draws each size afresh instead of scaling one picture, since SkinArt::AppIcon() thickens its
// strokes at small sizes.
void WriteIcons(const SkinSource& src, const QDir& icons, const QDir& skin) {
    const SkinArt art[2] = {SkinArt(src, 1), SkinArt(src, 2)};
    auto both = [&](const std::function<QImage(const SkinArt&)>& draw) {
        return Pics{draw(art[0]), draw(art[1])};
    };
    for (int px : {16, 24, 32, 48, 64, 128, 256}) {
        for (const bool alarm : {false, true}) {
            const Pics icon = both([&](const SkinArt& a) { return a.AppIcon(px, alarm); });
            // The names have to match AppIconPath() and AppAlarmIconPath(): "app-16.png" and
            // "app-alarm-16.png".
            const QString name = QStringLiteral("app-%1%2.png")
                                     .arg(alarm ? QLatin1String("alarm-") : QLatin1String())
                                     .arg(px);
            SavePngs(icon, icons, name);
            if (!alarm && (px == 48 || px == 256)) SavePngs(icon, skin, name);
        }
    }
    // PageIconPath() builds these names from the resource numbers 132 and 133.
    SavePngs(both([](const SkinArt& a) { return a.TickIcon(); }), icons, QStringLiteral("132.png"));
    SavePngs(both([](const SkinArt& a) { return a.CrossIcon(); }), icons,
             QStringLiteral("133.png"));
}

}  // namespace
}  // namespace skingen

int main(int argc, char** argv) {
    // Has to exist before the first font is used, because Qt's font database needs the application
    // object.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: skin-gen <source.ini> <skin folder> <icon folder>\n");
        return 2;
    }
    const skingen::SkinSource source = skingen::SkinSource::Load(args[1]);
    QDir skin(args[2]);
    QDir icons(args[3]);
    if (!QDir().mkpath(skin.path()) || !QDir().mkpath(icons.path())) {
        skingen::Fail("cannot create the output folders");
    }
    // SkinFont() carries a sans-serif fallback, so a missing font would be replaced silently and
    // change the pictures and the caption check. QFontInfo tells which family was really chosen.
    const QFontInfo info(skingen::SkinFont(14, true));
    if (info.family() != QLatin1String("Liberation Sans")) {
        skingen::Fail("the font Liberation Sans is missing (package fonts-liberation)");
    }
    // Pictures of an earlier source would linger under names nothing refers to any more.
    for (const QString& old : skin.entryList({QStringLiteral("*.bmp")}, QDir::Files)) {
        skin.remove(old);
    }
    skingen::Generator(source, skin.path()).Run();
    skingen::WriteIcons(source, icons, skin);
    return 0;
}
