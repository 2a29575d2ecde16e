#include "config/profile_file.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "config/system_variables.h"
#include "ports/files.h"

namespace kestrone {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

struct Line {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string text;   // the line as written, without its line break
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
    int crlf = -1;      // its own line break: 1 CRLF, 0 LF, -1 the file's usual one
};

struct Document {
    std::vector<Line> lines;
    bool crlf = true;  // the file's usual line break, taken from its first line; CRLF in a new one
    bool exists = false;
};

void Classify(Line& line) {
    std::string_view t = Trim(line.text);
    line.kind = Line::kOther;
    if (t.empty() || t.front() == ';') return;
    if (t.front() == '[') {
        size_t close = t.find(']');
        line.kind = Line::kSection;
        line.name =
            Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return;
    line.kind = Line::kKey;
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
}

Document Parse(const std::string& text, bool exists) {
    Document doc;
    doc.exists = exists;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(start, end - start);
        int crlf = end == text.size() ? -1 : 0;  // a last line without a break gets the usual one
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
            crlf = 1;
        }
        if (doc.lines.empty()) doc.crlf = crlf == 1;
        doc.lines.push_back(Line{Line::kOther, std::move(raw), {}, {}, crlf});
        start = end + 1;
    }
    for (Line& l : doc.lines) Classify(l);
    return doc;
}

// Larger than any settings, skin or log file: a link to an endless device stops here.
constexpr size_t kMaxProfileBytes = 16u << 20;

bool ReadFile(IFiles* files, const std::string& path, std::string* text) {
    return files && files->ReadFile(path, kMaxProfileBytes, text);
}

// False when the file exists but cannot be read: then it must not be rewritten, or
// everything in it would be lost.
bool Load(IFiles* files, const std::string& path, Document* doc) {
    std::string text;
    if (ReadFile(files, path, &text)) {
        *doc = Parse(text, true);
        return true;
    }
    if (!files || files->Exists(path)) return false;
    *doc = Parse(std::string(), false);
    return true;
}

// Replaced whole through the machine's files port, so a crash or a power cut leaves the old
// or the new file.
bool Store(IFiles* files, const std::string& path, const Document& doc) {
    std::string out;
    for (const Line& l : doc.lines) {
        out += l.text;
        out += (l.crlf < 0 ? doc.crlf : l.crlf == 1) ? "\r\n" : "\n";
    }
    return files && files->ReplaceFile(path, out);
}

// Index of the key line in the first section of that name that holds it, or -1.
int FindKey(const Document& doc, std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    bool in = false;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& l = doc.lines[i];
        if (l.kind == Line::kSection)
            in = SameName(l.name, section);
        else if (in && l.kind == Line::kKey && SameName(l.name, key))
            return static_cast<int>(i);
    }
    return -1;
}

std::string CleanValue(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.size() > kProfileValueMax) v = v.substr(0, kProfileValueMax);
    return std::string(v);
}

}  // namespace

bool CProfileFile::Lookup(const std::string& text, const std::string& section,
                          const std::string& key, std::string* value) {
    Document doc = Parse(text, true);
    int i = FindKey(doc, section, key);
    if (i < 0) return false;
    *value = CleanValue(doc.lines[static_cast<size_t>(i)].value);
    return true;
}

std::string CProfileFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def) const {
    std::string text, value;
    if (ReadFile(files_, path_, &text) && Lookup(text, section, key, &value)) return value;
    std::string_view d = def;
    while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
    return std::string(d.substr(0, kProfileValueMax));
}

int CProfileFile::ReadInt(const std::string& section, const std::string& key, int def) const {
    std::string text, value;
    if (!ReadFile(files_, path_, &text) || !Lookup(text, section, key, &value) || value.empty())
        return def;
    size_t i = 0;
    bool negative = false;
    if (value[i] == '-' || value[i] == '+') negative = value[i++] == '-';
    uint32_t n = 0;  // wraps like the 32-bit conversion it mirrors
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = n * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative) n = 0u - n;
    return static_cast<int>(n);
}

int CProfileFile::WriteString(const char* section, const char* key, const char* value) {
    Write(section, key, value);
    return 1;
}

std::vector<std::string> CProfileFile::KeyNames(const std::string& section) const {
    std::vector<std::string> names;
    std::string text;
    if (!ReadFile(files_, path_, &text)) return names;
    const Document doc = Parse(text, true);
    const std::string_view sec = Trim(section);
    bool in = false;
    for (const Line& l : doc.lines) {
        if (l.kind == Line::kSection)
            in = SameName(l.name, sec);
        else if (in && l.kind == Line::kKey)
            names.push_back(l.name);
    }
    return names;
}

bool CProfileFile::Write(const char* section, const char* key, const char* value) {
    if (!section) return true;
    Document doc;
    if (!Load(files_, path_, &doc)) return false;
    // Nothing to delete; the profile writer still leaves an empty file behind.
    if (!doc.exists && (!key || !value)) return Store(files_, path_, doc);
    std::string_view sec = Trim(section);

    if (!key) {  // drop every section of that name with its lines
        std::vector<Line> kept;
        bool drop = false;
        for (Line& l : doc.lines) {
            if (l.kind == Line::kSection) drop = SameName(l.name, sec);
            if (!drop) kept.push_back(std::move(l));
        }
        if (kept.size() == doc.lines.size()) return true;
        doc.lines = std::move(kept);
        return Store(files_, path_, doc);
    }

    std::string_view k = Trim(key);
    int found = FindKey(doc, sec, k);
    if (!value) {
        if (found < 0) return true;
        doc.lines.erase(doc.lines.begin() + found);
        return Store(files_, path_, doc);
    }

    if (found >= 0) {
        Line& l = doc.lines[static_cast<size_t>(found)];
        l.text = l.name + "=" + value;
    } else {
        // After the last non-blank line of the first section of that name.
        int sectionAt = -1, insertAt = -1;
        for (size_t i = 0; i < doc.lines.size(); ++i) {
            const Line& l = doc.lines[i];
            if (l.kind == Line::kSection) {
                if (sectionAt >= 0) break;
                if (SameName(l.name, sec)) sectionAt = insertAt = static_cast<int>(i);
            } else if (sectionAt >= 0 && !Trim(l.text).empty()) {
                insertAt = static_cast<int>(i);
            }
        }
        Line added{Line::kOther, std::string(k) + "=" + value, {}, {}};
        if (sectionAt >= 0) {
            doc.lines.insert(doc.lines.begin() + insertAt + 1, std::move(added));
        } else {
            doc.lines.push_back(Line{Line::kOther, "[" + std::string(sec) + "]", {}, {}});
            doc.lines.push_back(std::move(added));
        }
    }
    return Store(files_, path_, doc);
}

std::string CProfileFile::ReadExpanded(const CSystemVariables& variables,
                                       const std::string& section, const std::string& key,
                                       const std::string& def) const {
    return variables.Expand(ReadString(section, key, def));
}

}  // namespace kestrone
