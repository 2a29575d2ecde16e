/*
 * Keeps a low and a high value inside a range, with a thumb pixel for each, and converts between
 * the two. Setters and keyboard moves go from value to pixel through PixelsFor; a drag goes from
 * pixel to value through ValueFor. Both scale by the client extent, so Attach or Layout has to
 * supply the rectangle first. The marks set on button down decide which thumbs Move may touch
 * until button up.
 */
#include "skin/ruler_math.h"

#include <climits>
#include <cstdint>

namespace kestrone {

// The rectangle is stored first because Start and End read it, and Layout runs last because it
// copies the new range into the thumbs.
void RulerModel::Attach(const SkinRect& client) {
    client_ = client;
    min_ = Start();
    max_ = End();
    Layout(client);
}

void RulerModel::Layout(const SkinRect& client) {
    client_ = client;
    high_ = max_;
    low_ = min_;
    high_pos_ = vertical_ ? client_.top : client_.right;
    low_pos_ = vertical_ ? client_.bottom : client_.left;
}

// Layout puts both thumbs back at the ends, so values set earlier are lost.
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
    // The distance counts from the end where max sits. For a vertical client from 0 to 200, range
    // 0 to 100 and high 75 it is 200 * 25 / 100 = 50, so the thumb lies at 50.
    const int d = PixelsFor(std::int64_t{max_} - high_);
    high_pos_ = vertical_ ? SatAdd(client_.top, d) : SatSub(client_.right, d);
}

void RulerModel::PlaceLow() {
    const int d = PixelsFor(std::int64_t{low_} - min_);
    low_pos_ = vertical_ ? SatSub(client_.bottom, d) : SatAdd(client_.left, d);
}

int RulerModel::PixelsFor(std::int64_t value_diff) const {
    const std::int64_t range = std::int64_t{max_} - min_;
    const int extent = Extent();
    if (range <= 0 || extent <= 0) return 0;
    // extent < 2^31 and |value_diff| < 2^33: the product needs more than 64 bits at worst.
    const __int128 pixels = static_cast<__int128>(extent) * value_diff / range;
    return pixels > INT_MAX ? INT_MAX : pixels < INT_MIN ? INT_MIN : static_cast<int>(pixels);
}

std::int64_t RulerModel::ValueFor(int pixels) const {
    const double range = static_cast<double>(max_) - min_;
    const int extent = Extent();
    if (range <= 0 || extent <= 0) return 0;
    // Within the extent the result stays below 2^33; thumbs set far outside are held anyway.
    const double v = pixels * range / extent;
    constexpr std::int64_t kLimit = std::int64_t{1} << 62;  // room left to add an int
    constexpr double kLimitD = static_cast<double>(kLimit);
    // The limits are tested before the cast, as converting a double outside the 64-bit range is
    // undefined.
    return v >= kLimitD ? kLimit : v <= -kLimitD ? -kLimit : static_cast<std::int64_t>(v);
}

void RulerModel::ButtonDown(SkinPoint p) {
    dragging_ = true;
    drag_high_ = Near(AxisOf(p), high_pos_);
    drag_low_ = Near(AxisOf(p), low_pos_);
}

bool RulerModel::Move(SkinPoint p) {
    if (!dragging_) return false;
    const int a = AxisOf(p);
    if (vertical_) {
        const bool inside = a >= client_.top && a <= client_.bottom;
        // When both thumbs are marked, high is compared with low's new position, so one move
        // cannot bring them together. With high at 50 and low at 53, moving to 60 takes low there,
        // and 60 < 60 holds high back.
        if (drag_low_ && a > high_pos_ && inside) low_pos_ = a;
        if (drag_high_ && a < low_pos_ && inside) high_pos_ = a;
        // The value comes from the thumb's pixel, not the pointer's, so a refused move still
        // yields a value matching where the thumb stands.
        if (drag_high_) high_ = ClampToInt(max_ - ValueFor(SatSub(high_pos_, client_.top)));
        if (drag_low_) low_ = ClampToInt(min_ + ValueFor(SatSub(client_.bottom, low_pos_)));
    } else {
        if (drag_high_ && a > low_pos_ && a >= client_.left && a <= client_.right) high_pos_ = a;
        if (drag_low_ && a < high_pos_ && a >= client_.left && a < client_.right) low_pos_ = a;
        if (drag_high_) high_ = ClampToInt(max_ - ValueFor(SatSub(client_.right, high_pos_)));
        if (drag_low_) low_ = ClampToInt(min_ + ValueFor(SatSub(low_pos_, client_.left)));
    }
    return true;
}

void RulerModel::ButtonUp() {
    dragging_ = false;
    drag_high_ = false;
    drag_low_ = false;
}

bool RulerModel::NearThumb(SkinPoint p) const {
    return Near(AxisOf(p), high_pos_) || Near(AxisOf(p), low_pos_);
}

bool RulerModel::MoveHighTo(std::int64_t value) {
    const std::int64_t floor = HighFloor();
    // With low at max the floor is max + 1 and high has nowhere to go; the clamp below relies on
    // floor <= max.
    if (floor > max_) return false;
    const int v = ClampToInt(value < floor ? floor : value > max_ ? max_ : value);
    if (v == high_) return false;
    high_ = v;
    PlaceHigh();
    return true;
}

bool RulerModel::MoveLowTo(std::int64_t value) {
    const std::int64_t ceiling = LowCeiling();
    if (ceiling < min_) return false;
    const int v = ClampToInt(value > ceiling ? ceiling : value < min_ ? min_ : value);
    if (v == low_) return false;
    low_ = v;
    PlaceLow();
    return true;
}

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
    // The spacing is cut to whole pixels before multiplying. With an extent of 255 and a range of
    // 100 it is 25, so the tenth tick lies at 250, not 255.
    return ClampToInt(Start() + std::int64_t{k} * PixelsFor(kTickUnits));
}

bool RulerModel::Near(int a, int thumb) {
    // The difference is taken in 64 bits because a thumb may be held at either end of the int
    // range.
    const std::int64_t d = std::int64_t{a} - thumb;
    return d >= -kGrip && d <= kGrip;
}

}  // namespace kestrone
