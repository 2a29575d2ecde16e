#pragma once

#include <ostream>

#include "skin/skin_geometry.h"

namespace kestrone {

// Readable rectangles in test failures.
inline void PrintTo(const SkinRect& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

}  // namespace kestrone
