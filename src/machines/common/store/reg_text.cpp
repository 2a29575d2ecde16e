/*
 * Converts between registry editor text and a registry store, both ways. Coming in, raw bytes are
 * decoded, cut into lines, and each key or value line becomes one operation handed to a sink,
 * which collects it or applies it to the store inside a transaction. Going out, a recursive walk
 * writes a key before its subkeys and picks for each value a form the parser reads back to the
 * same type and bytes. The two halves mirror each other, so a change to quoting, escapes or line
 * joining in one needs its counterpart in the other.
 */
#include "common/store/reg_text.h"
#include "common/store/sqlite_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string_view>

namespace kestrone {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips spaces and tabs alone. A carriage return inside a line survives, which is why the parser
// tests key and value names for one.
std::string TrimBlanks(std::string_view s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return std::string(s.substr(a, b - a + 1));
}

// The lines of a decoded text, one at a time: a file of millions of lines is never held
// twice.
class LineCursor {
public:
    // Keeps a view, not a copy: the text must outlive the cursor and the lines it hands out.
    explicit LineCursor(std::string_view text) : text_(text) {}
    bool Next(std::string_view* line) {
        // The end position still counts as the start of a line, so "a\n" gives "a" and then an
        // empty line, and an empty text gives one empty line. After the last line pos_ is size +
        // 1, which ends the walk.
        if (pos_ > text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        *line = text_.substr(pos_, end - pos_);
        if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
        pos_ = end + 1;
        ++number_;
        return true;
    }
    // The number of the line last handed out, counted from 1; it is 0 before the first call to
    // Next.
    int number() const { return number_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int number_ = 0;
};

// Expects a code point up to 0x10FFFF that is not a surrogate, which DecodeText ensures. For
// example, 0xE9 takes the two-byte branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Files saved by the registry editor are UTF-16 with a byte-order mark. A text that cannot
// be decoded exactly is refused with its line: a value read from half a character would be
// stored as if it were right.
bool DecodeText(std::string& raw, std::string* out, RegTextError* error) {
    auto fail = [&](const std::string& decoded, std::string message) {
        error->line = 1 + static_cast<int>(std::count(decoded.begin(), decoded.end(), '\n'));
        error->message = std::move(message);
        return false;
    };
    out->clear();
    if (raw.size() >= 2 && static_cast<uint8_t>(raw[0]) == 0xFF &&
        static_cast<uint8_t>(raw[1]) == 0xFE) {
        if (raw.size() % 2 != 0) {
            // The even part is decoded just to learn the line. If it stops at an earlier fault,
            // the line reported is where it stopped. The recursion goes one level deep, since the
            // shortened text has an even length.
            std::string decoded, even = raw.substr(0, raw.size() - 1);
            RegTextError ignored;
            DecodeText(even, &decoded, &ignored);
            return fail(decoded,
                        "the UTF-16 text ends in half a character (an odd number of bytes)");
        }
        out->reserve(raw.size() / 2);
        for (size_t i = 2; i + 1 < raw.size(); i += 2) {
            uint32_t u = static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8);
            if (u >= 0xD800 && u < 0xDC00) {
                // A high half with no complete unit after it gets lo = 0, which fails the range
                // test below like any other wrong partner.
                uint32_t lo = i + 3 < raw.size() ? static_cast<uint8_t>(raw[i + 2]) |
                                                       (static_cast<uint8_t>(raw[i + 3]) << 8)
                                                 : 0;
                if (lo < 0xDC00 || lo >= 0xE000) return fail(*out, "a lone UTF-16 surrogate");
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step of 2 that follows skips the low half, which the loop would otherwise refuse
                // as a lone one.
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            } else if (u >= 0xDC00 && u < 0xE000) {
                return fail(*out, "a lone UTF-16 surrogate");
            }
            if (u == 0) return fail(*out, "a NUL character");
            AppendUtf8(out, u);
        }
        return true;
    }
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // Declared UTF-8: every sequence must decode.
        raw.erase(0, 3);
        const std::string& body = raw;
        for (size_t i = 0; i < body.size();) {
            const uint8_t c = static_cast<uint8_t>(body[i]);
            // The top bits of the lead byte give the length of the sequence. A continuation byte
            // in the lead position gives 0 and is refused, as is a sequence that runs past the
            // end.
            size_t n = c < 0x80           ? 1
                       : (c >> 5) == 0x6  ? 2
                       : (c >> 4) == 0xE  ? 3
                       : (c >> 3) == 0x1E ? 4
                                          : 0;
            if (n == 0 || i + n > body.size())
                return fail(body.substr(0, i), "bytes that are not UTF-8");
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<uint8_t>(body[i + k]) & 0xC0) != 0x80)
                    return fail(body.substr(0, i), "bytes that are not UTF-8");
            i += n;
        }
    }
    *out = std::move(raw);
    // Text without either mark comes straight here: its bytes are kept as they are, and a NUL is
    // the one thing refused.
    if (const size_t nul = out->find('\0'); nul != std::string::npos)
        return fail(out->substr(0, nul), "a NUL character");
    return true;
}

// Reads a quoted string starting at s[*pos] == '"'; leaves *pos after the closing quote.
bool ParseQuoted(const std::string& s, size_t* pos, std::string* out, std::string* fault) {
    // Copies up to the first unescaped quote. *pos moves on success alone, while *out may hold
    // part of the text after a failure.
    size_t i = *pos + 1;
    out->clear();
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c == '\\') {
            // A backslash as the last character has nothing to escape, so the string counts as not
            // closed.
            if (i + 1 >= s.size()) break;
            char e = s[i + 1];
            if (e != '\\' && e != '"') {
                *fault = std::string("unknown escape \\") + e + " in a quoted string";
                return false;
            }
            *out += e;
            i += 2;
            continue;
        }
        *out += c;
        ++i;
    }
    *fault = "quoted string is not closed";
    return false;
}

bool ParseHexList(const std::string& s, std::vector<uint8_t>* out, std::string* fault) {
    out->clear();
    std::string t = TrimBlanks(s);
    // No digits at all is a valid value of zero bytes, as in "hex:".
    if (t.empty()) return true;
    size_t i = 0;
    while (true) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        size_t start = i;
        while (i < t.size() && HexDigit(t[i]) >= 0) ++i;
        size_t len = i - start;
        // A length of zero means a missing byte: "01," and "01,,02" both fail here, because a
        // comma must be followed by a byte.
        if (len == 0 || len > 2) {
            *fault = "hex data must be bytes of one or two hex digits separated by commas";
            return false;
        }
        int v = 0;
        for (size_t k = start; k < i; ++k) v = v * 16 + HexDigit(t[k]);
        out->push_back(static_cast<uint8_t>(v));
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        if (i == t.size()) return true;
        if (t[i] != ',') {
            *fault = "hex data must be bytes of one or two hex digits separated by commas";
            return false;
        }
        ++i;
    }
}

bool ParseData(const std::string& text, RegOp* op, std::string* fault) {
    std::string d = TrimBlanks(text);
    if (d == "-") {
        op->kind = RegOp::kDeleteValue;
        return true;
    }
    op->kind = RegOp::kSetValue;
    if (!d.empty() && d[0] == '"') {
        size_t pos = 0;
        std::string s;
        if (!ParseQuoted(d, &pos, &s, fault)) return false;
        if (!TrimBlanks(d.substr(pos)).empty()) {
            *fault = "unexpected text after the quoted string";
            return false;
        }
        op->value.type = REG_SZ;
        op->value.data.assign(s.begin(), s.end());
        // The text form leaves out the terminating zero, so it is added here: "ab" is stored as 61
        // 62 00. QuotedRoundTrips relies on this.
        op->value.data.push_back(0);
        return true;
    }
    if (d.compare(0, 6, "dword:") == 0) {
        std::string h = d.substr(6);
        // Eight digits at most keep v within 32 bits. Blanks after the colon are not trimmed, so
        // "dword: 1" fails below on a bad digit.
        if (h.empty() || h.size() > 8) {
            *fault = "dword needs one to eight hex digits";
            return false;
        }
        uint32_t v = 0;
        for (char c : h) {
            int x = HexDigit(c);
            if (x < 0) {
                *fault = "dword needs one to eight hex digits";
                return false;
            }
            v = v * 16 + static_cast<uint32_t>(x);
        }
        op->value.type = REG_DWORD;
        // Least significant byte first: dword:00000102 becomes 02 01 00 00.
        op->value.data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        return true;
    }
    if (d.compare(0, 4, "hex:") == 0) {
        op->value.type = REG_BINARY;
        return ParseHexList(d.substr(4), &op->value.data, fault);
    }
    if (d.compare(0, 4, "hex(") == 0) {
        size_t close = d.find("):");
        uint32_t type = 0;
        // The digits start at index 4, so a closing bracket at index 5 to 12 means one to eight of
        // them, and the type fits in 32 bits.
        bool ok = close != std::string::npos && close > 4 && close <= 12;
        for (size_t i = 4; ok && i < close; ++i) {
            int x = HexDigit(d[i]);
            ok = x >= 0;
            type = type * 16 + static_cast<uint32_t>(x);
        }
        if (!ok) {
            *fault = "hex(type) needs a hex type number";
            return false;
        }
        op->value.type = type;
        return ParseHexList(d.substr(close + 2), &op->value.data, fault);
    }
    *fault = "value data must be a quoted string, dword:, hex:, hex(type): or -";
    return false;
}

}  // namespace

// Splits at the first backslash; a name without one is the root itself, with an empty path. One
// trailing backslash is dropped first, then a leading or doubled one is refused as an empty part,
// as in A\\B. After a failure root and path may already have changed.
bool SplitKeyName(const std::string& full, HKEY* root, std::string* path) {
    size_t sep = full.find('\\');
    if (!ParseRootName(full.substr(0, sep), root)) return false;
    *path = sep == std::string::npos ? std::string() : full.substr(sep + 1);
    if (!path->empty() && path->back() == '\\') path->pop_back();
    if (path->find("\\\\") != std::string::npos || (!path->empty() && path->front() == '\\'))
        return false;
    return true;
}

// Hands each operation to the sink before reading the next entry, so a fault found later does not
// take back the earlier ones. A caller that wants all or nothing must arrange it, with a
// transaction or by clearing its list.
bool ParseRegText(std::string raw, const std::function<bool(const RegOp&)>& sink,
                  RegTextError* error) {
    std::string text;
    if (!DecodeText(raw, &text, error)) return false;
    // After UTF-16 input raw still holds the whole original; swapping it with an empty string
    // frees that memory before the parse.
    std::string().swap(raw);
    auto fail = [&](int line, std::string msg) {
        error->line = line;
        error->message = std::move(msg);
        return false;
    };
    // A refusing sink leaves the line number but no message, which tells ImportRegText to ask the
    // store for the reason.
    auto emit = [&](const RegOp& op) {
        if (sink(op)) return true;
        error->line = op.line;
        error->message.clear();
        return false;
    };

    bool header = false, haveKey = false;
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string path;
    LineCursor lines(text);
    std::string_view rawLine;
    while (lines.Next(&rawLine)) {
        const int lineNo = lines.number();
        std::string line = TrimBlanks(rawLine);
        if (line.empty()) continue;
        // Tested before comments, so a ; line above the header is refused, while blank lines there
        // are skipped.
        if (!header) {
            if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4")
                return fail(lineNo,
                            "the file must start with \"Windows Registry Editor Version 5.00\" or "
                            "\"REGEDIT4\"");
            header = true;
            continue;
        }
        if (line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') return fail(lineNo, "key line must end with ]");
            bool del = line.size() > 1 && line[1] == '-';
            // Drops the brackets and, for a deletion, the dash: "[-AB]" has 5 characters, so 2 are
            // taken from index 2.
            std::string full = line.substr(del ? 2 : 1, line.size() - (del ? 3 : 2));
            if (!SplitKeyName(full, &root, &path))
                return fail(lineNo, "bad key name \"" + full + "\" (unknown root or empty part)");
            if (del && path.empty()) return fail(lineNo, "a root key cannot be deleted");
            if (full.find('\r') != std::string::npos)
                return fail(lineNo, "a key name cannot hold a line break");
            // The store's own rules, said here with the line.
            if (std::string problem = KeyPathProblem(path); !problem.empty())
                return fail(lineNo, problem);
            RegOp op;
            op.kind = del ? RegOp::kDeleteKey : RegOp::kCreateKey;
            op.root = root;
            op.path = path;
            op.line = lineNo;
            if (!emit(op)) return false;
            // After a deleted key, values are refused until a [key] line that creates one, since
            // path still names the deleted key.
            haveKey = !del;
            continue;
        }
        // A value line, perhaps continued with a trailing backslash.
        while (!line.empty() && line.back() == '\\' && lines.Next(&rawLine)) {
            // Blanks around the added line are dropped, so the exporter's indentation does no
            // harm. Errors name the first of the joined lines. A backslash that ends the whole
            // text stays, as there is nothing to join.
            line.pop_back();
            line += TrimBlanks(rawLine);
        }
        if (!haveKey) return fail(lineNo, "value outside a key (a [key] line must come first)");
        RegOp op;
        op.root = root;
        op.path = path;
        op.line = lineNo;
        size_t pos;
        // An @ leaves op.name empty, the same name for which ExportValue writes @. If joining left
        // the line empty, line[0] is the string's terminating zero and the last branch refuses it.
        if (line[0] == '@') {
            pos = 1;
        } else if (line[0] == '"') {
            pos = 0;
            std::string fault;
            if (!ParseQuoted(line, &pos, &op.name, &fault)) return fail(lineNo, fault);
            // An export could not carry it back.
            if (op.name.find('\r') != std::string::npos)
                return fail(lineNo, "a value name cannot hold a line break");
        } else {
            return fail(lineNo, "expected [key], \"name\"=data or @=data");
        }
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return fail(lineNo, "expected = after the value name");
        std::string fault;
        if (!ParseData(line.substr(pos + 1), &op, &fault)) return fail(lineNo, fault);
        if (!emit(op)) return false;
    }
    // Reached without a header when the text holds nothing but blank lines; any other first line
    // was refused above.
    if (!header) return fail(1, "empty file: no \"Windows Registry Editor Version 5.00\" header");
    return true;
}

bool ParseRegText(const std::string& text, std::vector<RegOp>* ops, RegTextError* error) {
    ops->clear();
    const bool ok = ParseRegText(
        text,
        [&](const RegOp& op) {
            ops->push_back(op);
            return true;
        },
        error);
    // Drops the operations collected before the fault, so a failed parse leaves no partial list.
    if (!ok) ops->clear();
    return ok;
}

namespace {

bool ApplyRegOp(IRegistryStore& s, const RegOp& op) {
    switch (op.kind) {
        case RegOp::kCreateKey:
            return s.CreateKey(op.root, op.path);
        case RegOp::kDeleteKey:
            // Deleting what is absent counts as done, here and for values below, so repeating a
            // deletion does not fail.
            return !s.KeyExists(op.root, op.path) || s.DeleteKey(op.root, op.path);
        case RegOp::kSetValue:
            return s.SetValue(op.root, op.path, op.name, op.value.type, op.value.data.data(),
                              op.value.data.size());
        case RegOp::kDeleteValue:
            return !s.GetValue(op.root, op.path, op.name) ||
                   s.DeleteValue(op.root, op.path, op.name);
    }
    return false;
}

}  // namespace

bool ImportRegText(IRegistryStore& store, std::string raw, RegTextError* error) {
    bool storeFailed = false;
    RegTextError parseError;
    // Operations reach the store while later lines are still unparsed, so one transaction must
    // span the whole parse, and its callback returns false on a fault anywhere. The text is moved
    // into the parser, so the callback can serve a single run.
    const bool ok = store.Transaction([&](IRegistryStore& s) {
        return ParseRegText(
            std::move(raw),
            [&](const RegOp& op) {
                storeFailed = !ApplyRegOp(s, op);
                return !storeFailed;
            },
            &parseError);
    });
    if (ok) return true;
    *error = parseError;
    // A parse fault keeps its own message. The store is asked when it refused an operation, in
    // which case the line is that operation's, or when the parse went through but the transaction
    // still failed.
    if (storeFailed || error->message.empty()) error->message = store.LastError();
    return false;
}

bool ApplyRegOps(IRegistryStore& store, const std::vector<RegOp>& ops, std::string* error) {
    // Stays as it is when the transaction fails before the callback runs; otherwise it names the
    // last operation tried.
    std::string where = "before the first line";
    bool ok = store.Transaction([&](IRegistryStore& s) {
        for (const RegOp& op : ops) {
            where = "line " + std::to_string(op.line);
            if (!ApplyRegOp(s, op)) return false;
        }
        return true;
    });
    if (!ok && error) *error = where + ": " + store.LastError();
    return ok;
}

namespace {

void AppendEscaped(std::string* out, const std::string& s) {
    *out += '"';
    for (char c : s) {
        // These are the two characters ParseQuoted accepts after a backslash.
        if (c == '\\' || c == '"') *out += '\\';
        *out += c;
    }
    *out += '"';
}

void AppendHex(std::string* out, const std::string& prefix, const std::vector<uint8_t>& data) {
    std::string line = prefix;
    char buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        line += buf;
        if (i + 1 < data.size()) {
            line += ',';
            // Breaks just after a comma with more data to come, so a continued line is never left
            // without a byte. With "hex:" the 25th byte brings the length to 4 + 75 = 79, and the
            // line breaks there; the value's name is already in *out and is not counted.
            if (line.size() > 76) {
                *out += line + "\\\n";
                line = "  ";
            }
        }
    }
    *out += line;
}

// True when a quoted string gives back exactly these bytes.
bool QuotedRoundTrips(const std::vector<uint8_t>& d) {
    // The last byte must be the zero that ParseData adds back. Another zero or a line break inside
    // could not be read back from a quoted line, so such data goes out as hex with its type number
    // instead: 61 62 00 passes, 61 62 does not.
    if (d.empty() || d.back() != 0) return false;
    for (size_t i = 0; i + 1 < d.size(); ++i)
        if (d[i] == 0 || d[i] == '\n' || d[i] == '\r') return false;
    return true;
}

void ExportValue(std::string* out, const std::string& name, const RegValue& v) {
    if (name.empty())
        *out += '@';
    else
        AppendEscaped(out, name);
    *out += '=';
    if (v.type == REG_SZ && QuotedRoundTrips(v.data)) {
        AppendEscaped(out, std::string(v.data.begin(), v.data.end() - 1));
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        char buf[16];
        // Puts the bytes back least significant first, as ParseData split them. The top byte is
        // widened to unsigned before the shift, because a shift by 24 could otherwise reach the
        // sign bit of an int.
        uint32_t x = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                     (static_cast<uint32_t>(v.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", x);
        *out += buf;
    } else if (v.type == REG_BINARY) {
        AppendHex(out, "hex:", v.data);
    } else {
        char buf[16];
        // The longest prefix, with an eight-digit type, is 14 characters and a terminating zero,
        // which fits in 16.
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        AppendHex(out, buf, v.data);
    }
    *out += '\n';
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

bool ExportKey(IRegistryStore& store, HKEY root, const std::string& path, const std::string& full,
               std::string* out, std::string* error) {
    // The parser reads line by line, so a name holding a line break would be cut or refused on
    // import. The export fails rather than write a file that cannot be read back.
    if (HasLineBreak(full)) {
        *error = "key name with a line break cannot be written to a registry file: " + full;
        return false;
    }
    std::vector<std::pair<std::string, RegValue>> values;
    if (!store.ListValues(root, path, &values)) {
        *error = store.LastError();
        return false;
    }
    // A root gets a heading just when it holds values of its own; other keys get one even when
    // empty, so that an import creates them.
    if (!path.empty() || !values.empty()) {
        *out += "\n[" + full + "]\n";
        for (const auto& [name, value] : values) {
            if (HasLineBreak(name)) {
                *error = "value name with a line break cannot be written to a registry file: [" +
                         full + "]";
                return false;
            }
            ExportValue(out, name, value);
        }
    }
    for (uint32_t i = 0;; ++i) {
        auto name = store.EnumSubKey(root, path, i);
        // No name means either the end of the subkeys or a read error, and LastError tells them
        // apart. Taking an error for the end would cut the export short without notice.
        if (!name) {
            if (!store.LastError().empty()) {
                *error = store.LastError();
                return false;
            }
            break;
        }
        if (!ExportKey(store, root, path.empty() ? *name : path + "\\" + *name, full + "\\" + *name,
                       out, error))
            return false;
    }
    if (!store.LastError().empty()) {
        *error = store.LastError();
        return false;
    }
    return true;
}

// The stored spelling of each part of the path.
bool StoredPath(IRegistryStore& store, HKEY root, const std::string& path, std::string* stored) {
    // Walks down one level at a time, using the spelling found so far as the parent of the next
    // lookup. Letter case is ignored byte by byte, so "software" finds "Software". An empty path
    // succeeds with an empty result.
    stored->clear();
    std::string folded;
    for (size_t a = 0; a < path.size();) {
        size_t b = path.find('\\', a);
        if (b == std::string::npos) b = path.size();
        std::string want = path.substr(a, b - a);
        bool found = false;
        for (uint32_t i = 0;; ++i) {
            auto name = store.EnumSubKey(root, *stored, i);
            if (!name) break;
            // Equal lengths come first, so the index k below is valid in both names.
            if (name->size() == want.size()) {
                bool same = true;
                for (size_t k = 0; k < want.size() && same; ++k)
                    same = std::toupper(static_cast<unsigned char>((*name)[k])) ==
                           std::toupper(static_cast<unsigned char>(want[k]));
                if (same) {
                    *stored += (stored->empty() ? "" : "\\") + *name;
                    found = true;
                    // The search must stop here: *stored now names the child, and a further
                    // EnumSubKey would list that key's subkeys instead.
                    break;
                }
            }
        }
        if (!found) return false;
        a = b + 1;
    }
    return true;
}

}  // namespace

bool ExportRegText(IRegistryStore& store, HKEY root, const std::string& path, std::string* out,
                   std::string* error) {
    std::string stored;
    if (!store.KeyExists(root, path) || !StoredPath(store, root, path, &stored)) {
        *error = "no such key: " + std::string(RootName(root)) + (path.empty() ? "" : "\\") + path;
        return false;
    }
    *out = "Windows Registry Editor Version 5.00\n";
    std::string full(RootName(root));
    if (!stored.empty()) full += "\\" + stored;
    // One transaction: a writer elsewhere cannot make the walk skip or repeat a key.
    bool ok = false;
    // The result is the callback's own, so ok stays false if the callback does not run.
    store.Transaction(
        [&](IRegistryStore& s) { return ok = ExportKey(s, root, stored, full, out, error); });
    return ok;
}

bool ExportRegText(IRegistryStore& store, std::string* out, std::string* error) {
    *out = "Windows Registry Editor Version 5.00\n";
    bool ok = false;
    store.Transaction([&](IRegistryStore& s) {
        ok = true;
        for (HKEY root : kStoreRoots)
            if (!(ok = ExportKey(s, root, "", std::string(RootName(root)), out, error))) break;
        return ok;
    });
    // Keeps a message ExportKey has set and otherwise asks the store, for instance when the
    // callback did not run. The caller must pass in an empty error, or an old text would stand as
    // the reason.
    if (!ok && error->empty()) *error = store.LastError();
    return ok;
}

}  // namespace kestrone
