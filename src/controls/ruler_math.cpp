/*
 * Keeps a low and a high limit on a ruler, each as a value and as a pixel position, and converts
 * between the two. High is measured from the top or right edge and low from the bottom or left
 * edge. Setting a limit works out its position from the value; dragging goes the other way, with
 * ButtonDown choosing the thumbs, Move shifting them and ButtonUp letting go.
 */
#include "controls/ruler_math.h"

#include <cstdint>
#include <cstdlib>

namespace kestrone {

void RulerModel::Attach(const SkinRect& client) {
    client_ = client;
    min_ = Start();
    max_ = End();
    Layout(client);
}

// Both limits go back to the full range here, so SetHigh and SetLow must be called after Layout or
// SetRange, not before.
void RulerModel::Layout(const SkinRect& client) {
    client_ = client;
    high_ = max_;
    low_ = min_;
    high_pos_ = vertical_ ? client_.top : client_.right;
    low_pos_ = vertical_ ? client_.bottom : client_.left;
}

void RulerModel::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
    Layout(client_);
}

void RulerModel::SetHigh(int value) {
    high_ = value > max_ ? max_ : value;
    PlaceHigh();
}

void RulerModel::SetLow(int value) {
    low_ = value < min_ ? min_ : value;
    PlaceLow();
}

void RulerModel::PlaceHigh() {
    const int d = PixelsFor(max_ - high_);
    high_pos_ = vertical_ ? client_.top + d : client_.right - d;
}

void RulerModel::PlaceLow() {
    const int d = PixelsFor(low_ - min_);
    low_pos_ = vertical_ ? client_.bottom - d : client_.left + d;
}

// With a range of 0 to 100 over 200 pixels, a high limit of 75 is 25 units from the end and gives
// 200 * 25 / 100 = 50 pixels. The product is taken in 64 bits so that large ranges do not
// overflow; an empty range or extent gives 0 instead of a division by zero.
int RulerModel::PixelsFor(int value_diff) const {
    const std::int64_t range = static_cast<std::int64_t>(max_) - min_;
    const int extent = Extent();
    if (range <= 0 || extent <= 0) return 0;
    return static_cast<int>(static_cast<std::int64_t>(extent) * value_diff / range);
}

// The reverse of PixelsFor, cut to a whole number: in the same example 50 and 51 pixels both give
// 25.
int RulerModel::ValueFor(int pixels) const {
    const double range = static_cast<double>(max_) - min_;
    const int extent = Extent();
    if (range <= 0 || extent <= 0) return 0;
    return static_cast<int>(pixels * range / extent);
}

void RulerModel::ButtonDown(SkinPoint p) {
    dragging_ = true;
    const int a = AxisOf(p);
    // Thumbs that lie close together can both be picked up.
    drag_high_ = std::abs(a - high_pos_) <= kGrip;
    drag_low_ = std::abs(a - low_pos_) <= kGrip;
}

// Returns true during a drag even if no thumb moved. The strict comparisons keep the thumbs from
// meeting or crossing. When both are held, one call shifts at most one of them, because the second
// test already sees the first thumb at the pointer.
bool RulerModel::Move(SkinPoint p) {
    if (!dragging_) return false;
    const int a = AxisOf(p);
    if (vertical_) {
        const bool inside = a >= client_.top && a <= client_.bottom;
        if (drag_low_ && a > high_pos_ && inside) low_pos_ = a;
        if (drag_high_ && a < low_pos_ && inside) high_pos_ = a;
        if (drag_high_) high_ = max_ - ValueFor(high_pos_ - client_.top);
        if (drag_low_) low_ = min_ + ValueFor(client_.bottom - low_pos_);
    } else {
        if (drag_high_ && a > low_pos_ && a >= client_.left && a <= client_.right) high_pos_ = a;
        if (drag_low_ && a < high_pos_ && a >= client_.left && a < client_.right) low_pos_ = a;
        if (drag_high_) high_ = max_ - ValueFor(client_.right - high_pos_);
        if (drag_low_) low_ = min_ + ValueFor(low_pos_ - client_.left);
    }
    return true;
}

void RulerModel::ButtonUp() {
    dragging_ = false;
    drag_high_ = false;
    drag_low_ = false;
}

bool RulerModel::NearThumb(SkinPoint p) const {
    const int a = AxisOf(p);
    return std::abs(a - high_pos_) <= kGrip || std::abs(a - low_pos_) <= kGrip;
}

// The high region, the band and the low region meet at the thumb positions and together cover the
// client area while the thumbs are in order.
SkinRect RulerModel::HighRegion() const {
    if (vertical_) return {client_.left, client_.top, client_.right, high_pos_};
    return {high_pos_, client_.top, client_.right, client_.bottom};
}

SkinRect RulerModel::LowRegion() const {
    if (vertical_) return {client_.left, low_pos_, client_.right, client_.bottom};
    return {client_.left, client_.top, low_pos_, client_.bottom};
}

SkinRect RulerModel::Band() const {
    if (vertical_) return {client_.left, high_pos_, client_.right, low_pos_};
    return {low_pos_, client_.top, high_pos_, client_.bottom};
}

int RulerModel::TickCount() const {
    const std::int64_t range = static_cast<std::int64_t>(max_) - min_;
    // Ticks closer than one pixel would all fall on the edge; drawing them is wasted work.
    if (range <= 0 || PixelsFor(kTickUnits) <= 0) return 0;
    return static_cast<int>(range / kTickUnits);
}

int RulerModel::TickPos(int k) const {
    // The spacing is rounded down to whole pixels before it is multiplied, so all gaps are equal
    // and the last tick may fall short of the far end.
    return Start() + k * PixelsFor(kTickUnits);
}

}  // namespace kestrone
