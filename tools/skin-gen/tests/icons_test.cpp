#include <gtest/gtest.h>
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
        const QImage icon(kestrone::AppIconPath(size));
        ASSERT_FALSE(icon.isNull()) << size;
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
}

}  // namespace
