#include "skin/help_package_check.h"

#include <vector>

namespace kestrone {

namespace {

constexpr uint16_t kCompressed = 0x01, kDirectory = 0x02, kCompressedZstd = 0x04;

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint64_t Le(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The unpacked size a zstd frame declares; 0 when it does not declare one.
uint64_t ZstdContentSize(const uint8_t* p, size_t n) {
    if (n < 6 || Le(p, 4) != 0xFD2FB528u) return 0;
    const uint8_t fhd = p[4];
    const int fcsFlag = fhd >> 6;
    const bool single = fhd & 0x20;
    const int dictBytes[] = {0, 1, 2, 4};
    size_t at = 5 + (single ? 0 : 1) + dictBytes[fhd & 3];
    const int fcsBytes = fcsFlag == 0 ? (single ? 1 : 0) : (1 << fcsFlag);
    if (fcsBytes == 0 || at + fcsBytes > n) return 0;
    uint64_t size = Le(p + at, fcsBytes);
    if (fcsBytes == 2) size += 256;
    return size;
}

}  // namespace

std::string CheckHelpPackage(const uint8_t* data, size_t size, const HelpPackageLimits& limits) {
    if (size > limits.maxPackage) return "larger than a help package may be";
    if (size < 20 || data[0] != 'q' || data[1] != 'r' || data[2] != 'e' || data[3] != 's')
        return "not a resource package";
    const uint32_t version = Be32(data + 4);
    if (version < 1 || version > 3) return "unknown package version";
    if (version >= 3 && size < 24) return "truncated header";
    const uint64_t tree = Be32(data + 8), payload = Be32(data + 12), names = Be32(data + 16);
    if (tree >= size || payload >= size || names >= size)
        return "truncated: index outside the file";
    const size_t nodeSize = version >= 2 ? 22 : 14;
    const uint64_t nodesInFile = (size - tree) / nodeSize;
    if (nodesInFile == 0) return "truncated: no index";

    // A name must be one path component: an empty one, "/", "." or ".." names the folder it
    // is in, and the reader's walk of such a folder never ends (found by the fuzzer).
    auto nameOk = [&](uint32_t offset) {
        const uint64_t at = names + uint64_t(offset);
        if (at + 6 > size) return false;
        const uint64_t length = Be16(data + at);
        if (length == 0 || length > limits.maxName || at + 6 + 2 * length > size) return false;
        const uint8_t* chars = data + at + 6;
        bool allDots = length <= 2;
        for (uint64_t i = 0; i < length; ++i) {
            const uint16_t c = Be16(chars + 2 * i);
            if (c == '/') return false;
            allDots = allDots && c == '.';
        }
        return !allDots;
    };
    auto entryOk = [&](uint32_t offset, uint16_t flags, std::string* why) {
        const uint64_t at = payload + uint64_t(offset);
        if (at + 4 > size) return *why = "truncated: a document outside the file", false;
        const uint64_t stored = Be32(data + at);
        if (at + 4 + stored > size) return *why = "truncated: a document runs past the end", false;
        if (stored > limits.maxEntry) return *why = "a document larger than allowed", false;
        if (flags & kCompressed) {
            // The size a zlib entry declares is not binding on the reader, which grows its
            // buffer until the stream ends: a small entry could unpack to gigabytes (found
            // by the fuzzer). Packages are built uncompressed or with zstd, whose reader
            // keeps to the declared size.
            return *why = "a document compressed with zlib (build it with zstd or none)", false;
        } else if (flags & kCompressedZstd) {
            const uint64_t unpacked = ZstdContentSize(data + at + 4, stored);
            if (unpacked == 0 || unpacked > limits.maxEntry)
                return *why = "a compressed document of unknown or excessive size", false;
        }
        return true;
    };

    struct Pending {
        uint64_t node;
        int depth;
    };
    std::vector<Pending> stack{{0, 0}};
    size_t visited = 0;
    std::string why;
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        if (++visited > limits.maxNodes) return "too many entries";
        if (p.depth > limits.maxDepth) return "folders nested too deep";
        if (p.node >= nodesInFile) return "truncated: an entry outside the file";
        const uint8_t* n = data + tree + p.node * nodeSize;
        const uint16_t flags = Be16(n + 4);
        if (p.node != 0 && !nameOk(Be32(n))) return "a name outside the file, too long or not a name";
        if (flags & kDirectory) {
            const uint64_t count = Be32(n + 6), first = Be32(n + 10);
            if (count == 0) continue;
            // A child before its parent could lead back to it.
            if (first <= p.node || first + count > nodesInFile || count > limits.maxNodes)
                return "damaged index";
            for (uint64_t c = 0; c < count; ++c) stack.push_back({first + c, p.depth + 1});
        } else if (!entryOk(Be32(n + 10), flags, &why)) {
            return why;
        }
    }
    return {};
}

}  // namespace kestrone
