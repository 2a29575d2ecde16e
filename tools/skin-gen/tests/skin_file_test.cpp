/*
 * Checks the finished skin folder by following the keys of Skin.ini to rectangles, colours and
 * picture files, then comparing these with one another. Lookups go through Read, which Rect and
 * Picture build on, so a wrong value is reported with its section and key. The list of readouts
 * comes from counts in the ini file, and the tests loop over it together with two fixed lists of
 * sections. The twin test works differently: it walks the skin and icon folders themselves, so it
 * also reaches pictures that no key names. Tests share only constants and can run in any order.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "skin/skin_geometry.h"
#include "config/profile_file.h"
#include "common/host_files.h"

// The generated skin, read back with the program's own reader and layout rules.
namespace {

// Both macros must expand to string literals, because QStringLiteral needs one at compile time.
const QDir kSkinDir(QStringLiteral(KESTRONE_SKIN_DIR));
const QDir kIconDir(QStringLiteral(KESTRONE_ICON_DIR));

// Each call makes a new reader on Skin.ini, so no test depends on what another has read.
kestrone::CProfileFile Skin() {
    return kestrone::CProfileFile(kSkinDir.filePath(QStringLiteral("Skin.ini")).toStdString(),
                                  &kestrone::PlainFiles());
}

std::string Read(const std::string& section, const std::string& key) {
    return Skin().ReadString(section, key);
}

// The text gives right and bottom as one past the last pixel, while QRect stores a size. Passing
// width and height avoids an off-by-one that its right() and bottom() would bring in.
QRect Rect(const std::string& section, const std::string& key) {
    kestrone::SkinRect r;
    EXPECT_TRUE(kestrone::ParseRectText(Read(section, key), &r)) << section << " " << key;
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// A picture as the program finds it: the name as written, in the skin's folder.
QImage Picture(const std::string& section, const std::string& key) {
    const std::string name = Read(section, key);
    EXPECT_FALSE(name.empty()) << section << " " << key;
    const QString path = kSkinDir.filePath(QString::fromStdString(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // The colour depth is read from the file's own header, since a loaded QImage only tells its
    // format in memory. In a BMP the bits per pixel sit at offset 28, low byte first, so 30 bytes
    // are enough. A shorter file counts as depth 0 and fails.
    const QByteArray head = file.read(30);
    EXPECT_TRUE(head.startsWith("BM")) << name;
    EXPECT_EQ(head.size() == 30 ? quint8(head[28]) : 0, 24) << name << " is not 24-bit";
    return QImage(path);
}

const std::vector<std::string> kPlain = {"WebLink", "status", "Exit", "Minimize", "Help", "Logo"};
const std::vector<std::string> kSettings = {"NormalSetting", "FanSetting", "MonitorSetting"};

// Builds section names from the counts, numbered from 1 without gaps: Volt_Num=2 gives Volt1 and
// Volt2. A missing count adds nothing for its group.
std::vector<std::string> Readouts() {
    std::vector<std::string> out;
    for (const char* group : {"Volt", "Temp", "Fan", "Other"}) {
        const int n = Skin().ReadInt("IniInfo", std::string(group) + "_Num", 0);
        for (int i = 1; i <= n; ++i) out.push_back(group + std::to_string(i));
    }
    return out;
}

TEST(SkinFileTest, WindowDoorsAndPages) {
    EXPECT_EQ(Picture("IniInfo", "Background").size(), QSize(640, 480));
    const QRect well = Rect("IniInfo", "LeftDoorPos").united(Rect("IniInfo", "RightDoorPos"));
    const QRect help = Rect("IniInfo", "HtmlViewPos");
    // The doors cover the help pane, and the pages (188 pixels wide from x 232) leave it free.
    EXPECT_TRUE(well.contains(help));
    // The pages take columns 232 to 419, so 420 is the first column the help pane may use.
    EXPECT_GE(help.left(), 232 + 188);
    EXPECT_GE(help.width(), 200);
    EXPECT_EQ(Picture("IniInfo", "LeftDoorBmp").size(), QSize(200, 368));
    EXPECT_EQ(Picture("IniInfo", "RightDoorBmp").size(), QSize(200, 368));
    const QImage page = Picture("IniInfo", "DialogBmp");
    EXPECT_GE(page.width(), 188);
    EXPECT_GE(page.height(), 356);
    // Pins the exact list and its order. Without this, counts of zero would let the loops over
    // Readouts() in other tests pass with nothing checked.
    EXPECT_EQ(Readouts(),
              (std::vector<std::string>{"Volt1", "Volt2", "Temp1", "Fan1", "Other1", "Other2"}));
}

TEST(SkinFileTest, ButtonPicturesFillTheirPlaces) {
    for (const std::string& s : kPlain) {
        const QRect r = Rect(s, "BtnPos");
        for (const char* key : {"BtnNormal", "BtnDown", "BtnOver", "BtnDisable"}) {
            EXPECT_EQ(Picture(s, key).size(), r.size()) << s << " " << key;
        }
        EXPECT_TRUE(Read(s, "BtnMask").empty()) << s;
    }
}

// Returns void because the ASSERT macros leave by a plain return; they end this helper, not the
// test that called it. The first pixel that is neither black nor white stops the scan, which
// avoids a message for each one. For a 40 by 20 mask, more than 600 of the 800 pixels must be
// black.
void ExpectMask(const QImage& mask, const QSize& size, const std::string& what) {
    ASSERT_EQ(mask.size(), size) << what;
    int black = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            // pixel() carries alpha in the top byte, so opaque black is 0xFF000000 and would not
            // equal 0 without this masking.
            const QRgb c = mask.pixel(x, y) & 0xFFFFFF;
            ASSERT_TRUE(c == 0 || c == 0xFFFFFF) << what << " at " << x << "," << y;
            black += c == 0;
        }
    }
    // Mostly shown: a stray white mask would cut holes into the control.
    EXPECT_GT(black, size.width() * size.height() * 3 / 4) << what;
}

TEST(SkinFileTest, ItemsHaveMaskedButtonsPlatesAndLamps) {
    std::vector<std::string> items = kSettings;
    for (const std::string& r : Readouts()) items.push_back(r);
    for (const std::string& s : items) {
        const QRect button = Rect(s, "BtnPos");
        ExpectMask(Picture(s, "BtnMask"), button.size(), s + " BtnMask");
        for (const char* key : {"BtnNormal", "BtnDown", "BtnOver", "BtnDisable"}) {
            EXPECT_EQ(Picture(s, key).size(), button.size()) << s << " " << key;
        }
        EXPECT_EQ(Picture(s, "CaptionBmp").size(), Rect(s, "CaptionPos").size()) << s;
    }
    for (const std::string& s : Readouts()) {
        const QRect lamp = Rect(s, "AlertPos");
        ExpectMask(Picture(s, "AlertMask"), lamp.size(), s + " AlertMask");
        EXPECT_EQ(Picture(s, "AlertOn").size(), lamp.size()) << s;
        EXPECT_EQ(Picture(s, "AlertNormal").size(), lamp.size()) << s;
        EXPECT_NE(Picture(s, "AlertOn"), Picture(s, "AlertNormal")) << s;
    }
}

// Laid out the way the caption label does it, every caption stays on its plate.
TEST(SkinFileTest, CaptionsInEveryLanguageFitTheirPlates) {
    // A size in pixels keeps the measured text independent of the screen's dots per inch.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(14);
    font.setBold(true);
    const QFontMetrics fm(font);
    std::vector<std::string> items = kSettings;
    for (const std::string& r : Readouts()) items.push_back(r);
    for (const std::string& s : items) {
        const QRect place = Rect(s, "CaptionPos");
        kestrone::SkinRect text_in_parent;
        ASSERT_TRUE(kestrone::ParseRectText(Read(s, "CaptionTextPos"), &text_in_parent));
        // QRect::right() is the last column inside, so 1 is added to return to the exclusive form:
        // left 10 and width 100 give right() 109, passed as 110.
        const kestrone::SkinRect text = kestrone::LabelTextRect(
            text_in_parent, {place.left(), place.top(), place.right() + 1, place.bottom() + 1});
        for (const char* key : {"Caption", "Caption.ENU", "Caption.DEU"}) {
            const QString caption = QString::fromStdString(Read(s, key));
            ASSERT_FALSE(caption.isEmpty()) << s << " " << key;
            // Wrapping happens only between words, so a single word wider than the text area makes
            // the box wider than allowed, which the width check below catches. The height of 1000
            // just leaves room for the lines.
            const QRect box = fm.boundingRect(QRect(0, 0, text.Width(), 1000),
                                              Qt::AlignHCenter | Qt::TextWordWrap, caption);
            // A caption that wraps into more lines gets a taller box. The result is measured from
            // the plate's own top edge, hence the limits 0 and place.height().
            const kestrone::SkinRect drawn = kestrone::CaptionDrawRect(text, box.height());
            EXPECT_LE(box.width(), text.Width()) << s << " " << key;
            EXPECT_GE(drawn.top, 0) << s << " " << key;
            EXPECT_LE(drawn.bottom, place.height()) << s << " " << key;
        }
    }
}

// A control that covers another would take its clicks.
TEST(SkinFileTest, ControlsLieInsideTheWindowWithoutOverlapping) {
    std::vector<std::pair<std::string, QRect>> all;
    for (const std::string& s : kPlain) all.emplace_back(s, Rect(s, "BtnPos"));
    for (const std::string& s : kSettings) {
        all.emplace_back(s, Rect(s, "BtnPos"));
        all.emplace_back(s + " caption", Rect(s, "CaptionPos"));
    }
    for (const std::string& s : Readouts()) {
        all.emplace_back(s, Rect(s, "BtnPos"));
        all.emplace_back(s + " caption", Rect(s, "CaptionPos"));
        all.emplace_back(s + " lamp", Rect(s, "AlertPos"));
    }
    // united() gives the bounding rectangle, so a control in a gap between the doors would count
    // as covered too.
    const QRect doors = Rect("IniInfo", "LeftDoorPos").united(Rect("IniInfo", "RightDoorPos"));
    all.emplace_back("doors", doors);
    const QRect window(0, 0, 640, 480);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(window.contains(all[i].second)) << all[i].first;
        // Starting at i + 1 compares each pair once and never a control with itself. Touching
        // edges are allowed: a control at x 10 with width 20 ends at column 29, and a neighbour
        // may start at 30.
        for (size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_FALSE(all[i].second.intersects(all[j].second))
                << all[i].first << " and " << all[j].first;
        }
    }
}

// Every picture the tool writes has its twin at 200 % beside it: twice the size, in the same
// format, and drawn again rather than enlarged.
TEST(SkinFileTest, EveryPictureHasATwinDrawnAtTwiceTheSize) {
    const QRegularExpression twin_name(QStringLiteral("@2x\\.[a-z]+$"));
    int pictures = 0;
    for (const QDir& dir : {kSkinDir, kIconDir}) {
        for (const QFileInfo& file : dir.entryInfoList({"*.bmp", "*.png"}, QDir::Files)) {
            const QString name = file.fileName();
            if (twin_name.match(name).hasMatch()) {
                const QString base = QString(name).remove(QStringLiteral("@2x"));
                EXPECT_TRUE(dir.exists(base)) << name.toStdString() << " has no named picture";
                continue;
            }
            ++pictures;
            // completeBaseName() keeps all up to the last dot, so a name with several dots still
            // leads to the right twin.
            const QString twin_file = file.completeBaseName() + "@2x." + file.suffix();
            const QImage one(file.filePath());
            const QImage two(dir.filePath(twin_file));
            ASSERT_FALSE(two.isNull()) << name.toStdString() << " has no twin";
            EXPECT_EQ(two.size(), one.size() * 2) << name.toStdString();
            EXPECT_EQ(two.format(), one.format()) << name.toStdString();
            // Qt sets this ratio from the "@2x" in the file name on loading; size() still counts
            // real pixels.
            EXPECT_EQ(two.devicePixelRatio(), 2.0) << name.toStdString();
            // Fast scaling turns each pixel into a 2 by 2 block, which is what a merely enlarged
            // twin would hold. Both sides are then brought to one format, so that a difference in
            // format cannot pass for a difference in drawing.
            QImage doubled =
                one.scaled(one.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            doubled.setDevicePixelRatio(2.0);
            EXPECT_NE(two.convertToFormat(QImage::Format_ARGB32),
                      doubled.convertToFormat(QImage::Format_ARGB32))
                << name.toStdString() << " is only enlarged";
        }
    }
    // With wrong or empty folders the loop would run zero times and pass.
    EXPECT_GT(pictures, 0);
}

// What a screen at 200 % shows of the alarm: the strip for the status line, same size as
// the strip it stands in for, and the two text colours, readable on their grounds.
TEST(SkinFileTest, AlarmStripAndColours) {
    const QRect status = Rect("status", "BtnPos");
    const QImage strip = Picture("status", "BtnAlarm");
    EXPECT_EQ(strip.size(), status.size());
    EXPECT_NE(strip, Picture("status", "BtnNormal"));
    // A dark red ground, redder than it is anything else.
    const QColor middle = strip.pixelColor(strip.rect().center());
    // With red 90 and green 40 as the larger of the other two, 90 exceeds 80 and passes.
    EXPECT_GT(middle.red(), 2 * std::max(middle.green(), middle.blue()));
    EXPECT_LT(middle.lightness(), 80);

    // Relative luminance as WCAG defines it: each channel is made linear first, then weighted by
    // how bright the eye finds it.
    auto luminance = [](const QColor& c) {
        auto ch = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    // Runs from 1 for equal colours to 21 for black on white, in either order of arguments. The
    // 4.5 asked for below is the WCAG AA minimum for text of normal size.
    auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    const QColor value(QString::fromStdString(Read("IniInfo", "AlarmTextColor")));
    const QColor text(QString::fromStdString(Read("IniInfo", "StatusAlarmTextColor")));
    ASSERT_TRUE(value.isValid());
    ASSERT_TRUE(text.isValid());
    EXPECT_GT(value.red(), 2 * std::max(value.green(), value.blue()));
    // The value on the glass of a readout window, the text anywhere along the strip.
    const QImage window = Picture("Temp1", "BtnNormal");
    EXPECT_GE(contrast(value, window.pixelColor(window.rect().center())), 4.5);
    // Samples the middle row every 8 pixels, leaving out 8 at each end, since the ground may
    // change along the strip. A width of 100 gives x from 8 to 88.
    for (int x = 8; x < strip.width() - 8; x += 8) {
        EXPECT_GE(contrast(text, strip.pixelColor(x, strip.height() / 2)), 4.5) << x;
    }
}

}  // namespace
