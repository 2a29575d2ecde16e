/*
 * Builds a DLL image in memory whose one section holds a single version resource. The work has two
 * stages: BuildVersionBlock makes a tree of nodes and flattens it into bytes, and BuildPeImage
 * puts headers and a three-level resource directory around those bytes. The helpers share no
 * state; they patch or extend the vector they are given, storing numbers low byte first.
 */
#include "pe_writer.h"

#include <cstdio>

namespace kestrone::pe {

namespace {

// Overwrites two bytes that must already exist; bits of v above the low 16 are dropped.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
// Aligns relative to the start of the vector, so the block is built in a vector of its own and
// later placed at a multiple of four.
void Pad4(std::vector<uint8_t>& b) {
    while (b.size() % 4) b.push_back(0);
}
void AppendUtf16(std::vector<uint8_t>& b, const std::string& text) {
    for (unsigned char c : text) {
        b.push_back(c);
        b.push_back(0);
    }
    b.push_back(0);
    b.push_back(0);
}

struct Node {
    std::string key;
    std::vector<uint8_t> value;
    bool text = false;
    // Kept apart from value.size() because text counts 16-bit units, terminator included, while
    // binary data counts bytes.
    uint16_t valueLength = 0;
    std::vector<Node> children;
};

// The length is filled in last, once the children are written. Padding ahead of a node falls
// outside its own length but inside its parent's. Key "A" with text "1" takes 6 + 4 bytes, 2 of
// padding and 4 of value: length 16, value length 2.
void Write(std::vector<uint8_t>& b, const Node& n) {
    Pad4(b);
    const size_t start = b.size();
    b.resize(b.size() + 6);
    Put16(b, start + 2, n.valueLength);
    Put16(b, start + 4, n.text ? 1 : 0);
    AppendUtf16(b, n.key);
    Pad4(b);
    b.insert(b.end(), n.value.begin(), n.value.end());
    for (const Node& c : n.children) Write(b, c);
    Put16(b, start, static_cast<uint32_t>(b.size() - start));
}

Node TextNode(const std::string& key, const std::string& text) {
    Node n;
    n.key = key;
    n.text = true;
    AppendUtf16(n.value, text);
    n.valueLength = static_cast<uint16_t>(text.size() + 1);
    return n;
}

// Parts missing from the text stay 0: "6.14.10" gives ms 0x0006000E and ls 0x000A0000.
void ParseVersion(const std::string& text, uint32_t* ms, uint32_t* ls) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    *ms = (a << 16) | (b & 0xFFFF);
    *ls = (c << 16) | (d & 0xFFFF);
}

}  // namespace

std::vector<uint8_t> BuildVersionBlock(const VersionInfo& info) {
    Node root;
    root.key = "VS_VERSION_INFO";
    root.value.assign(52, 0);
    root.valueLength = 52;
    Put32(root.value, 0, 0xFEEF04BD);
    Put32(root.value, 4, 0x00010000);
    uint32_t ms = 0, ls = 0;
    // With several FileVersion entries the last one wins; with none the version stays 0.0.0.0.
    for (const auto& [name, value] : info.strings)
        if (name == "FileVersion") ParseVersion(value, &ms, &ls);
    Put32(root.value, 8, ms);
    Put32(root.value, 12, ls);
    Put32(root.value, 16, ms);
    Put32(root.value, 20, ls);
    Put32(root.value, 24, 0x3F);
    Put32(root.value, 32, 0x00040004);  // VOS_NT_WINDOWS32
    Put32(root.value, 36, 2);           // VFT_DLL

    char table[16];
    // Language 0x0409 with code page 0x04B0 gives the key "040904B0"; Translation below repeats
    // the pair in binary.
    std::snprintf(table, sizeof table, "%04X%04X", info.language, info.codePage);
    Node strings;
    strings.key = table;
    strings.text = true;
    for (const auto& [name, value] : info.strings)
        strings.children.push_back(TextNode(name, value));
    Node stringFileInfo;
    stringFileInfo.key = "StringFileInfo";
    stringFileInfo.text = true;
    // push_back copies the node, so its children must be complete by now.
    stringFileInfo.children.push_back(strings);
    root.children.push_back(stringFileInfo);

    if (info.translation) {
        Node var;
        var.key = "Translation";
        var.value.assign(4, 0);
        Put16(var.value, 0, info.language);
        Put16(var.value, 2, info.codePage);
        var.valueLength = 4;
        Node varFileInfo;
        varFileInfo.key = "VarFileInfo";
        varFileInfo.text = true;
        varFileInfo.children.push_back(var);
        root.children.push_back(varFileInfo);
    }
    std::vector<uint8_t> out;
    Write(out, root);
    return out;
}

std::vector<uint8_t> BuildPeImage(const std::vector<uint8_t>& versionBlock, bool pe32plus) {
    constexpr uint32_t kPe = 0x40, kRsrcRva = 0x1000, kFileAlign = 0x200, kBlockAt = 0x58;
    // 112 or 96 bytes of fields, plus 16 data directories of 8 bytes each.
    const uint32_t optionalSize = pe32plus ? 240 : 224;
    const uint32_t rsrcSize = kBlockAt + static_cast<uint32_t>(versionBlock.size());
    // Rounds up to whole file blocks: a version block of 0x300 bytes makes rsrcSize 0x358 and
    // rawSize 0x400.
    const uint32_t rawSize = (rsrcSize + kFileAlign - 1) / kFileAlign * kFileAlign;
    std::vector<uint8_t> b(kRsrcFileOffset + rawSize, 0);

    b[0] = 'M', b[1] = 'Z';
    Put32(b, 0x3C, kPe);
    b[kPe] = 'P', b[kPe + 1] = 'E';
    Put16(b, kPe + 4, pe32plus ? 0x8664 : 0x014C);
    Put16(b, kPe + 6, 1);
    Put16(b, kPe + 20, optionalSize);
    Put16(b, kPe + 22, pe32plus ? 0x2022 : 0x2102);
    const size_t opt = kPe + 24;
    Put16(b, opt, pe32plus ? 0x20B : 0x10B);
    Put32(b, opt + 32, 0x1000);  // section alignment
    Put32(b, opt + 36, kFileAlign);
    Put16(b, opt + 40, 4);                                          // operating system version
    Put16(b, opt + 48, 4);                                          // subsystem version
    Put32(b, opt + 56, kRsrcRva + ((rsrcSize + 0xFFF) & ~0xFFFu));  // size of image
    Put32(b, opt + 60, kRsrcFileOffset);                            // size of headers
    Put16(b, opt + 68, 2);                                          // GUI subsystem
    const size_t countAt = opt + (pe32plus ? 108 : 92);
    Put32(b, countAt, 16);
    const size_t dirs = countAt + 4;
    // Entry 2 of the data directories, 2 * 8 bytes in, is the resource table.
    Put32(b, dirs + 16, kRsrcRva);
    Put32(b, dirs + 20, rsrcSize);

    const size_t section = opt + optionalSize;
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (int i = 0; i < 8; ++i) b[section + i] = static_cast<uint8_t>(name[i]);
    Put32(b, section + 8, rsrcSize);
    Put32(b, section + 12, kRsrcRva);
    Put32(b, section + 16, rawSize);
    Put32(b, section + 20, kRsrcFileOffset);
    Put32(b, section + 36, 0x40000040);

    // Directory offsets count from the section's start, and the high bit marks one that leads to a
    // further directory. The data entry instead holds an address in the loaded image, 0x1000 +
    // 0x58.
    const size_t r = kRsrcFileOffset;
    // type directory: RT_VERSION -> name directory at 0x18
    Put16(b, r + 14, 1);
    Put32(b, r + 16, 16);
    Put32(b, r + 20, 0x80000000u | 0x18);
    // name directory: 1 -> language directory at 0x30
    Put16(b, r + 0x18 + 14, 1);
    Put32(b, r + 0x18 + 16, 1);
    Put32(b, r + 0x18 + 20, 0x80000000u | 0x30);
    // language directory: 0x0409 -> data entry at 0x48
    Put16(b, r + 0x30 + 14, 1);
    Put32(b, r + 0x30 + 16, 0x0409);
    Put32(b, r + 0x30 + 20, 0x48);
    // data entry
    Put32(b, r + 0x48, kRsrcRva + kBlockAt);
    Put32(b, r + 0x48 + 4, static_cast<uint32_t>(versionBlock.size()));
    for (size_t i = 0; i < versionBlock.size(); ++i) b[r + kBlockAt + i] = versionBlock[i];
    return b;
}

}  // namespace kestrone::pe
