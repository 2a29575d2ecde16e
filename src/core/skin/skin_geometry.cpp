/*
 * Stateless helpers that turn skin text, masks and sizes into numbers, rectangles and text flags.
 * Rectangles are half-open, with right and bottom just past the last pixel. Most of the coordinate
 * sums go through 64-bit or saturating arithmetic, because skin values may lie anywhere in the int
 * range.
 */
#include "skin/skin_geometry.h"

#include <climits>

namespace kestrone {

// Reads leading blanks, one optional sign and then digits, stopping at the first other character.
// Text without digits gives 0, so a bad number cannot be told from a real zero.
int ParseSkinInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once past the int range the value stops growing but digits are still consumed, so a long
        // number cannot overflow. "99999999999" stops at 9999999999 and is then clamped to
        // INT_MAX.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[i] - '0');
    }
    return ClampToInt(negative ? -value : value);
}

// Fields are written as they are read, so a false result can leave `out` partly changed: "1,2"
// sets left to 1 and then fails. Anything after the fourth number is ignored.
bool ParseRectText(std::string_view text, SkinRect* out) {
    int* fields[] = {&out->left, &out->top, &out->right};
    for (int* field : fields) {
        size_t comma = text.find(',');
        if (comma == std::string_view::npos) return false;
        *field = ParseSkinInt(text.substr(0, comma));
        text.remove_prefix(comma + 1);
    }
    out->bottom = ParseSkinInt(text);
    return true;
}

std::vector<SkinRect> RegionRectsFromMask(const MaskView& mask, std::uint32_t background) {
    std::vector<SkinRect> rects;
    if (mask.pixels == nullptr || mask.width <= 0 || mask.height <= 0) return rects;
    const std::uint32_t bg = background & 0xFFFFFFu;
    for (int y = 0; y < mask.height; ++y) {
        // The stride counts pixels, not bytes, and the offset is widened before multiplying so
        // that a large mask does not overflow int.
        const std::uint32_t* row = mask.pixels + static_cast<std::ptrdiff_t>(y) * mask.stride;
        int x = 0;
        while (x < mask.width) {
            while (x < mask.width && (row[x] & 0xFFFFFFu) == bg) ++x;
            if (x == mask.width) break;
            const int start = x;
            while (x < mask.width && (row[x] & 0xFFFFFFu) != bg) ++x;
            // Each run becomes a rectangle one row high, not merged with the rows around it. A row
            // of five pixels with only 1, 2 and 4 off the background gives 1 to 3 and 4 to 5.
            rects.push_back({start, y, x, y + 1});
        }
    }
    return rects;
}

TileGrid TileGridFor(int client_w, int client_h, int tile_w, int tile_h) {
    // A zero-sized tile would never advance; such a background draws nothing.
    if (client_w <= 0 || client_h <= 0 || tile_w <= 0 || tile_h <= 0) return {};
    // Rounds up so that a partial tile covers the remainder: 100 pixels with tiles of 30 need 129
    // / 30 = 4.
    return {(client_w + tile_w - 1) / tile_w, (client_h + tile_h - 1) / tile_h};
}

int ShadowTextTop(int rect_height, int text_height) {
    // Text taller than the rectangle gives a negative top, so it overhangs both edges.
    return ClampToInt((std::int64_t{rect_height} - text_height) / 2);
}

SkinRect LabelTextRect(const SkinRect& text_in_parent, const SkinRect& place) {
    return {SatSub(text_in_parent.left, place.left), SatSub(text_in_parent.top, place.top),
            SatSub(text_in_parent.right, place.left), SatSub(text_in_parent.bottom, place.top)};
}

SkinRect CaptionDrawRect(const SkinRect& text_rect, int text_height) {
    // Centres the text and then lifts it by 2 pixels: top 100, height 20 and text height 10 give
    // 100 + 5 - 2 = 103.
    const int top = ClampToInt(std::int64_t{text_rect.top} +
                               (std::int64_t{text_rect.Height()} - text_height) / 2 - 2);
    return {text_rect.left, top, text_rect.right, SatAdd(top, text_height)};
}

IconButtonLayout LayoutIconButton(const SkinRect& r, int icon_w, int icon_h, bool has_caption,
                                  int margin_x, SkinPoint pressed_shift) {
    IconButtonLayout out;
    out.caption = r;
    // A skin may place a button at the very end of the int range; a press must not step
    // past it.
    auto shift = [&](SkinRect& rect) {
        rect.left = SatAdd(rect.left, pressed_shift.x);
        rect.right = SatAdd(rect.right, pressed_shift.x);
        rect.top = SatAdd(rect.top, pressed_shift.y);
        rect.bottom = SatAdd(rect.bottom, pressed_shift.y);
    };
    if (icon_w > 0 && icon_h > 0) {
        const int top = SatAdd(r.top, SatSub(r.Height(), icon_h) / 2);
        const int left =
            has_caption ? SatAdd(r.left, margin_x) : SatAdd(r.left, SatSub(r.Width(), icon_w) / 2);
        out.icon = {left, top, SatAdd(left, icon_w), SatAdd(top, icon_h)};
        // The caption starts where the unshifted icon ends: with r.left 0, margin 4 and an icon 16
        // wide, at 20. Both are shifted only afterwards, so they move together when pressed.
        if (has_caption) out.caption.left = SatAdd(SatAdd(r.left, margin_x), icon_w);
        shift(out.icon);
    }
    shift(out.caption);
    return out;
}

unsigned StaticStyleToTextFlags(unsigned style) {
    namespace ss = static_style;
    namespace dt = text_flags;
    unsigned flags = 0;
    if (style & ss::kRight) flags |= dt::kRight;
    if (style & ss::kCenter) flags |= dt::kCenter;
    if (style & ss::kCenterImage) flags |= dt::kVCenter | dt::kSingleLine;
    if (style & ss::kNoPrefix) flags |= dt::kNoPrefix;
    if (style & (ss::kEndEllipsis | ss::kPathEllipsis)) {
        flags |= dt::kWordEllipsis;
        if (style & ss::kEndEllipsis) flags |= dt::kEndEllipsis;
        if (style & ss::kPathEllipsis) flags |= dt::kPathEllipsis;
    }
    constexpr unsigned kNoWrap =
        ss::kEndEllipsis | ss::kPathEllipsis | ss::kCenterImage | 0x4 | 0x8;
    // Wrapping is the default and any one of these bits turns it off; a style of 0 gives word
    // break alone.
    if ((style & kNoWrap) == 0) flags |= dt::kWordBreak;
    return flags;
}

}  // namespace kestrone
