// skin-gen: draws the Kestrone skin (Skin.ini, bitmaps, previews) and the program's icons from
// the readable skin source.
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

constexpr int kCaptionPx = 14;  // the program's caption label face
constexpr int kValuePx = 20;    // the program's readout value face
const char* const kLanguages[] = {"Caption", "Caption.ENU", "Caption.DEU"};

struct Placed {
    QRect rect;
    QImage normal;
    QImage mask;  // null: no mask
};

class Generator {
public:
    Generator(const SkinSource& src, const QString& out)
        : src_(src), art_(src), out_(out), bg_(art_.Background()) {}

    void Run();

private:
    QString Save(const QString& base, const QImage& image);
    void Section(const QString& name) { ini_ << QString() << "[" + name + "]"; }
    void Key(const QString& key, const QString& value) { ini_ << key + "=" + value; }
    // Writes the four states; returns the normal picture for the preview.
    QImage States(const QString& base, const QRect& rect, const std::function<QImage(State)>& face,
                  const QString& mask_base);
    void PlainButton(const SourceSection& s);
    void CaptionItem(const SourceSection& s, bool readout);
    void CheckCaption(const SourceSection& s, const QRect& place, const QRect& text);
    void CheckContrast(const char* ink, const char* ground, const QString& what);
    void Previews();
    void Paste(QImage& onto, const Placed& item);
    void WriteIni();

    const SkinSource& src_;
    SkinArt art_;
    QDir out_;
    QImage bg_;
    QStringList ini_;
    QHash<QByteArray, QString> written_;
    QSet<QString> used_;
    std::vector<Placed> placed_;
    struct Caption {
        QRect place, text;
        QString caption;
    };
    std::vector<Caption> captions_;
    struct Value {
        QRect rect;
        QString text;
    };
    std::vector<Value> values_;
    struct LampSpot {
        Placed alarm;
        bool lit;
    };
    std::vector<LampSpot> lamps_;
    QRect status_;
    QString status_text_;
};

QString Generator::Save(const QString& base, const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(rgb.width()) + "x" + QByteArray::number(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3));
    }
    // Identical pictures are written once and shared between sections.
    const QByteArray key = hash.result();
    if (written_.contains(key)) return written_.value(key);
    QString name = base + ".bmp";
    for (int n = 2; used_.contains(name); ++n) name = QStringLiteral("%1-%2.bmp").arg(base).arg(n);
    used_.insert(name);
    if (!rgb.save(out_.filePath(name), "BMP")) Fail("cannot write " + out_.filePath(name));
    written_.insert(key, name);
    return name;
}

QImage Generator::States(const QString& base, const QRect& rect,
                         const std::function<QImage(State)>& face, const QString& mask_base) {
    const QImage normal = Flatten(face(State::Normal), bg_, rect.topLeft());
    Key(QStringLiteral("BtnPos"), RectText(rect));
    Key(QStringLiteral("BtnNormal"), Save(base + "-normal", normal));
    Key(QStringLiteral("BtnDown"),
        Save(base + "-down", Flatten(face(State::Down), bg_, rect.topLeft())));
    Key(QStringLiteral("BtnOver"),
        Save(base + "-over", Flatten(face(State::Over), bg_, rect.topLeft())));
    Key(QStringLiteral("BtnDisable"), Save(base + "-disabled", Desaturate(normal)));
    if (!mask_base.isEmpty()) {
        const QImage mask = MaskOf(face(State::Normal));
        Key(QStringLiteral("BtnMask"), Save(mask_base, mask));
        placed_.push_back({rect, normal, mask});
    } else {
        placed_.push_back({rect, normal, QImage()});
    }
    return normal;
}

void Generator::PlainButton(const SourceSection& s) {
    const QString kind = s.Get(QStringLiteral("Kind"));
    const QRect rect = src_.Rect(s.name, QStringLiteral("BtnPos"));
    Section(s.name);
    std::function<QImage(State)> face;
    if (kind == QLatin1String("logo")) {
        const QString text = src_.Text(s.name, QStringLiteral("Text"));
        face = [&, text](State st) { return art_.Logo(rect.size(), text, st); };
    } else if (kind == QLatin1String("key")) {
        const QString glyph = src_.Text(s.name, QStringLiteral("Glyph"));
        face = [&, glyph](State st) { return art_.Key(rect.size(), glyph, st); };
    } else {
        face = [&](State st) { return art_.StatusStrip(rect.size(), st); };
        status_ = rect;
        status_text_ = s.Get(QStringLiteral("Sample"));
    }
    States(s.name.toLower(), rect, face, QString());
}

void Generator::CheckCaption(const SourceSection& s, const QRect& place, const QRect& text) {
    const QFontMetrics fm(SkinFont(kCaptionPx, true));
    for (const char* key : kLanguages) {
        const QString caption = src_.Text(s.name, QString::fromLatin1(key));
        const QRect box = fm.boundingRect(text, Qt::AlignHCenter | Qt::TextWordWrap, caption);
        if (box.width() > text.width() || box.height() > place.height()) {
            Fail(QStringLiteral("[%1] %2 \"%3\" does not fit its plate (%4 x %5 in %6 x %7)")
                     .arg(s.name, QString::fromLatin1(key), caption)
                     .arg(fm.horizontalAdvance(caption))
                     .arg(box.height())
                     .arg(text.width())
                     .arg(place.height()));
        }
    }
}

void Generator::CaptionItem(const SourceSection& s, bool readout) {
    const QRect button = src_.Rect(s.name, QStringLiteral("BtnPos"));
    const QRect place = src_.Rect(s.name, QStringLiteral("CaptionPos"));
    // The program lifts caption text 2 pixels above centre; the text rectangle sits 2 lower
    // so the words land in the middle of the plate.
    const QRect text = s.Has(QStringLiteral("CaptionTextPos"))
                           ? src_.Rect(s.name, QStringLiteral("CaptionTextPos"))
                           : place.adjusted(3, 2, -3, 2);
    CheckCaption(s, place, text);
    Section(s.name);
    if (readout) {
        const QRect alert = src_.Rect(s.name, QStringLiteral("AlertPos"));
        const QImage normal_face = art_.Lamp(alert.size(), false);
        const QImage alarm_face = art_.Lamp(alert.size(), true);
        const QImage mask = MaskOf(normal_face);
        if (mask != MaskOf(alarm_face)) Fail("the two lamps must share one shape");
        const QImage normal = Flatten(normal_face, bg_, alert.topLeft());
        const QImage alarm = Flatten(alarm_face, bg_, alert.topLeft());
        Key(QStringLiteral("AlertPos"), RectText(alert));
        Key(QStringLiteral("AlertOn"), Save(QStringLiteral("lamp-alarm"), alarm));
        Key(QStringLiteral("AlertNormal"), Save(QStringLiteral("lamp-normal"), normal));
        Key(QStringLiteral("AlertMask"), Save(QStringLiteral("lamp-mask"), mask));
        const bool lit = s.Get(QStringLiteral("SampleAlarm")) == QLatin1String("1");
        placed_.push_back({alert, normal, mask});
        lamps_.push_back({{alert, alarm, mask}, lit});
        values_.push_back({button, Unescape(s.Get(QStringLiteral("Sample")))});
        States(
            QStringLiteral("window"), button,
            [&](State st) { return art_.ValueWindow(button.size(), st); },
            QStringLiteral("window-mask"));
    } else {
        const QString glyph = src_.Text(s.name, QStringLiteral("Glyph"));
        States(
            "setting-" + glyph, button,
            [&](State st) { return art_.SettingKey(button.size(), glyph, st); },
            QStringLiteral("setting-mask"));
    }
    const QImage plate = Flatten(art_.Plate(place.size()), bg_, place.topLeft());
    Key(QStringLiteral("CaptionPos"), RectText(place));
    Key(QStringLiteral("CaptionBmp"),
        Save(QStringLiteral("plate-%1x%2").arg(place.width()).arg(place.height()), plate));
    Key(QStringLiteral("CaptionTextPos"), RectText(text));
    for (const char* key : kLanguages) {
        Key(QString::fromLatin1(key), src_.Text(s.name, QString::fromLatin1(key)));
    }
    placed_.push_back({place, plate, QImage()});
    captions_.push_back({place, text, src_.Text(s.name, QStringLiteral("Caption"))});
}

void Generator::CheckContrast(const char* ink, const char* ground, const QString& what) {
    const double ratio = Contrast(art_.C(ink), art_.C(ground));
    if (ratio < 4.5) {
        Fail(QStringLiteral("%1: %2 on %3 has contrast %4, below 4.5")
                 .arg(what, QString::fromLatin1(ink), QString::fromLatin1(ground))
                 .arg(ratio, 0, 'f', 2));
    }
}

void Generator::Paste(QImage& onto, const Placed& item) {
    // What the program shows: white mask pixels keep what is underneath.
    for (int y = 0; y < item.rect.height(); ++y) {
        for (int x = 0; x < item.rect.width(); ++x) {
            if (!item.mask.isNull() && qRed(item.mask.pixel(x, y)) == 255) continue;
            onto.setPixel(item.rect.left() + x, item.rect.top() + y, item.normal.pixel(x, y));
        }
    }
}

void Generator::Previews() {
    QImage face = bg_.convertToFormat(QImage::Format_RGB32);
    for (const Placed& item : placed_) Paste(face, item);
    for (const LampSpot& lamp : lamps_) {
        if (lamp.lit) Paste(face, lamp.alarm);
    }
    QPainter p(&face);
    // Caption text as the program lays it out: measured with word wrap, lifted 2 pixels.
    p.setFont(SkinFont(kCaptionPx, true));
    p.setPen(QColor(0, 0, 0));
    for (const Caption& c : captions_) {
        const int h = p.fontMetrics()
                          .boundingRect(c.text, Qt::AlignHCenter | Qt::TextWordWrap, c.caption)
                          .height();
        const int top = c.text.top() + (c.text.height() - h) / 2 - 2;
        p.save();
        p.setClipRect(c.place);
        p.drawText(QRect(c.text.left(), top, c.text.width(), h),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, c.caption);
        p.restore();
    }
    // Values: green over a black shadow, the block centred by its unwrapped height.
    p.setFont(SkinFont(kValuePx, true));
    for (const Value& v : values_) {
        const QRect t = v.rect.adjusted(2, 0, -2, 0);
        const int h = p.fontMetrics().boundingRect(t, Qt::AlignHCenter, v.text).height();
        if (h > t.height()) Fail("a sample value is taller than its window");
        const QRect block(t.left(), t.top() + (t.height() - h) / 2, t.width(), h);
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        p.setPen(QColor(0, 0, 0));
        p.drawText(block.translated(1, 1), flags, v.text);
        p.setPen(art_.C("ValueText"));
        p.drawText(block, flags, v.text);
    }
    p.setFont(SkinFont(14, false));
    p.setPen(art_.C("StatusText"));
    p.drawText(status_.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine, status_text_);
    p.end();

    const QRect left = src_.Rect(QStringLiteral("Doors"), QStringLiteral("LeftDoorPos"));
    const QRect right = src_.Rect(QStringLiteral("Doors"), QStringLiteral("RightDoorPos"));
    const QImage doors = art_.Doors();
    const QImage left_img = doors.copy(0, 0, left.width(), left.height());
    const QImage right_img = doors.copy(left.width(), 0, right.width(), right.height());
    // The doors at an offset, clipped to where they started, as the window moves them.
    auto with_doors = [&](int offset) {
        QImage img = face.copy();
        QPainter d(&img);
        d.setClipRect(left.united(right));
        d.drawImage(left.topLeft() - QPoint(offset, 0), left_img);
        d.drawImage(right.topLeft() + QPoint(offset, 0), right_img);
        return img;
    };
    auto save = [&](const QImage& img, const QString& name) {
        if (!img.save(out_.filePath(name), "PNG")) Fail("cannot write " + out_.filePath(name));
    };
    save(with_doors(0), QStringLiteral("preview.png"));
    save(with_doors(70), QStringLiteral("preview-sliding.png"));

    QImage open = face.copy();
    QPainter o(&open);
    const QRect help = src_.Rect(QStringLiteral("Window"), QStringLiteral("HtmlViewPos"));
    o.fillRect(help, art_.C("HelpPanel"));
    o.setPen(art_.C("HelpText"));
    o.setFont(SkinFont(16, true));
    o.drawText(help.adjusted(12, 10, -10, 0), Qt::AlignLeft | Qt::AlignTop, "Smart Fan");
    o.setFont(SkinFont(13, false));
    o.drawText(help.adjusted(12, 40, -10, -10), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               "The fan follows the card's temperature: it runs slowly while the card is "
               "cool and speeds up as it warms.\n\nChoose the temperature at which each "
               "fan level starts, then press OK.");
    const QRect page = src_.Rect(QStringLiteral("Window"), QStringLiteral("PagePos"));
    const QImage tile = art_.PageTile();
    o.save();
    o.setClipRect(page);
    for (int y = page.top(); y <= page.bottom(); y += tile.height()) {
        for (int x = page.left(); x <= page.right(); x += tile.width()) o.drawImage(x, y, tile);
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
    save(open, QStringLiteral("preview-open.png"));
}

void Generator::WriteIni() {
    QFile file(out_.filePath(QStringLiteral("Skin.ini")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail("cannot write Skin.ini");
    QStringList head;
    head << "; Kestrone skin, generated by skin-gen from " + QFileInfo(src_.Origin()).fileName() +
                "; edit the source, not this file."
         << "; Bitmap names are relative to this file's folder.";
    file.write((head + ini_).join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

void Generator::Run() {
    CheckContrast("BadgeText", "Badge", "logo and door name");
    CheckContrast("Engraving", "BodyTop", "legend");
    CheckContrast("Engraving", "BodyBottom", "legend");
    CheckContrast("ValueText", "Glass", "readout values");
    CheckContrast("ValueText", "GlassSheen", "readout values, hovered");
    CheckContrast("StatusText", "Strip", "status line");
    CheckContrast("HelpText", "HelpPanel", "help pane");
    if (Contrast(QColor(0, 0, 0), art_.C("PlateBottom")) < 4.5 ||
        Contrast(QColor(0, 0, 0), art_.C("PageBottom")) < 4.5) {
        Fail("black caption and page text need plates and pages of contrast 4.5 or more");
    }

    const QString window = QStringLiteral("Window");
    const QString doors = QStringLiteral("Doors");
    Section(QStringLiteral("IniInfo"));
    Key(QStringLiteral("Background"), Save(QStringLiteral("bg"), bg_));
    Key(QStringLiteral("HtmlViewPos"), RectText(src_.Rect(window, QStringLiteral("HtmlViewPos"))));
    // The counts follow from the readout sections, which must be numbered from 1 without gaps.
    for (const char* group : {"Volt", "Temp", "Fan", "Other"}) {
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
    const QImage both = art_.Doors().convertToFormat(QImage::Format_RGB32);
    Key(QStringLiteral("LeftDoorPos"), RectText(left));
    Key(QStringLiteral("RightDoorPos"), RectText(right));
    Key(QStringLiteral("LeftDoorBmp"),
        Save(QStringLiteral("door-left"), both.copy(0, 0, left.width(), left.height())));
    Key(QStringLiteral("RightDoorBmp"),
        Save(QStringLiteral("door-right"),
             both.copy(left.width(), 0, right.width(), right.height())));
    Key(QStringLiteral("DialogBmp"), Save(QStringLiteral("page"), art_.PageTile()));

    for (const SourceSection& s : src_.Sections()) {
        const QString kind = s.Get(QStringLiteral("Kind"));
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
    Previews();
}

void WriteIcons(const SkinSource& src, const QDir& icons, const QDir& skin) {
    const SkinArt art(src);
    auto save = [](const QImage& img, const QString& path) {
        if (!img.save(path, "PNG")) Fail("cannot write " + path);
    };
    for (int px : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage icon = art.AppIcon(px);
        save(icon, icons.filePath(QStringLiteral("app-%1.png").arg(px)));
        if (px == 48 || px == 256) save(icon, skin.filePath(QStringLiteral("app-%1.png").arg(px)));
    }
    save(art.TickIcon(), icons.filePath(QStringLiteral("132.png")));
    save(art.CrossIcon(), icons.filePath(QStringLiteral("133.png")));
}

}  // namespace
}  // namespace skingen

int main(int argc, char** argv) {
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
