#pragma once

#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrone {

// int arithmetic on values read from skin files, which may hold anything: the exact result,
// held at the ends of the int range instead of overflowing.
inline int ClampToInt(std::int64_t v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}
inline int SatAdd(int a, int b) {
    return ClampToInt(std::int64_t{a} + b);
}
inline int SatSub(int a, int b) {
    return ClampToInt(std::int64_t{a} - b);
}

// A rectangle in the Windows sense: right and bottom lie one past the last pixel.
struct SkinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return SatSub(right, left); }
    int Height() const { return SatSub(bottom, top); }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const SkinRect&, const SkinRect&) = default;
};

struct SkinPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const SkinPoint&, const SkinPoint&) = default;
};

// Leading white space, an optional sign, decimal digits; stops at the first other character.
// No digits give 0. Values beyond the int range saturate instead of wrapping.
int ParseSkinInt(std::string_view text);

// "left,top,right,bottom" as the skin writes rectangles. Fewer than three commas is malformed
// and returns false; the fields in front of the missing comma are already stored in *out.
// Everything after the third comma is the bottom field ("1,2,3,4,5" gives bottom 4).
bool ParseRectText(std::string_view text, SkinRect* out);

// A 32-bit pixel view of a mask bitmap (0xAARRGGBB; alpha is ignored).
struct MaskView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // pixels from one row to the next
};

// The window shape of a masked skin button: one rectangle, one pixel high, per maximal run of
// pixels in a row whose colour differs from `background` (white). Rows top to bottom, runs
// left to right. An empty mask gives no rectangles.
std::vector<SkinRect> RegionRectsFromMask(const MaskView& mask,
                                          std::uint32_t background = 0xFFFFFF);

// How many tiles of tile_w x tile_h cover a client area tiled from its top-left corner.
struct TileGrid {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const TileGrid&, const TileGrid&) = default;
};
TileGrid TileGridFor(int client_w, int client_h, int tile_w, int tile_h);

// Top of a shadow-text caption block of `text_height` in a caption rectangle `rect_height`
// high: the block is centred, truncating toward zero.
int ShadowTextTop(int rect_height, int text_height);

// A caption label's text rectangle given in parent coordinates, moved into the label's own.
SkinRect LabelTextRect(const SkinRect& text_in_parent, const SkinRect& place);

// Where a caption label draws a text block of `text_height` inside its text rectangle: centred
// vertically, then 2 pixels up.
SkinRect CaptionDrawRect(const SkinRect& text_rect, int text_height);

// Layout of an icon button's content.
struct IconButtonLayout {
    SkinRect icon;     // empty when there is no icon
    SkinRect caption;  // where the caption is centred
};
// `pressed_shift` moves icon and caption by the pressed offset (pressed and not in check mode).
IconButtonLayout LayoutIconButton(const SkinRect& r, int icon_w, int icon_h, bool has_caption,
                                  int margin_x, SkinPoint pressed_shift);

// Static control styles and text-drawing flags, with the platform's numbers.
namespace static_style {
inline constexpr unsigned kCenter = 0x0001;
inline constexpr unsigned kRight = 0x0002;
inline constexpr unsigned kNoPrefix = 0x0080;
inline constexpr unsigned kCenterImage = 0x0200;
inline constexpr unsigned kEndEllipsis = 0x4000;
inline constexpr unsigned kPathEllipsis = 0x8000;
}  // namespace static_style

namespace text_flags {
inline constexpr unsigned kCenter = 0x0001;
inline constexpr unsigned kRight = 0x0002;
inline constexpr unsigned kVCenter = 0x0004;
inline constexpr unsigned kWordBreak = 0x0010;
inline constexpr unsigned kSingleLine = 0x0020;
inline constexpr unsigned kNoPrefix = 0x0800;
inline constexpr unsigned kPathEllipsis = 0x4000;
inline constexpr unsigned kEndEllipsis = 0x8000;
inline constexpr unsigned kWordEllipsis = 0x40000;
}  // namespace text_flags

// How a transparent static label draws its text for a given control style.
unsigned StaticStyleToTextFlags(unsigned style);

}  // namespace kestrone
