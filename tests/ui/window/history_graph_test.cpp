// The history graph kept between seconds: what a second-by-second update leaves is the picture
// drawn whole from the same history, pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QPainter>

#include "window/history_window.h"

namespace kestrone {
namespace {

// The picture painted whole into an image of its device pixels.
QImage Painted(const CHistoryPicture& picture, QSize size, qreal ratio) {
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    QPainter p(&image);
    picture.Paint(p, QRect(QPoint(), size));
    return image;
}

// The first differing pixel, for the failure message.
std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16)
                    .toStdString();
    return "none";
}

struct GraphCase {
    const char* name;
    QSize size;
    qreal ratio;
    HistorySpan span = HistorySpan::kHour;
};

class KeptGraph : public testing::TestWithParam<GraphCase> {};

// Seventy minutes of a wandering temperature, one point a second: the hour fills, then points
// leave on the left; a minute without polls, ten seconds without a reading, a changed limit.
TEST_P(KeptGraph, UpdatedSecondBySecondEqualsDrawnWhole) {
    const GraphCase c = GetParam();
    CReadingHistory history;
    history.SetLimits(HistorySeries::kTemperature, {0, 90});
    CHistoryPicture kept(history);
    EXPECT_FALSE(kept.Update(HistorySeries::kTemperature, c.size, c.ratio, c.span).isEmpty());
    int updates = 0, compared = 0;
    for (int s = 0; s < 4200; ++s) {
        if (s >= 1500 && s < 1560) continue;  // not polling
        if (s == 3000) history.SetLimits(HistorySeries::kTemperature, {0, 85});
        HistoryValues v;
        v.fill(std::nanf(""));
        if (s < 2000 || s >= 2010)
            v[0] = float(55 + 12 * std::sin(s / 400.0) + 3 * std::sin(s * 1.7) + (s % 5));
        history.Record(int64_t(s) * 1000 + 123, v);
        kept.Update(HistorySeries::kTemperature, c.size, c.ratio, c.span);
        ++updates;
        if (s % 61 != 0 && s != 3000 && s != 4199) continue;
        CHistoryPicture whole(history);
        whole.Update(HistorySeries::kTemperature, c.size, c.ratio, c.span);
        const QImage a = Painted(kept, c.size, c.ratio), b = Painted(whole, c.size, c.ratio);
        ASSERT_EQ(a, b) << "second " << s << ", first difference " << FirstDifference(a, b);
        ++compared;
    }
    EXPECT_GT(compared, 60);
    // Most seconds only touched a few columns (a changed value scale draws the whole).
    EXPECT_LT(kept.FullRedraws(), updates / 10);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeptGraph,
                         testing::Values(GraphCase{"WindowSize", {470, 250}, 1},
                                         GraphCase{"WindowSizeAtTwice", {470, 250}, 2},
                                         GraphCase{"NarrowAtTwice", {360, 200}, 2},
                                         GraphCase{"WideAtOneAndAHalf", {700, 300}, 1.5},
                                         GraphCase{"TenMinutes", {470, 250}, 1,
                                                   HistorySpan::kTenMinutes},
                                         GraphCase{"TenMinutesAtTwice", {470, 250}, 2,
                                                   HistorySpan::kTenMinutes}),
                         [](const testing::TestParamInfo<GraphCase>& info) {
                             return std::string(info.param.name);
                         });

// A second that changes no pixel asks for no paint; one that does, for its few columns; a new
// size, ratio or reading draws the whole.
TEST(KeptGraph, RedrawsWholeOnlyForANewFrame) {
    CReadingHistory history;
    HistoryValues v;
    v.fill(std::nanf(""));
    v[6] = 250;
    for (int s = 0; s < 100; ++s) {
        v[0] = float(s < 80 ? 50 + s % 7 : 50);  // the last seconds steady at the lowest
        history.Record(int64_t(s) * 1000, v);
    }
    CHistoryPicture picture(history);
    const QSize size(470, 250);
    EXPECT_EQ(picture.Update(HistorySeries::kTemperature, size, 1), QRect(QPoint(), size));
    EXPECT_TRUE(picture.Update(HistorySeries::kTemperature, size, 1).isEmpty());
    // Within the newest column (no scroll): the same value again, then the highest.
    v[0] = 50;
    history.Record(99 * 1000 + 1, v);
    EXPECT_TRUE(picture.Update(HistorySeries::kTemperature, size, 1).isEmpty());
    v[0] = 56;
    history.Record(99 * 1000 + 2, v);
    const QRect changed = picture.Update(HistorySeries::kTemperature, size, 1);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_LT(changed.width(), 20);
    EXPECT_EQ(picture.FullRedraws(), 1);
    EXPECT_EQ(picture.Update(HistorySeries::kTemperature, size, 2), QRect(QPoint(), size));
    EXPECT_EQ(picture.Update(HistorySeries::kTemperature, QSize(480, 250), 2),
              QRect(0, 0, 480, 250));
    EXPECT_EQ(picture.Update(HistorySeries::kCoreClock, QSize(480, 250), 2), QRect(0, 0, 480, 250));
    EXPECT_EQ(picture.FullRedraws(), 4);
}

}  // namespace
}  // namespace kestrone
