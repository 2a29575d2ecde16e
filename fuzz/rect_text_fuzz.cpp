// Rectangles written in skin files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "skin/skin_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Accepted and refused text are equally fine here, so the outcome is ignored; parsing only has
    // to return.
    kestrone::SkinRect r{};
    kestrone::ParseRectText(std::string_view(reinterpret_cast<const char*>(data), size), &r);
    return 0;
}
