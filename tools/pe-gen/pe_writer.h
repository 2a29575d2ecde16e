#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrone::pe {

// What a version resource says about a file.
struct VersionInfo {
    std::vector<std::pair<std::string, std::string>> strings;  // "FileVersion", "6.14.10.4403", ...
    uint16_t language = 0x0409;
    uint16_t codePage = 0x04B0;
    bool translation = true;  // write the "\VarFileInfo\Translation" table
};

// The VS_VERSIONINFO block of `info`.
std::vector<uint8_t> BuildVersionBlock(const VersionInfo& info);

// A minimal PE image (a DLL with one ".rsrc" section) whose only resource is `versionBlock`
// as RT_VERSION 1, language 0x0409. `pe32plus` writes the 64-bit optional header.
std::vector<uint8_t> BuildPeImage(const std::vector<uint8_t>& versionBlock, bool pe32plus = false);

// Where the pieces of a BuildPeImage image lie, for tests that damage them.
inline constexpr size_t kRsrcFileOffset = 0x200;
inline constexpr size_t kTypeEntryData = kRsrcFileOffset + 16 + 4;         // root -> name directory
inline constexpr size_t kNameEntryData = kRsrcFileOffset + 0x18 + 16 + 4;  // name -> language dir
inline constexpr size_t kLanguageEntryData = kRsrcFileOffset + 0x30 + 16 + 4;  // -> data entry

}  // namespace kestrone::pe
