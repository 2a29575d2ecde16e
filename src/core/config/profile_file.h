#pragma once

#include <string>
#include <vector>

namespace kestrone {

class CSystemVariables;
class IFiles;

// An INI file read and written with the rules of the Windows profile calls: section and key
// names without regard to case, blanks around names and values trimmed, one pair of
// enclosing quotes dropped, values cut to 255 characters. Nothing is cached: each call
// reads or rewrites the file. Writes replace the file atomically and keep every other line.
// Files are reached through `files` (none: nothing reads and no write succeeds).
class CProfileFile {
public:
    CProfileFile(std::string path, IFiles* files) : path_(std::move(path)), files_(files) {}

    const std::string& Path() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def = std::string()) const;
    // A leading sign and decimal digits; `def` when the key is missing or empty.
    int ReadInt(const std::string& section, const std::string& key, int def) const;
    // No key: the whole section goes. No value: the key goes. Always returns 1.
    int WriteString(const char* section, const char* key, const char* value);
    int WriteString(const std::string& section, const std::string& key, const std::string& value) {
        return WriteString(section.c_str(), key.c_str(), value.c_str());
    }
    // WriteString that tells: false when the file could not be read or replaced (a change
    // that has nothing to do, such as deleting a missing key, is a success).
    bool Write(const char* section, const char* key, const char* value);
    bool Write(const std::string& section, const std::string& key, const std::string& value) {
        return Write(section.c_str(), key.c_str(), value.c_str());
    }
    // The names of the keys of every section of that name, in file order.
    std::vector<std::string> KeyNames(const std::string& section) const;
    // ReadString, then expansion of the result with `variables`.
    std::string ReadExpanded(const CSystemVariables& variables, const std::string& section,
                             const std::string& key, const std::string& def = std::string()) const;

    // Reads a value from INI text already in memory, with the same rules.
    static bool Lookup(const std::string& text, const std::string& section, const std::string& key,
                       std::string* value);

private:
    std::string path_;
    IFiles* files_;
};

// The longest value the profile calls return.
inline constexpr size_t kProfileValueMax = 255;

}  // namespace kestrone
