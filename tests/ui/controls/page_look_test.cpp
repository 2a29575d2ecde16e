/*
 * Runs two tables of cases, one for the contrast ratio between two colours and one for the scale
 * that turns slider positions into shown values, text and back again. A new case needs only a new
 * row, since the loops apply the same checks to each.
 */
#include "controls/page_look.h"

#include <gtest/gtest.h>

namespace kestrone {
namespace {

TEST(ContrastRatioTest, WcagFormula) {
    struct Case {
        QColor a, b;
        double ratio;
    };
    const Case cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},  // the well-known just-fails grey
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString();
}

TEST(ShownScaleTest, PositionsReadInTheUnitsThePageShows) {
    struct Case {
        ShownScale scale;
        long long position, min, max;
        double value;
        const char* text;
    };
    const Case cases[] = {
        // A vertical trackbar has its minimum at the top: position 37 of 0..127 is 90.
        {{true, 1, 0, QStringLiteral("\u00b0C")}, 37, 0, 127, 90, "90 \u00b0C"},
        {{false, 0.01, 2, QStringLiteral("V")}, 160, 100, 200, 1.6, "1.60 V"},
        {{true, 1, 0, QStringLiteral("MHz")}, 250, 175, 325, 250, "250 MHz"},
        {{}, 42, 0, 100, 42, "42"},
    };
    for (const Case& c : cases) {
        // With the first field true the position is mirrored, min + max - position, so 175 + 325 -
        // 250 stays 250, the middle. With it false, 160 * 0.01 gives 1.6.
        EXPECT_DOUBLE_EQ(c.scale.ValueOf(c.position, c.min, c.max), c.value) << c.text;
        EXPECT_EQ(c.scale.Text(c.value), QString::fromUtf8(c.text));
        EXPECT_EQ(c.scale.PositionOf(c.value, c.min, c.max), c.position) << c.text;
    }
}

}  // namespace
}  // namespace kestrone
