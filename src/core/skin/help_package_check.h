#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrone {

// What a help package may hold. The real ones are about 30 KB with documents of a few KB;
// the limits stand far above them and far below what would stall the window.
struct HelpPackageLimits {
    size_t maxPackage = 8u << 20;
    size_t maxEntry = 1u << 20;  // one document, style sheet or picture, as stored and unpacked
    size_t maxNodes = 4096;
    // Characters in one entry's name, as a file name may hold: long names shared by many
    // nested entries made paths of gigabytes in the reader (found by the fuzzer).
    size_t maxName = 255;
    int maxDepth = 32;
};

// Checks a binary resource package before it is trusted: header, every tree node, name and
// data entry inside the file, children after their parent (no cycles), each name one path
// component, sizes within the limits. Empty when it is sound; otherwise what is wrong, in a few words.
std::string CheckHelpPackage(const uint8_t* data, size_t size,
                             const HelpPackageLimits& limits = {});

}  // namespace kestrone
