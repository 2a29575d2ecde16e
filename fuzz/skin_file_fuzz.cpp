// Skin files: every value the layout reads, through the same readers and geometry, on any
// text. A skin is a folder users download and swap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "skin/skin_geometry.h"
#include "config/profile_file.h"

namespace {

// Lists IniInfo first, then the text between brackets on each line that starts with '['. For
// "[A]", "x=1", "[B" on three lines the result is IniInfo and A, as the last line has no closing
// bracket. Repeated names are kept, and the cap of 64 bounds the work per input.
std::vector<std::string> SectionNames(const std::string& text) {
    std::vector<std::string> names{"IniInfo"};
    for (size_t at = 0; at < text.size() && names.size() < 64;) {
        const size_t end = text.find('\n', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (text[at] == '[') {
            const size_t close = text.find(']', at);
            // The search for ']' may run into later lines; a bracket at or past this line's end
            // does not count.
            if (close != std::string::npos && close < stop) names.push_back(text.substr(at + 1, close - at - 1));
        }
        at = stop + 1;
    }
    return names;
}

// A missing key gives the all-zero rectangle, so the geometry also runs on empty sizes.
kestrone::SkinRect Rect(const std::string& text, const std::string& section, const char* key) {
    std::string value;
    kestrone::SkinRect r{};
    if (kestrone::CProfileFile::Lookup(text, section, key, &value)) kestrone::ParseRectText(value, &r);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrone;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string value;
    for (const char* key : {"HtmlViewPos", "LeftDoorPos", "RightDoorPos"}) Rect(text, "IniInfo", key);
    for (const char* key : {"Volt_Num", "Temp_Num", "Fan_Num"})
        if (CProfileFile::Lookup(text, "IniInfo", key, &value)) ParseSkinInt(value);

    for (const std::string& section : SectionNames(text)) {
        const SkinRect button = Rect(text, section, "BtnPos");
        const SkinRect place = Rect(text, section, "CaptionPos");
        const SkinRect textRect = LabelTextRect(Rect(text, section, "CaptionTextPos"), place);
        const SkinRect alert = Rect(text, section, "AlertPos");
        // No text height, an ordinary one, and one so large that doubling it passes the int range
        // (2 x 1073741824 = 2147483648).
        for (int height : {0, 14, 1 << 30}) {
            CaptionDrawRect(textRect, height);
            ShadowTextTop(place.bottom - place.top, height);
        }
        // Only whether a Caption entry exists matters to the layout here, not its text.
        LayoutIconButton(button, alert.right - alert.left, alert.bottom - alert.top,
                         CProfileFile::Lookup(text, section, "Caption", &value), 4, SkinPoint{1, 1});
        TileGridFor(place.right - place.left, place.bottom - place.top, button.right - button.left,
                    button.bottom - button.top);
    }
    return 0;
}
