/*
 * Checks the skin's geometry helpers, which work on plain numbers and rectangles and need no
 * window. They read rectangles from text, cut a pixel mask into rectangles, count tiles, place
 * captions and icons, and map static control styles to text flags. Some inputs lie at the ends of
 * the int range, where results are held instead of wrapping round. Halves are cut toward zero when
 * text is centred.
 */
#include "skin/skin_geometry.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/skin_rect_print.h"

namespace kestrone {

namespace {

// Fills the rectangle before a parse and occurs in no input, so a field that still holds it was
// not stored.
constexpr int kUntouched = -7777;

struct RectCase {
    const char* text;
    bool ok;
    SkinRect expected;  // fields not stored keep kUntouched
};

// A field is stored once its number has been read and, for the first three, its comma found. A
// number ends at the first character that does not belong to it, and the rest up to the comma is
// skipped: 12x3,4y,5 6,7 gives 12, 4, 5, 7. A field without digits right after its optional sign
// counts as 0.
TEST(RectTextTest, ParsesTheSkinRectangles) {
    const RectCase cases[] = {
        {"10,20,30,40", true, {10, 20, 30, 40}},
        {"10,20,30,40abc", true, {10, 20, 30, 40}},
        {" 10,\t-20, +30,  40", true, {10, -20, 30, 40}},
        {"1,2,3,4,5", true, {1, 2, 3, 4}},
        {"12x3,4y,5 6,7", true, {12, 4, 5, 7}},
        {"a,b,c,d", true, {0, 0, 0, 0}},
        {",,,", true, {0, 0, 0, 0}},
        {"- 5,+,--3,", true, {0, 0, 0, 0}},
        {"99999999999,-99999999999,0,0", true, {INT_MAX, INT_MIN, 0, 0}},
        // Malformed: the fields in front of the missing comma are stored already.
        {"10,20,30", false, {10, 20, kUntouched, kUntouched}},
        {"10,20", false, {10, kUntouched, kUntouched, kUntouched}},
        {"10 20 30 40", false, {kUntouched, kUntouched, kUntouched, kUntouched}},
        {"", false, {kUntouched, kUntouched, kUntouched, kUntouched}},
    };
    for (const RectCase& c : cases) {
        SkinRect r{kUntouched, kUntouched, kUntouched, kUntouched};
        EXPECT_EQ(ParseRectText(c.text, &r), c.ok) << c.text;
        EXPECT_EQ(r, c.expected) << c.text;
    }
}

// A mask from rows of characters: '.' white, '#' black, 'g' grey.
std::vector<std::uint32_t> Mask(const std::vector<std::string>& rows) {
    std::vector<std::uint32_t> px;
    for (const auto& row : rows) {
        for (char c : row) {
            px.push_back(c == '.' ? 0xFFFFFFFFu : c == 'g' ? 0xFF808080u : 0xFF000000u);
        }
    }
    return px;
}

// Equal rows are not merged: a block ten pixels high comes back as ten rectangles of height 1.
TEST(RegionFromMaskTest, SquareAtTheRightEdgeGivesOneRectanglePerRow) {
    std::vector<std::string> rows(10, std::string(10, '.') + std::string(10, '#'));
    const auto px = Mask(rows);
    const auto rects = RegionRectsFromMask({px.data(), 20, 10, 20});
    ASSERT_EQ(rects.size(), 10u);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(rects[y], (SkinRect{10, y, 20, y + 1}));
}

TEST(RegionFromMaskTest, RunsSplitAtWhiteAndIgnoreAlphaAndStride) {
    // Row stride 6 with two padding pixels that must not be read as mask.
    const auto px = Mask({"#.g#..", "......", "..#.#."});
    // Four of the six columns belong to the mask. In the first row grey and black join into one
    // run, 2 to 4; in the third the black pixel in column 4 is padding and must not appear.
    const auto rects = RegionRectsFromMask({px.data(), 4, 3, 6});
    const std::vector<SkinRect> expected = {{0, 0, 1, 1}, {2, 0, 4, 1}, {2, 2, 3, 3}};
    EXPECT_EQ(rects, expected);
    EXPECT_TRUE(RegionRectsFromMask({nullptr, 4, 3, 6}).empty());
    EXPECT_TRUE(RegionRectsFromMask({px.data(), 0, 3, 6}).empty());
}

TEST(RectTextTest, ArithmeticOnExtremeRectanglesSaturates) {
    SkinRect r;
    ASSERT_TRUE(ParseRectText("-99999999999,-5,99999999999,2147483647", &r));
    EXPECT_EQ(r.Width(), INT_MAX);
    EXPECT_EQ(r.Height(), INT_MAX);
    // The top is -5 - INT_MIN = 2147483643, which still fits; left and bottom run past the int
    // range and are held at its ends.
    EXPECT_EQ(LabelTextRect(r, {INT_MAX, INT_MIN, 0, 0}),
              (SkinRect{INT_MIN, INT_MAX - 4, 0, INT_MAX}));
    EXPECT_EQ(CaptionDrawRect({0, INT_MAX - 1, 10, INT_MAX}, 20).bottom, INT_MAX);
    EXPECT_EQ(ShadowTextTop(INT_MIN, INT_MAX), INT_MIN + 1);  // (-2^32 + 1) / 2, held
}

// Counts round up: 200 / 64 = 3.1 needs 4 tiles, 128 / 64 exactly 2. A zero client or tile size
// gives an empty grid of 0 by 0.
TEST(TileGridTest, CountsTilesIncludingClippedOnes) {
    struct Case {
        int cw, ch, tw, th;
        TileGrid expected;
    };
    const Case cases[] = {
        {200, 380, 64, 64, {4, 6}}, {128, 128, 64, 64, {2, 2}}, {1, 1, 64, 64, {1, 1}},
        {0, 380, 64, 64, {0, 0}},   {200, 380, 0, 64, {0, 0}},  {65, 64, 64, 64, {2, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TileGridFor(c.cw, c.ch, c.tw, c.th), c.expected) << c.cw << "x" << c.ch;
    }
}

TEST(CaptionPlacementTest, ShadowTextBlockIsCentredTruncatingTowardZero) {
    EXPECT_EQ(ShadowTextTop(60, 28), 16);
    EXPECT_EQ(ShadowTextTop(59, 28), 15);
    EXPECT_EQ(ShadowTextTop(9, 28), -9);
}

TEST(CaptionPlacementTest, LabelTextSitsTwoPixelsAboveCentre) {
    const SkinRect place{100, 50, 200, 90};
    const SkinRect text = LabelTextRect({110, 55, 190, 85}, place);
    EXPECT_EQ(text, (SkinRect{10, 5, 90, 35}));
    // (30 - 16) / 2 = 7 centres the text, and 5 + 7 - 2 = 10 is its top.
    EXPECT_EQ(CaptionDrawRect(text, 16), (SkinRect{10, 10, 90, 26}));
    // Taller than the rectangle: (30 - 45) / 2 truncates to -7.
    EXPECT_EQ(CaptionDrawRect(text, 45), (SkinRect{10, -4, 90, 41}));
}

TEST(IconButtonLayoutTest, IconLeftOfCaptionOrCentredAndShiftedWhilePressed) {
    const SkinRect r{0, 0, 80, 24};
    auto l = LayoutIconButton(r, 32, 32, true, 3, {});
    // (24 - 32) / 2 = -4: an icon taller than the button sticks out above and below, and the
    // caption starts at its right edge, 3 + 32 = 35.
    EXPECT_EQ(l.icon, (SkinRect{3, -4, 35, 28}));
    EXPECT_EQ(l.caption, (SkinRect{35, 0, 80, 24}));
    l = LayoutIconButton(r, 16, 16, false, 3, {1, 1});
    EXPECT_EQ(l.icon, (SkinRect{33, 5, 49, 21}));
    l = LayoutIconButton(r, 0, 0, true, 3, {1, 1});
    EXPECT_TRUE(l.icon.IsEmpty());
    EXPECT_EQ(l.caption, (SkinRect{1, 1, 81, 25}));
    // A button at the end of the int range (a skin file may say so) stays there when pressed.
    const SkinRect edge{INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX};
    l = LayoutIconButton(edge, 16, 16, true, 3, {1, 1});
    EXPECT_EQ(l.caption.right, INT_MAX);
    EXPECT_EQ(l.icon.bottom, INT_MAX);
}

// Plain, centred and right-aligned text wraps, unless vertical centring or an ellipsis rules it
// out. 0xB contains the bits of both center, 1, and right, 2, and yields both flags without
// wrapping.
TEST(StaticStyleTest, MapsStyleBitsToTextFlags) {
    namespace ss = static_style;
    namespace dt = text_flags;
    struct Case {
        unsigned style;
        unsigned flags;
    };
    const Case cases[] = {
        {0, dt::kWordBreak},
        {ss::kCenter, dt::kCenter | dt::kWordBreak},
        {ss::kRight, dt::kRight | dt::kWordBreak},
        {ss::kCenterImage, dt::kVCenter | dt::kSingleLine},
        {ss::kCenter | ss::kCenterImage, dt::kCenter | dt::kVCenter | dt::kSingleLine},
        {ss::kNoPrefix, dt::kNoPrefix | dt::kWordBreak},
        {ss::kEndEllipsis, dt::kWordEllipsis | dt::kEndEllipsis},
        {ss::kPathEllipsis, dt::kWordEllipsis | dt::kPathEllipsis},
        {ss::kEndEllipsis | ss::kPathEllipsis,
         dt::kWordEllipsis | dt::kEndEllipsis | dt::kPathEllipsis},
        {0xC, 0},                         // left, no word wrap
        {0xB, dt::kCenter | dt::kRight},  // simple
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StaticStyleToTextFlags(c.style), c.flags) << std::hex << c.style;
    }
}

}  // namespace
}  // namespace kestrone
