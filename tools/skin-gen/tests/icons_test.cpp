#include <gtest/gtest.h>
#include <QColor>
#include <QImage>

#include "kestrone_icons.h"

namespace {

// Linking the library is all a program does: no resource initialisation call.
TEST(IconsTest, PageIconsAreMarksOnTransparentGround) {
    for (int id : {132, 133}) {
        const QImage icon(kestrone::PageIconPath(id));
        ASSERT_FALSE(icon.isNull()) << id;
        EXPECT_EQ(icon.size(), QSize(32, 32)) << id;
        ASSERT_TRUE(icon.hasAlphaChannel()) << id;
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << id;
        EXPECT_EQ(qAlpha(icon.pixel(31, 31)), 0) << id;
        int opaque = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) opaque += qAlpha(icon.pixel(x, y)) == 255;
        }
        EXPECT_GT(opaque, 60) << id;
    }
}

TEST(IconsTest, ProgramIconAtEverySize) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        for (const QString& path :
             {kestrone::AppIconPath(size), kestrone::AppAlarmIconPath(size)}) {
            const QImage icon(path);
            ASSERT_FALSE(icon.isNull()) << path.toStdString();
            EXPECT_EQ(icon.size(), QSize(size, size)) << path.toStdString();
            const QImage twin(
                QString(path).replace(QStringLiteral(".png"), QStringLiteral("@2x.png")));
            EXPECT_EQ(twin.size(), QSize(size, size) * 2) << path.toStdString();
        }
    }
}

// Average colour of the opaque part.
QColor Mean(const QImage& icon) {
    double r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            const double a = c.alphaF();
            r += c.redF() * a;
            g += c.greenF() * a;
            b += c.blueF() * a;
            n += a;
        }
    }
    return QColor::fromRgbF(float(r / n), float(g / n), float(b / n));
}

// In a small tray the alarm icon must stand out from the usual one at a glance: the same
// shape, turned red as a whole.
TEST(IconsTest, AlarmIconIsPlainlyRedAtTraySizes) {
    for (int size : {16, 24, 32}) {
        const QColor usual = Mean(QImage(kestrone::AppIconPath(size)));
        const QColor alarm = Mean(QImage(kestrone::AppAlarmIconPath(size)));
        // Red to orange, strongly coloured, far from the usual graphite and green.
        const int hue = alarm.hsvHue();
        EXPECT_TRUE(hue <= 30 || hue >= 345) << size << ": hue " << hue;
        EXPECT_GT(alarm.hsvSaturation(), 150) << size;
        EXPECT_GT(alarm.red() - usual.red(), 80) << size;
    }
}

}  // namespace
