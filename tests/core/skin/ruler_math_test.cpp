/*
 * Drives RulerModel, a ruler with a high and a low thumb, and checks how it turns values into
 * pixels and back. The model is attached to a rectangle, given a range and then its two values;
 * drags go through ButtonDown, Move and ButtonUp, and keyboard steps through MoveHighTo and
 * MoveLowTo. On a vertical ruler the maximum is at the top. Conversions drop fractions, so some
 * expected numbers depend on which end the pixels are counted from.
 */
#include "skin/ruler_math.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "support/skin_rect_print.h"

namespace kestrone {

namespace {

// Attach has to come before SetRange, because attaching replaces the range with the extent of the
// rectangle.
RulerModel Vertical(int height, int min, int max) {
    RulerModel m(true);
    m.Attach({0, 0, 30, height});
    m.SetRange(min, max);
    return m;
}

TEST(RulerMathTest, AttachingTakesTheExtentAsRange) {
    RulerModel m(true);
    m.Attach({0, 0, 30, 100});
    EXPECT_EQ(m.Min(), 0);
    EXPECT_EQ(m.Max(), 100);
    EXPECT_EQ(m.GetHigh(), 100);
    EXPECT_EQ(m.GetLow(), 0);
    EXPECT_TRUE(m.HighRegion().IsEmpty());
    EXPECT_TRUE(m.LowRegion().IsEmpty());
    RulerModel h(false);
    h.Attach({0, 0, 120, 20});
    EXPECT_EQ(h.Max(), 120);
    EXPECT_EQ(h.HighPos(), 120);
    EXPECT_EQ(h.LowPos(), 0);
}

// On the vertical ruler the high thumb is counted from the top and the maximum, (200 - 175) * 100
// / 100 = 25, and the low thumb from the bottom and the minimum, 100 - 25 = 75.
TEST(RulerMathTest, ValuesAndThumbPixels) {
    RulerModel m = Vertical(100, 100, 200);
    EXPECT_EQ(m.TickCount(), 10);
    EXPECT_EQ(m.TickPos(1), 10);
    EXPECT_EQ(m.TickPos(10), 100);
    m.SetHigh(175);
    m.SetLow(125);
    EXPECT_EQ(m.HighPos(), 25);
    EXPECT_EQ(m.LowPos(), 75);
    EXPECT_EQ(m.HighRegion(), (SkinRect{0, 0, 30, 25}));
    EXPECT_EQ(m.LowRegion(), (SkinRect{0, 75, 30, 100}));
    EXPECT_EQ(m.Band(), (SkinRect{0, 25, 30, 75}));

    RulerModel odd = Vertical(88, 0, 127);
    // 10 * 88 / 127 = 6.9 is cut to 6, and tick positions are multiples of that whole step: tick
    // 12 lies at 12 * 6 = 72, not at 83, where the value 120 would fall.
    EXPECT_EQ(odd.PixelsFor(10), 6);
    EXPECT_EQ(odd.TickCount(), 12);
    EXPECT_EQ(odd.TickPos(12), 72);
    EXPECT_EQ(odd.ValueFor(3), 4);  // 3 * 127 / 88 = 4.33

    RulerModel h(false);
    h.Attach({0, 0, 100, 20});
    h.SetRange(0, 50);
    h.SetHigh(40);
    h.SetLow(10);
    EXPECT_EQ(h.HighPos(), 80);
    EXPECT_EQ(h.LowPos(), 20);
    EXPECT_EQ(h.LowRegion(), (SkinRect{0, 0, 20, 20}));
    EXPECT_EQ(h.HighRegion(), (SkinRect{80, 0, 100, 20}));
}

// SetHigh is held only at the maximum and SetLow only at the minimum, so a value past the opposite
// end is kept as given.
TEST(RulerMathTest, ClampsOnlyAgainstItsOwnEnd) {
    RulerModel m = Vertical(100, 100, 200);
    m.SetHigh(250);
    EXPECT_EQ(m.GetHigh(), 200);
    EXPECT_EQ(m.HighPos(), 0);
    m.SetLow(50);
    EXPECT_EQ(m.GetLow(), 100);
    EXPECT_EQ(m.LowPos(), 100);
    m.SetLow(260);  // above max: stored as given
    EXPECT_EQ(m.GetLow(), 260);
}

// Range and extent serve as divisors in the conversions, so a zero in either must yield 0 instead
// of a division. A range with min above max counts as empty too.
TEST(RulerMathTest, EmptyRangeOrExtentConvertsToZero) {
    RulerModel m = Vertical(100, 5, 5);
    EXPECT_EQ(m.PixelsFor(10), 0);
    EXPECT_EQ(m.ValueFor(10), 0);
    EXPECT_EQ(m.TickCount(), 0);
    RulerModel flat(true);
    flat.Attach({0, 0, 30, 0});
    flat.SetRange(0, 100);
    flat.SetHigh(50);
    EXPECT_EQ(flat.HighPos(), 0);
    EXPECT_EQ(flat.TickCount(), 0);
    RulerModel reversed = Vertical(100, 200, 100);
    EXPECT_EQ(reversed.TickCount(), 0);
    EXPECT_EQ(reversed.PixelsFor(50), 0);
}

TEST(RulerMathTest, ExtremeValuesStayInRange) {
    RulerModel m = Vertical(100, INT_MIN, INT_MAX);
    EXPECT_EQ(m.TickCount(), 0);  // ticks far below a pixel apart
    m.SetHigh(INT_MIN);
    EXPECT_EQ(m.HighPos(), 100);
    m.SetLow(INT_MAX);
    EXPECT_EQ(m.LowPos(), 0);
    // Setting the range also puts the thumbs back at the ends, which the press at 0 needs: before
    // this call the high thumb stood at 100 and the low one at 0.
    m.SetRange(INT_MIN, INT_MAX);
    m.ButtonDown({15, 0});
    m.Move({15, 50});
    EXPECT_EQ(m.GetHigh(), 0);  // INT_MAX - 50 * (2^32 - 1) / 100
    m.ButtonUp();
    m.ButtonDown({15, 100});
    m.Move({15, 60});
    // The low thumb is counted from the bottom: 40 pixels * (2^32 - 1) / 100 = 1717986918 units
    // above the minimum. The product needs more than 32 bits.
    EXPECT_EQ(m.GetLow(), INT_MIN + 1717986918);
    RulerModel huge(true);
    huge.Attach({0, INT_MIN, 30, INT_MAX});  // extent held at INT_MAX
    huge.SetRange(INT_MIN, INT_MAX);
    huge.SetHigh(INT_MIN);
    EXPECT_EQ(huge.HighPos(), INT_MIN + INT_MAX);
    RulerModel small = Vertical(100, 0, 10);
    small.SetHigh(INT_MIN);  // below min: stored, thumb far beyond the bottom
    EXPECT_EQ(small.GetHigh(), INT_MIN);
    EXPECT_GT(small.HighPos(), 100);
}

struct DragCase {
    const char* name;
    bool vertical;
    int min, max, high, low;
    int press;
    bool mark_high, mark_low;
    std::vector<int> moves;  // along the axis
    int high_pos, low_pos, high_value, low_value;
};

TEST(RulerMathTest, DragSequences) {
    const DragCase cases[] = {
        // Thumbs at 47 and 53: a press between them marks both; below the high thumb moves
        // the low one, above it the high one.
        {"both marked", true, 0, 100, 53, 47, 50, true, true, {60, 30}, 30, 60, 70, 40},
        {"high only", true, 100, 200, 175, 125, 27, true, false, {10}, 10, 75, 190, 125},
        // The high thumb never passes the low one, and a pointer outside moves nothing.
        {"high blocked", true, 100, 200, 175, 125, 27, true, false, {80, -5}, 25, 75, 175, 125},
        {"low to bottom", true, 100, 200, 175, 125, 73, false, true, {100}, 25, 100, 175, 100},
        {"low below bottom", true, 100, 200, 175, 125, 73, false, true, {101}, 25, 75, 175, 125},
        {"nothing marked", true, 100, 200, 175, 125, 50, false, false, {60}, 25, 75, 175, 125},
        {"horizontal high", false, 0, 100, 100, 0, 98, true, false, {60}, 60, 0, 60, 0},
        // The low thumb may reach neither the high thumb nor the right edge.
        {"horizontal low", false, 0, 100, 100, 0, 2, false, true, {100, 99}, 100, 99, 100, 99},
    };
    for (const DragCase& c : cases) {
        RulerModel m(c.vertical);
        m.Attach(c.vertical ? SkinRect{0, 0, 30, 100} : SkinRect{0, 0, 100, 30});
        m.SetRange(c.min, c.max);
        m.SetHigh(c.high);
        m.SetLow(c.low);
        const auto at = [&](int a) { return c.vertical ? SkinPoint{15, a} : SkinPoint{a, 15}; };
        m.ButtonDown(at(c.press));
        EXPECT_EQ(m.DragHigh(), c.mark_high) << c.name;
        EXPECT_EQ(m.DragLow(), c.mark_low) << c.name;
        // Move answers true as long as the button is held, even when no thumb is marked or the
        // position is refused; after ButtonUp it answers false.
        for (int a : c.moves) EXPECT_TRUE(m.Move(at(a))) << c.name;
        EXPECT_EQ(m.HighPos(), c.high_pos) << c.name;
        EXPECT_EQ(m.LowPos(), c.low_pos) << c.name;
        EXPECT_EQ(m.GetHigh(), c.high_value) << c.name;
        EXPECT_EQ(m.GetLow(), c.low_value) << c.name;
        m.ButtonUp();
        EXPECT_FALSE(m.Dragging());
        EXPECT_FALSE(m.DragHigh() || m.DragLow()) << c.name;
        EXPECT_FALSE(m.Move(at(c.press))) << c.name;
    }
}

// The target is held in the range and at least one unit off the other thumb, and the result tells
// whether the value changed. A low of 250 would force high to 251, past the maximum 200, so that
// move is refused. The target is a long long, which leaves room for an int value plus a step.
TEST(RulerMathTest, KeyboardMovesStayInTheRangeAndOffTheOtherThumb) {
    struct Case {
        int low, high;  // set first, on 100..200 over 100 pixels
        bool moveHigh;
        long long to;
        bool moved;
        int expectLow, expectHigh, expectPos;
    };
    const Case cases[] = {
        {125, 175, true, 180, true, 125, 180, 20},
        {125, 175, true, 500, true, 125, 200, 0},    // held at max
        {125, 175, true, 125, true, 125, 126, 74},   // a unit above the low thumb
        {125, 175, true, 175, false, 125, 175, 25},  // already there
        {125, 175, false, 150, true, 150, 175, 50},
        {125, 175, false, -9, true, 100, 175, 100},   // held at min
        {125, 175, false, 175, true, 174, 175, 26},   // a unit below the high thumb
        {125, 126, false, 130, false, 125, 126, 75},  // no room to move
        {125, 126, true, 120, false, 125, 126, 74},
        // Values stored out of the range (the pages' limits may be): the key brings them in.
        {250, 175, true, 180, false, 250, 175, 25},  // low above max leaves high nowhere
        {190, 175, false, 191, true, 174, 175, 26},  // a low above the high comes under it
    };
    for (const Case& c : cases) {
        RulerModel m = Vertical(100, 100, 200);
        m.SetHigh(c.high);
        m.SetLow(c.low);
        const bool moved = c.moveHigh ? m.MoveHighTo(c.to) : m.MoveLowTo(c.to);
        EXPECT_EQ(moved, c.moved) << c.to;
        EXPECT_EQ(m.GetLow(), c.expectLow) << c.to;
        EXPECT_EQ(m.GetHigh(), c.expectHigh) << c.to;
        EXPECT_EQ(c.moveHigh ? m.HighPos() : m.LowPos(), c.expectPos) << c.to;
    }
}

TEST(RulerMathTest, UnmarkedThumbKeepsItsValue) {
    RulerModel m = Vertical(88, 0, 127);
    m.SetLow(5);
    // 88 - 5 * 88 / 127 = 88 - 3 = 85, and 3 pixels read back as 3 * 127 / 88 = 4. A drag may
    // therefore recompute only the marked thumb, or the low value would drift from 5 to 4.
    ASSERT_EQ(m.LowPos(), 85);  // which would read back as 4
    m.ButtonDown({15, 0});
    ASSERT_TRUE(m.DragHigh());
    ASSERT_FALSE(m.DragLow());
    m.Move({15, 44});
    EXPECT_EQ(m.GetHigh(), 127 - 63);  // 44 * 127 / 88 = 63.5
    EXPECT_EQ(m.GetLow(), 5);
}

// The thumb at 25 is hit from 21 to 29, and the one at 75 still at 79.
TEST(RulerMathTest, GripIsFourPixelsInclusive) {
    RulerModel m = Vertical(100, 100, 200);
    m.SetHigh(175);  // y 25
    m.SetLow(125);   // y 75
    EXPECT_TRUE(m.NearThumb({0, 21}));
    EXPECT_TRUE(m.NearThumb({0, 29}));
    EXPECT_FALSE(m.NearThumb({0, 20}));
    EXPECT_FALSE(m.NearThumb({0, 30}));
    EXPECT_TRUE(m.NearThumb({0, 79}));
}

}  // namespace
}  // namespace kestrone
