#pragma once

#include <cstdint>

#include "skin/skin_geometry.h"

namespace kestrone {

// The two-thumb ruler without a window: values, thumb pixels, drag marks and the move rules.
// Vertical rulers have high at the top; horizontal ones high at the right.
class RulerModel {
public:
    // Sizing-cursor distance: a press this close to a thumb (inclusive) marks it.
    static constexpr int kGrip = 4;
    static constexpr int kTickUnits = 10;

    explicit RulerModel(bool vertical = true) : vertical_(vertical) {}

    // Attaching to a window: the range becomes the client extent in pixels, then Layout.
    void Attach(const SkinRect& client);
    // Both thumbs to the ends, high = max, low = min, both regions empty.
    void Layout(const SkinRect& client);

    void SetRange(int min, int max);
    void SetHigh(int value);
    void SetLow(int value);
    int GetHigh() const { return high_; }
    int GetLow() const { return low_; }
    int Min() const { return min_; }
    int Max() const { return max_; }

    // Pixels for a value difference, and the value difference for a pixel distance.
    // An empty range or extent gives 0 in both directions. Values anywhere in the int range
    // are accepted; results are held inside it.
    int PixelsFor(std::int64_t value_diff) const;
    std::int64_t ValueFor(int pixels) const;

    // Button down: starts a drag and marks every thumb within kGrip along the axis.
    void ButtonDown(SkinPoint p);
    // A move while dragging. Returns false when no drag is in progress (nothing to report);
    // true means the parent gets a thumb-track notification.
    bool Move(SkinPoint p);
    void ButtonUp();
    // Whether the pointer is close enough to a thumb to show the sizing cursor.
    bool NearThumb(SkinPoint p) const;

    // The keyboard's way: one thumb to a value, held inside the range and a unit short of the
    // other thumb, so the thumbs never meet or pass. Returns whether the value changed.
    bool MoveHighTo(std::int64_t value);
    bool MoveLowTo(std::int64_t value);
    // Where each thumb can go by keyboard; an empty span (first > second) means nowhere.
    std::int64_t HighFloor() const { return std::int64_t{low_} + 1; }
    std::int64_t LowCeiling() const { return std::int64_t{high_} - 1; }

    bool Dragging() const { return dragging_; }
    bool DragHigh() const { return drag_high_; }
    bool DragLow() const { return drag_low_; }
    bool Vertical() const { return vertical_; }
    int Extent() const { return vertical_ ? client_.Height() : client_.Width(); }
    const SkinRect& Client() const { return client_; }

    // Thumb coordinates along the axis, in client pixels.
    int HighPos() const { return high_pos_; }
    int LowPos() const { return low_pos_; }
    // The coloured regions beyond each thumb and the band between them, across the whole client.
    SkinRect HighRegion() const;
    SkinRect LowRegion() const;
    SkinRect Band() const;

    // Ticks: (max - min) / 10 of them, the k-th (1-based) k * PixelsFor(10) from the top or left.
    int TickCount() const;
    int TickPos(int k) const;

private:
    int AxisOf(SkinPoint p) const { return vertical_ ? p.y : p.x; }
    int Start() const { return vertical_ ? client_.top : client_.left; }
    int End() const { return vertical_ ? client_.bottom : client_.right; }
    static bool Near(int a, int thumb);
    void PlaceHigh();
    void PlaceLow();

    bool vertical_;
    SkinRect client_;
    int min_ = 0;
    int max_ = 0;
    int low_ = 0;
    int high_ = 0;
    int high_pos_ = 0;
    int low_pos_ = 0;
    bool dragging_ = false;
    bool drag_high_ = false;
    bool drag_low_ = false;
};

}  // namespace kestrone
