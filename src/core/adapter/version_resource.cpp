/*
 * Digs the version resource out of the raw bytes of a PE image and looks up values inside it,
 * without any Windows call. FindVersionResource walks the headers, the section table and a
 * three-level resource tree and hands back a copy of the data. QueryVersionValue descends through
 * such a copy by block name, and NarrowFromUtf16 turns a text value into plain characters. Offsets
 * are checked against the image, the resource area or the enclosing block before the bytes there
 * are read.
 */
#include "adapter/version_resource.h"

#include <cctype>
#include <set>

namespace kestrone {

namespace {

constexpr uint32_t kRtVersion = 16;
// Bounds the scan of one directory, whose two 16-bit counts could otherwise claim 131070 entries.
constexpr int kMaxDirectoryEntries = 4096;

// The casts through uint8_t keep a byte such as 0xFF from being sign-extended where char is
// signed, which would spoil the upper bits. No bounds are checked here; callers test the range
// first.
uint16_t U16(std::string_view s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) |
                                 (static_cast<uint8_t>(s[at + 1]) << 8));
}
uint32_t U32(std::string_view s, size_t at) {
    return static_cast<uint32_t>(U16(s, at)) | (static_cast<uint32_t>(U16(s, at + 2)) << 16);
}
// Subtracting, instead of adding at and size, means that huge values cannot wrap round and pass.
bool Fits(std::string_view s, uint64_t at, uint64_t size) {
    return at <= s.size() && size <= s.size() - at;
}

struct Section {
    uint32_t va, vsize, rawSize, rawOffset;
};

// File offset of `size` bytes at relative virtual address `rva`, inside one section's raw data.
std::optional<uint32_t> RvaToOffset(std::string_view image, const std::vector<Section>& sections,
                                    uint32_t rva, uint32_t size) {
    for (const Section& s : sections) {
        // Either size can be the larger. Memory beyond the raw data has no bytes in the file, so
        // an address there ends in nullopt below. With va 0x1000, rawSize 0x200 and rawOffset
        // 0x400, address 0x1010 gives within 0x10 and offset 0x410.
        uint64_t extent = s.vsize > s.rawSize ? s.vsize : s.rawSize;
        if (rva < s.va || rva - s.va >= extent) continue;
        uint64_t within = rva - s.va;
        if (within + size > s.rawSize) return std::nullopt;
        uint64_t offset = uint64_t{s.rawOffset} + within;
        if (!Fits(image, offset, size)) return std::nullopt;
        return static_cast<uint32_t>(offset);
    }
    return std::nullopt;
}

// One level of the resource tree: the entry with `id` (or the first entry when id is
// negative). Returns its raw OffsetToData.
std::optional<uint32_t> DirectoryEntry(std::string_view image, uint32_t rsrc, uint32_t rsrcSize,
                                       uint32_t dirOffset, int64_t id) {
    if (uint64_t{dirOffset} + 16 > rsrcSize || !Fits(image, uint64_t{rsrc} + dirOffset, 16))
        return std::nullopt;
    const size_t dir = rsrc + dirOffset;
    const int named = U16(image, dir + 12), ids = U16(image, dir + 14);
    const int count = named + ids;
    if (count > kMaxDirectoryEntries) return std::nullopt;
    for (int i = 0; i < count; ++i) {
        // Entries of 8 bytes follow the 16-byte header, named ones first, then numbered ones,
        // which is why a search by id passes over the first `named` entries.
        uint64_t entry = uint64_t{dirOffset} + 16 + uint64_t(i) * 8;
        if (entry + 8 > rsrcSize || !Fits(image, rsrc + entry, 8)) return std::nullopt;
        uint32_t name = U32(image, rsrc + entry);
        uint32_t data = U32(image, rsrc + entry + 4);
        if (id < 0) return data;
        if (i >= named && !(name & 0x80000000u) && name == id) return data;
    }
    return std::nullopt;
}

bool SameKey(const std::u16string& key, std::string_view name) {
    if (key.size() != name.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char16_t c = key[i];
        if (c > 0x7F) return false;
        if (std::toupper(static_cast<unsigned char>(c)) !=
            std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// One block of a version resource: header, key, value, children, all inside [begin, end).
struct Block {
    size_t begin = 0, end = 0;
    std::u16string key;
    size_t valueAt = 0, valueBytes = 0;
    bool text = false;
    size_t childrenAt = 0;
};

size_t Align4(size_t at) {
    return (at + 3) & ~size_t{3};
}

// The header holds the block's length, its value's length and its type, and a zero-terminated
// UTF-16 key follows. For a root with the key VS_VERSION_INFO the key ends at 6 + 32 = 38, the
// value starts at 40, and a 52-byte value puts the children at 92. Alignment counts from the start
// of the whole resource, not of the block.
std::optional<Block> ParseBlock(const std::vector<uint8_t>& b, size_t at, size_t limit) {
    if (at + 6 > limit) return std::nullopt;
    auto u16 = [&](size_t p) { return static_cast<uint16_t>(b[p] | (b[p + 1] << 8)); };
    Block blk;
    blk.begin = at;
    const size_t length = u16(at), valueLength = u16(at + 2), type = u16(at + 4);
    // The minimum of 6 also guarantees that a walk over sibling blocks moves forward, so a zero
    // length cannot make it loop.
    if (length < 6 || at + length > limit) return std::nullopt;
    blk.end = at + length;
    size_t p = at + 6;
    for (;;) {
        if (p + 2 > blk.end) return std::nullopt;
        char16_t c = u16(p);
        p += 2;
        if (c == 0) break;
        blk.key.push_back(c);
    }
    p = Align4(p);
    blk.text = type == 1;
    size_t bytes = blk.text ? valueLength * 2 : valueLength;
    if (p > blk.end) p = blk.end;
    if (bytes > blk.end - p) bytes = blk.end - p;  // some writers count text in bytes
    blk.valueAt = p;
    blk.valueBytes = bytes;
    // May lie past the block's end when there are no children; the loop over them in
    // QueryVersionValue then does not run.
    blk.childrenAt = Align4(p + bytes);
    return blk;
}

}  // namespace

std::optional<std::vector<uint8_t>> FindVersionResource(std::string_view image) {
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') return std::nullopt;
    const uint32_t pe = U32(image, 0x3C);
    if (!Fits(image, pe, 24) || image.substr(pe, 4) != std::string_view("PE\0\0", 4))
        return std::nullopt;
    const uint16_t sectionCount = U16(image, pe + 6);
    const uint16_t optionalSize = U16(image, pe + 20);
    const uint64_t opt = uint64_t{pe} + 24;
    if (!Fits(image, opt, optionalSize) || optionalSize < 2) return std::nullopt;
    const uint16_t magic = U16(image, opt);
    uint64_t countAt, dirsAt;
    if (magic == 0x10B) {
        countAt = 92, dirsAt = 96;
    } else if (magic == 0x20B) {
        countAt = 108, dirsAt = 112;
    } else {
        return std::nullopt;
    }
    // The resource directory is the third one, 16 bytes into the table. Both the optional header's
    // size and its own count must reach that far.
    if (dirsAt + 3 * 8 > optionalSize) return std::nullopt;
    if (U32(image, opt + countAt) < 3) return std::nullopt;
    const uint32_t rsrcRva = U32(image, opt + dirsAt + 16);
    const uint32_t rsrcSize = U32(image, opt + dirsAt + 20);
    if (rsrcRva == 0 || rsrcSize < 16) return std::nullopt;

    std::vector<Section> sections;
    const uint64_t table = opt + optionalSize;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        uint64_t s = table + uint64_t(i) * 40;
        if (!Fits(image, s, 40)) return std::nullopt;
        sections.push_back(
            {U32(image, s + 12), U32(image, s + 8), U32(image, s + 16), U32(image, s + 20)});
    }
    // The whole resource section need not be present in the file; the tree is checked piece
    // by piece against what is.
    uint32_t rsrcAvail = rsrcSize;
    std::optional<uint32_t> rsrc = RvaToOffset(image, sections, rsrcRva, 16);
    if (!rsrc) return std::nullopt;
    if (uint64_t{*rsrc} + rsrcAvail > image.size())
        rsrcAvail = static_cast<uint32_t>(image.size() - *rsrc);

    // Type, then name, then language; each step must lead to a directory not seen before,
    // and the last to a data entry.
    std::set<uint32_t> seen{0};
    uint32_t dir = 0;
    const int64_t wanted[3] = {kRtVersion, -1, -1};
    uint32_t dataEntry = 0;
    for (int level = 0; level < 3; ++level) {
        auto entry = DirectoryEntry(image, *rsrc, rsrcAvail, dir, wanted[level]);
        if (!entry) return std::nullopt;
        const bool isDir = (*entry & 0x80000000u) != 0;
        const uint32_t target = *entry & 0x7FFFFFFFu;
        if (level < 2) {
            if (!isDir || !seen.insert(target).second) return std::nullopt;
            dir = target;
        } else {
            if (isDir) return std::nullopt;
            dataEntry = target;
        }
    }
    if (uint64_t{dataEntry} + 16 > rsrcAvail) return std::nullopt;
    // Unlike the offsets within the tree, the data entry holds an address relative to the loaded
    // image, so it has to go through the section table again.
    const uint32_t dataRva = U32(image, *rsrc + dataEntry);
    const uint32_t dataSize = U32(image, *rsrc + dataEntry + 4);
    if (dataSize == 0 || dataSize > image.size()) return std::nullopt;
    auto data = RvaToOffset(image, sections, dataRva, dataSize);
    if (!data) return std::nullopt;
    return std::vector<uint8_t>(image.begin() + *data, image.begin() + *data + dataSize);
}

// An empty path, or one of backslashes alone, stays at the root and returns the root's own value.
// When the answer is false, `value` and `isText` are left untouched.
bool QueryVersionValue(const std::vector<uint8_t>& block, const std::string& subBlock,
                       std::vector<uint8_t>* value, bool* isText) {
    auto root = ParseBlock(block, 0, block.size());
    if (!root) return false;
    Block current = *root;
    size_t pos = 0;
    while (pos < subBlock.size()) {
        while (pos < subBlock.size() && subBlock[pos] == '\\') ++pos;
        if (pos >= subBlock.size()) break;
        size_t next = subBlock.find('\\', pos);
        std::string_view name(subBlock.data() + pos,
                              (next == std::string::npos ? subBlock.size() : next) - pos);
        pos = next == std::string::npos ? subBlock.size() : next;
        bool found = false;
        size_t at = current.childrenAt;
        while (at < current.end) {
            auto child = ParseBlock(block, at, current.end);
            // A damaged child ends the search at this level, because without its length the next
            // sibling cannot be found.
            if (!child) break;
            if (SameKey(child->key, name)) {
                current = *child;
                found = true;
                break;
            }
            at = Align4(child->end);
        }
        if (!found) return false;
    }
    value->assign(block.begin() + current.valueAt,
                  block.begin() + current.valueAt + current.valueBytes);
    *isText = current.text;
    return true;
}

std::string NarrowFromUtf16(const uint8_t* data, size_t bytes) {
    std::string out;
    // An odd last byte is ignored. The bytes 41 00 E9 00 give "A?".
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        uint16_t c = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes) i += 2;  // one "?" for a surrogate pair
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

}  // namespace kestrone
