#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrone {

// The version resource (RT_VERSION) of a PE image (an .exe or .dll of any Windows version,
// 32 or 64 bit), read from the file format itself. nullopt for anything that is not a PE
// image, has no version resource, or whose headers or resource tree point outside the
// image or back into themselves.
std::optional<std::vector<uint8_t>> FindVersionResource(std::string_view image);

// VerQueryValue over a version block: the value of the block at `subBlock` (for example
// "\VarFileInfo\Translation" or "\StringFileInfo\040904B0\FileVersion"; names compare
// without regard to case). `isText` tells whether the value is a UTF-16 string.
bool QueryVersionValue(const std::vector<uint8_t>& block, const std::string& subBlock,
                       std::vector<uint8_t>* value, bool* isText);

// UTF-16 (little-endian) to the narrow character set of the program: ASCII as it is, every
// other character as "?". Stops at the first zero character.
std::string NarrowFromUtf16(const uint8_t* data, size_t bytes);

}  // namespace kestrone
