/*
 * Reads the text of a dialog resource script into DialogTemplate records and turns dialog units
 * into pixels. The lexer hands out one token at a time and the parser keeps a single token of
 * lookahead in tok_: each parsing method starts with tok_ on the first token of its construct and,
 * on success, leaves it on the token after. The first fault ends the whole parse with one message
 * naming file and line. The caller's list grows only after the text has been read to its end.
 */
#include "skin/dialog_template.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

namespace kestrone {

namespace {

// The value is 64 bits wide so that -1 (IDC_STATIC) and 0x80000000 (WS_POPUP) can stand in one
// table, each with its own sign.
struct NamedValue {
    std::string_view name;
    std::int64_t value;
};

// The constants templates commonly use, with the window system's numbers.
constexpr NamedValue kConstants[] = {
    {"IDOK", 1},
    {"IDCANCEL", 2},
    {"IDABORT", 3},
    {"IDRETRY", 4},
    {"IDIGNORE", 5},
    {"IDYES", 6},
    {"IDNO", 7},
    {"IDCLOSE", 8},
    {"IDHELP", 9},
    {"IDC_STATIC", -1},
    // window styles
    {"WS_OVERLAPPED", 0},
    {"WS_POPUP", 0x80000000},
    {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000},
    {"WS_VISIBLE", 0x10000000},
    {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000},
    {"WS_CLIPCHILDREN", 0x02000000},
    {"WS_MAXIMIZE", 0x01000000},
    {"WS_CAPTION", 0x00C00000},
    {"WS_BORDER", 0x00800000},
    {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000},
    {"WS_HSCROLL", 0x00100000},
    {"WS_SYSMENU", 0x00080000},
    {"WS_THICKFRAME", 0x00040000},
    {"WS_GROUP", 0x00020000},
    {"WS_TABSTOP", 0x00010000},
    {"WS_MINIMIZEBOX", 0x00020000},
    {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_CHILDWINDOW", 0x40000000},
    {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
    {"WS_POPUPWINDOW", 0x80880000},
    // extended window styles
    {"WS_EX_DLGMODALFRAME", 0x1},
    {"WS_EX_NOPARENTNOTIFY", 0x4},
    {"WS_EX_TOPMOST", 0x8},
    {"WS_EX_ACCEPTFILES", 0x10},
    {"WS_EX_TRANSPARENT", 0x20},
    {"WS_EX_TOOLWINDOW", 0x80},
    {"WS_EX_WINDOWEDGE", 0x100},
    {"WS_EX_CLIENTEDGE", 0x200},
    {"WS_EX_CONTEXTHELP", 0x400},
    {"WS_EX_RIGHT", 0x1000},
    {"WS_EX_LEFT", 0},
    {"WS_EX_RTLREADING", 0x2000},
    {"WS_EX_LEFTSCROLLBAR", 0x4000},
    {"WS_EX_CONTROLPARENT", 0x10000},
    {"WS_EX_STATICEDGE", 0x20000},
    {"WS_EX_APPWINDOW", 0x40000},
    // dialog styles
    {"DS_ABSALIGN", 0x1},
    {"DS_SYSMODAL", 0x2},
    {"DS_3DLOOK", 0x4},
    {"DS_FIXEDSYS", 0x8},
    {"DS_NOFAILCREATE", 0x10},
    {"DS_LOCALEDIT", 0x20},
    {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80},
    {"DS_NOIDLEMSG", 0x100},
    {"DS_SETFOREGROUND", 0x200},
    {"DS_CONTROL", 0x400},
    {"DS_CENTER", 0x800},
    {"DS_CENTERMOUSE", 0x1000},
    {"DS_CONTEXTHELP", 0x2000},
    {"DS_SHELLFONT", 0x48},
    // static styles
    {"SS_LEFT", 0x0},
    {"SS_CENTER", 0x1},
    {"SS_RIGHT", 0x2},
    {"SS_ICON", 0x3},
    {"SS_BLACKRECT", 0x4},
    {"SS_GRAYRECT", 0x5},
    {"SS_WHITERECT", 0x6},
    {"SS_BLACKFRAME", 0x7},
    {"SS_GRAYFRAME", 0x8},
    {"SS_WHITEFRAME", 0x9},
    {"SS_SIMPLE", 0xB},
    {"SS_LEFTNOWORDWRAP", 0xC},
    {"SS_OWNERDRAW", 0xD},
    {"SS_BITMAP", 0xE},
    {"SS_ENHMETAFILE", 0xF},
    {"SS_ETCHEDHORZ", 0x10},
    {"SS_ETCHEDVERT", 0x11},
    {"SS_ETCHEDFRAME", 0x12},
    {"SS_TYPEMASK", 0x1F},
    {"SS_NOPREFIX", 0x80},
    {"SS_NOTIFY", 0x100},
    {"SS_CENTERIMAGE", 0x200},
    {"SS_RIGHTJUST", 0x400},
    {"SS_REALSIZEIMAGE", 0x800},
    {"SS_SUNKEN", 0x1000},
    {"SS_EDITCONTROL", 0x2000},
    {"SS_ENDELLIPSIS", 0x4000},
    {"SS_PATHELLIPSIS", 0x8000},
    {"SS_WORDELLIPSIS", 0xC000},
    {"SS_ELLIPSISMASK", 0xC000},
    // button styles
    {"BS_PUSHBUTTON", 0x0},
    {"BS_DEFPUSHBUTTON", 0x1},
    {"BS_CHECKBOX", 0x2},
    {"BS_AUTOCHECKBOX", 0x3},
    {"BS_RADIOBUTTON", 0x4},
    {"BS_3STATE", 0x5},
    {"BS_AUTO3STATE", 0x6},
    {"BS_GROUPBOX", 0x7},
    {"BS_USERBUTTON", 0x8},
    {"BS_AUTORADIOBUTTON", 0x9},
    {"BS_PUSHBOX", 0xA},
    {"BS_OWNERDRAW", 0xB},
    {"BS_TYPEMASK", 0xF},
    {"BS_LEFTTEXT", 0x20},
    {"BS_RIGHTBUTTON", 0x20},
    {"BS_TEXT", 0x0},
    {"BS_ICON", 0x40},
    {"BS_BITMAP", 0x80},
    {"BS_LEFT", 0x100},
    {"BS_RIGHT", 0x200},
    {"BS_CENTER", 0x300},
    {"BS_TOP", 0x400},
    {"BS_BOTTOM", 0x800},
    {"BS_VCENTER", 0xC00},
    {"BS_PUSHLIKE", 0x1000},
    {"BS_MULTILINE", 0x2000},
    {"BS_NOTIFY", 0x4000},
    {"BS_FLAT", 0x8000},
    // edit styles
    {"ES_LEFT", 0x0},
    {"ES_CENTER", 0x1},
    {"ES_RIGHT", 0x2},
    {"ES_MULTILINE", 0x4},
    {"ES_UPPERCASE", 0x8},
    {"ES_LOWERCASE", 0x10},
    {"ES_PASSWORD", 0x20},
    {"ES_AUTOVSCROLL", 0x40},
    {"ES_AUTOHSCROLL", 0x80},
    {"ES_NOHIDESEL", 0x100},
    {"ES_OEMCONVERT", 0x400},
    {"ES_READONLY", 0x800},
    {"ES_WANTRETURN", 0x1000},
    {"ES_NUMBER", 0x2000},
    // combo box styles
    {"CBS_SIMPLE", 0x1},
    {"CBS_DROPDOWN", 0x2},
    {"CBS_DROPDOWNLIST", 0x3},
    {"CBS_OWNERDRAWFIXED", 0x10},
    {"CBS_OWNERDRAWVARIABLE", 0x20},
    {"CBS_AUTOHSCROLL", 0x40},
    {"CBS_OEMCONVERT", 0x80},
    {"CBS_SORT", 0x100},
    {"CBS_HASSTRINGS", 0x200},
    {"CBS_NOINTEGRALHEIGHT", 0x400},
    {"CBS_DISABLENOSCROLL", 0x800},
    {"CBS_UPPERCASE", 0x2000},
    {"CBS_LOWERCASE", 0x4000},
    // trackbar styles
    {"TBS_AUTOTICKS", 0x1},
    {"TBS_VERT", 0x2},
    {"TBS_HORZ", 0x0},
    {"TBS_TOP", 0x4},
    {"TBS_BOTTOM", 0x0},
    {"TBS_LEFT", 0x4},
    {"TBS_RIGHT", 0x0},
    {"TBS_BOTH", 0x8},
    {"TBS_NOTICKS", 0x10},
    {"TBS_ENABLESELRANGE", 0x20},
    {"TBS_FIXEDLENGTH", 0x40},
    {"TBS_NOTHUMB", 0x80},
    {"TBS_TOOLTIPS", 0x100},
    {"TBS_REVERSED", 0x200},
    {"TBS_DOWNISLEFT", 0x400},
    // progress bar styles
    {"PBS_SMOOTH", 0x1},
    {"PBS_VERTICAL", 0x4},
    {"PBS_MARQUEE", 0x8},
};

// Names must match in case. An empty answer becomes the "unknown name" error in ParseOperand, so a
// template that uses another constant needs a new row in kConstants.
std::optional<std::int64_t> LookUpConstant(std::string_view name) {
    for (const NamedValue& c : kConstants) {
        if (c.name == name) return c.value;
    }
    return std::nullopt;
}

// Folds ASCII letters only and so does not depend on the locale. The sizes are compared first
// because std::equal reads as many characters from b as a has.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(p) == lower(q);
           });
}

// Window classes: the built-in names in any case, the header aliases and the bare keywords
// the resource compiler accepts, all to one spelling.
struct ClassAlias {
    // Spelling accepted in a template, matched without regard to case.
    std::string_view alias;
    // Spelling stored in DialogControl::className.
    std::string_view name;
};
// The rows that map a name to itself are needed too: they bring "BUTTON" or "button" to "Button",
// so later code can compare class names exactly.
constexpr ClassAlias kClassAliases[] = {
    {"Button", "Button"},
    {"Static", "Static"},
    {"Edit", "Edit"},
    {"ComboBox", "ComboBox"},
    {"ListBox", "ListBox"},
    {"ScrollBar", "ScrollBar"},
    {"msctls_trackbar32", "msctls_trackbar32"},
    {"msctls_progress32", "msctls_progress32"},
    {"TRACKBAR_CLASS", "msctls_trackbar32"},
    {"TRACKBAR_CLASSA", "msctls_trackbar32"},
    {"TRACKBAR_CLASSW", "msctls_trackbar32"},
    {"PROGRESS_CLASS", "msctls_progress32"},
    {"PROGRESS_CLASSA", "msctls_progress32"},
    {"PROGRESS_CLASSW", "msctls_progress32"},
    {"WC_BUTTON", "Button"},
    {"WC_STATIC", "Static"},
    {"WC_EDIT", "Edit"},
    {"WC_COMBOBOX", "ComboBox"},
};

// The view returned points into the table's string literals, not into the argument, so it stays
// valid after the token it came from is replaced.
std::optional<std::string_view> NormalClassName(std::string_view name) {
    for (const ClassAlias& a : kClassAliases) {
        if (EqualsNoCase(a.alias, name)) return a.name;
    }
    return std::nullopt;
}

// Starting style of every control, whichever statement form declares it. A template removes one of
// these bits with a NOT term.
constexpr std::uint32_t kChildVisible = dlg_style::kChild | dlg_style::kVisible;

// A short control statement, whose name alone settles the control type and its default style.
struct StatementKind {
    std::string_view name;
    std::uint32_t defaultStyle;  // besides WS_CHILD | WS_VISIBLE
    // When true a string and a comma come before the id; EDITTEXT and COMBOBOX start with the id
    // at once.
    bool hasText;
};
// Apart from CONTROL, these are the only statements ParseControl accepts. The low bits are written
// as numbers, with the style name they stand for beside them.
constexpr StatementKind kStatements[] = {
    {"LTEXT", 0x0 | dlg_style::kGroup, true},                             // SS_LEFT
    {"CTEXT", 0x1 | dlg_style::kGroup, true},                             // SS_CENTER
    {"RTEXT", 0x2 | dlg_style::kGroup, true},                             // SS_RIGHT
    {"PUSHBUTTON", 0x0 | dlg_style::kTabStop, true},                      // BS_PUSHBUTTON
    {"DEFPUSHBUTTON", 0x1 | dlg_style::kTabStop, true},                   // BS_DEFPUSHBUTTON
    {"CHECKBOX", 0x2 | dlg_style::kTabStop, true},                        // BS_CHECKBOX
    {"AUTOCHECKBOX", 0x3 | dlg_style::kTabStop, true},                    // BS_AUTOCHECKBOX
    {"GROUPBOX", 0x7, true},                                              // BS_GROUPBOX
    {"EDITTEXT", 0x0 | dlg_style::kBorder | dlg_style::kTabStop, false},  // ES_LEFT
    {"COMBOBOX", 0x1 | dlg_style::kTabStop, false},                       // CBS_SIMPLE
};

// Dialog coordinates are 16-bit in the binary template.
constexpr std::int64_t kCoordMin = -32768;
constexpr std::int64_t kCoordMax = 32767;
// Each parenthesis or sign inside an operand costs one level of recursion. Without a limit, a long
// run of "(" in a template could use up the stack.
constexpr int kMaxExprDepth = 32;
// Real page dialogs hold a few dozen controls; thousands stacked in one place overflow the
// painter's recursion, so a template may hold no more than this.
constexpr std::size_t kMaxControls = 256;

// A default token is kEnd, which is how Lexer::Next reports the end of the text.
struct Token {
    enum Kind { kEnd, kName, kNumber, kString, kPunct };
    Kind kind = kEnd;
    std::string text;  // name, string content (unescaped) or the punctuation character
    std::uint64_t number = 0;
    // Line on which the token starts, used for error messages.
    int line = 1;
};

// Checks the encoding strictly by decoding each character: the lead byte gives the number of
// continuation bytes and the first bits of the code point, and each continuation byte adds six
// more. An empty string is valid.
bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) with no lead byte before it ends up here, as do
            // the bytes from 0xF8 up.
            return false;
        }
        // The last byte of the sequence is at i + extra, so a character cut off by the end of the
        // string fails before anything is read past it.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest code point that needs each length, indexed by the number of continuation bytes.
        // It rejects overlong forms: C0 80 decodes to 0, which is below the 0x80 a two-byte
        // sequence must reach. Surrogates and values above 0x10FFFF are refused with it.
        static constexpr std::uint32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Splits the text into tokens. It holds a view and copies only the text of the tokens, so the
// script must outlive the lexer.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {
        // A UTF-8 byte order mark is skipped; otherwise its first byte would come out as
        // punctuation and the first dialog number would not be found.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    // False with `error` set on a lexical fault; the token then carries its line.
    bool Next(Token& tok, std::string& error) {
        // The only fault here is an unterminated comment, and line_ is then still the line the
        // comment starts on.
        if (!SkipSpace(error)) {
            tok.line = line_;
            return false;
        }
        // The whole token is reset so that no text or number of the previous one remains. At the
        // end of the text it stays kEnd, and further calls give kEnd again.
        tok = Token{};
        tok.line = line_;
        if (pos_ >= text_.size()) return true;
        const char c = text_[pos_];
        // A wide string L"..." is read like a plain one. This test has to come before the one for
        // names, or the L would become a name of its own.
        if (c == '"' || (c == 'L' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"')) {
            if (c == 'L') ++pos_;
            return LexString(tok, error);
        }
        if (IsNameStart(c)) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
            tok.kind = Token::kName;
            tok.text = std::string(text_.substr(start, pos_ - start));
            return true;
        }
        if (IsDigit(c)) return LexNumber(tok, error);
        // Any other character becomes punctuation by itself, and the parser decides whether it
        // fits. A minus sign is such a token, so -1 arrives as '-' and 1 and is put together in
        // ParseOperand.
        ++pos_;
        tok.kind = Token::kPunct;
        tok.text = std::string(1, c);
        return true;
    }

    int line() const { return line_; }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsNameStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

    // Moves to the next character that belongs to a token, or to the end of the text, counting
    // lines on the way. False only when a block comment is never closed.
    bool SkipSpace(std::string& error) {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
                // From here until the first token of the line, a '#' starts a preprocessor line.
                // After a token it is ordinary punctuation.
                atLineStart_ = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '#' && atLineStart_) {
                // Preprocessor lines (#include, #define, #pragma, ...) carry nothing we read.
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (text_.substr(pos_, 2) == "/*") {
                const int startLine = line_;
                const std::size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    line_ = startLine;
                    error = "unterminated comment";
                    return false;
                }
                // Line breaks inside the comment are counted, so that errors further down still
                // name the right line.
                line_ +=
                    static_cast<int>(std::count(text_.begin() + pos_, text_.begin() + end, '\n'));
                pos_ = end + 2;
            } else {
                atLineStart_ = false;
                return true;
            }
        }
        return true;
    }

    // Reads decimal or 0x hexadecimal digits into a value of at most 32 bits. No sign is handled
    // here.
    bool LexNumber(Token& tok, std::string& error) {
        std::uint64_t value = 0;
        unsigned base = 10;
        if (text_[pos_] == '0' && pos_ + 1 < text_.size() &&
            (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
            base = 16;
            pos_ += 2;
        }
        const std::size_t digitsStart = pos_;
        bool tooLarge = false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            unsigned d;
            if (IsDigit(c)) {
                d = c - '0';
            } else if (base == 16 && c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (base == 16 && c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                break;
            }
            value = value * base + d;
            // An oversized value is held at 0x100000000. The next digit then cannot overflow 64
            // bits however many follow, and the scan still reaches the end of the number.
            if (value > 0xFFFFFFFFull) tooLarge = true, value = 0xFFFFFFFFull + 1;
            ++pos_;
        }
        // The compiler's long and unsigned suffixes change nothing here.
        while (pos_ < text_.size() && (text_[pos_] == 'L' || text_[pos_] == 'l' ||
                                       text_[pos_] == 'U' || text_[pos_] == 'u')) {
            ++pos_;
        }
        // Catches a bare "0x" and digits that run into a name, such as 12ab, which would otherwise
        // split into the number 12 and the name ab.
        if (pos_ == digitsStart || (pos_ < text_.size() && IsNameChar(text_[pos_]))) {
            error = "malformed number";
            return false;
        }
        if (tooLarge) {
            error = "number out of range";
            return false;
        }
        tok.kind = Token::kNumber;
        tok.number = value;
        return true;
    }

    // Called with pos_ on the opening quote. The token gets the text with its escapes resolved and
    // without the quotes.
    bool LexString(Token& tok, std::string& error) {
        ++pos_;  // opening quote
        std::string s;
        while (true) {
            // A string has to close on the line it starts on, so a forgotten quote is reported
            // there and does not swallow the statements below.
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                error = "unterminated string";
                return false;
            }
            const char c = text_[pos_++];
            if (c == '"') {
                // A doubled quote stands for one quote character: "a""b" gives a"b.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    s += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            if (c == '\\' && pos_ < text_.size()) {
                const char e = text_[pos_];
                if (e == 'n' || e == 't' || e == '\\' || e == '"') {
                    s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    ++pos_;
                    continue;
                }
                // Other backslashes stay as written.
            }
            s += c;
        }
        // Checked here once, so every string the parser stores, from captions to font names, is
        // well-formed UTF-8.
        if (!ValidUtf8(s)) {
            error = "text is not UTF-8";
            return false;
        }
        tok.kind = Token::kString;
        tok.text = std::move(s);
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    // True while only blanks and comments have been seen since the last line break, and at the
    // very start.
    bool atLineStart_ = true;
};

// A recursive-descent parser for one script. Its methods return false on a fault after recording
// it, and callers pass the false straight up without trying to recover.
class Parser {
public:
    Parser(std::string_view text, const std::string& fileName) : lex_(text), file_(fileName) {}

    // Reads dialogs until the end of the text. They are gathered in a local list first, so a fault
    // in the last dialog leaves `out` as it was.
    bool Run(std::vector<DialogTemplate>& out) {
        // Loads the first token; the checks below all look at tok_.
        if (!Advance()) return false;
        std::vector<DialogTemplate> result;
        // Numbers must be unique within this text. Dialogs already in `out` from earlier calls are
        // not compared.
        std::set<int> ids;
        while (tok_.kind != Token::kEnd) {
            if (IsName("LANGUAGE")) {
                if (!SkipArguments(2)) return false;
                continue;
            }
            // A dialog is identified by a plain number here, so a resource that starts with a name
            // is rejected.
            if (tok_.kind != Token::kNumber) {
                return Fail(tok_.line, "expected a dialog number, found " + Describe(tok_));
            }
            DialogTemplate dlg;
            if (!ParseDialog(dlg)) return false;
            if (!ids.insert(dlg.id).second) {
                return Fail(dlg.line, "dialog " + std::to_string(dlg.id) + " is defined twice");
            }
            result.push_back(std::move(dlg));
        }
        // Appends and does not replace, so several scripts can be read into the same list.
        out.insert(out.end(), std::make_move_iterator(result.begin()),
                   std::make_move_iterator(result.end()));
        return true;
    }

    const std::string& error() const { return error_; }

private:
    // Keeps only the first message, which is the one nearest the cause. It returns false so that a
    // caller can write `return Fail(...)`.
    bool Fail(int line, const std::string& what) {
        if (error_.empty()) error_ = file_ + ":" + std::to_string(line) + ": " + what;
        return false;
    }

    // Replaces tok_ with the next token. Anything still needed from the old one (its text, line or
    // sign) must be copied beforehand.
    bool Advance() {
        std::string what;
        if (!lex_.Next(tok_, what)) return Fail(tok_.line, what);
        return true;
    }

    // Keywords are compared exactly, so "begin" is not BEGIN.
    bool IsName(std::string_view name) const {
        return tok_.kind == Token::kName && tok_.text == name;
    }
    bool IsPunct(char c) const {
        return tok_.kind == Token::kPunct && tok_.text.size() == 1 && tok_.text[0] == c;
    }

    static std::string Describe(const Token& t) {
        switch (t.kind) {
            case Token::kEnd:
                return "the end of the file";
            case Token::kName:
                return "'" + t.text + "'";
            case Token::kNumber:
                return "the number " + std::to_string(t.number);
            case Token::kString:
                return "a string";
            case Token::kPunct:
                return "'" + t.text + "'";
        }
        return "?";
    }

    // Checks the current token and steps over it; on a mismatch tok_ stays put and the message
    // tells what was found instead.
    bool Expect(char c) {
        if (!IsPunct(c)) {
            return Fail(tok_.line, std::string("expected '") + c + "', found " + Describe(tok_));
        }
        return Advance();
    }

    // One operand: a number, a named constant, a parenthesised expression, or a negated one.
    bool ParseOperand(int depth, std::int64_t& value) {
        if (depth > kMaxExprDepth) return Fail(tok_.line, "expression nested too deeply");
        if (IsPunct('(')) {
            // The closing parenthesis is demanded here, while ParseOr stops at the first token
            // that is not '|'.
            if (!Advance() || !ParseOr(depth + 1, value)) return false;
            return Expect(')');
        }
        if (IsPunct('-') || IsPunct('~')) {
            // Which sign it was has to be noted before Advance overwrites tok_.
            const bool negate = IsPunct('-');
            if (!Advance() || !ParseOperand(depth + 1, value)) return false;
            // Minus works on the signed 64-bit value, while '~' works on 32 bits and gives a
            // result that is never negative: ~1 is 0xFFFFFFFE, not -2.
            value = negate ? -value : static_cast<std::int64_t>(~static_cast<std::uint32_t>(value));
            return true;
        }
        if (tok_.kind == Token::kNumber) {
            // The lexer admits at most 0xFFFFFFFF, so the change to a signed type keeps the value.
            value = static_cast<std::int64_t>(tok_.number);
            return Advance();
        }
        if (tok_.kind == Token::kName) {
            const auto v = LookUpConstant(tok_.text);
            if (!v) return Fail(tok_.line, "unknown name '" + tok_.text + "'");
            value = *v;
            return Advance();
        }
        return Fail(tok_.line, "expected a number, found " + Describe(tok_));
    }

    // Reads operands joined by '|'. A single operand keeps its sign, but joining cuts both sides
    // to 32 unsigned bits: -1 alone stays -1, whereas -1 | 0 becomes 4294967295.
    bool ParseOr(int depth, std::int64_t& value) {
        if (!ParseOperand(depth, value)) return false;
        while (IsPunct('|')) {
            std::int64_t more = 0;
            if (!Advance() || !ParseOperand(depth, more)) return false;
            value = static_cast<std::int64_t>(static_cast<std::uint32_t>(value) |
                                              static_cast<std::uint32_t>(more));
        }
        return true;
    }

    // Reads an expression and checks it against lo and hi, both included. `what` names the value
    // in the message, as in "x 40000 out of range".
    bool ParseInt(const char* what, std::int64_t lo, std::int64_t hi, int& out) {
        // Remembered now because ParseOr moves on to the next token, which may be on a later line.
        const int line = tok_.line;
        std::int64_t v = 0;
        if (!ParseOr(0, v)) return false;
        if (v < lo || v > hi) {
            return Fail(line, std::string(what) + " " + std::to_string(v) + " out of range");
        }
        out = static_cast<int>(v);
        return true;
    }

    // Style bits: each term is OR'ed into `style`, a NOT term clears its bits, left to right,
    // starting from the statement's default bits.
    bool ParseStyle(std::uint32_t& style) {
        while (true) {
            bool negate = false;
            // NOT covers just the operand after it. In "NOT WS_TABSTOP | WS_GROUP" the first bit
            // is cleared and the second is set.
            if (IsName("NOT")) {
                negate = true;
                if (!Advance()) return false;
            }
            const int line = tok_.line;
            std::int64_t v = 0;
            // ParseOperand and not ParseOr, which would take the '|' signs itself and merge the
            // remaining terms before NOT could be applied to one of them.
            if (!ParseOperand(0, v)) return false;
            // Accepts every value that fits 32 bits, signed or unsigned, so both -1 and 0xFFFFFFFF
            // give all bits set.
            if (v < std::numeric_limits<std::int32_t>::min() || v > 0xFFFFFFFFll) {
                return Fail(line, "style " + std::to_string(v) + " out of range");
            }
            const auto bits = static_cast<std::uint32_t>(v);
            style = negate ? (style & ~bits) : (style | bits);
            if (!IsPunct('|')) return true;
            if (!Advance()) return false;
        }
    }

    // Takes exactly one string; two strings side by side are not joined.
    bool ParseString(std::string& out) {
        if (tok_.kind != Token::kString) {
            return Fail(tok_.line, "expected a string, found " + Describe(tok_));
        }
        out = tok_.text;
        return Advance();
    }

    // Reads four values and three commas in the fixed order x, y, width, height. The && chain
    // stops at the first fault, and no comma is consumed after the height, since callers test for
    // one to find optional parts.
    bool ParseCoords(int& x, int& y, int& cx, int& cy) {
        return ParseInt("x", kCoordMin, kCoordMax, x) && Expect(',') &&
               ParseInt("y", kCoordMin, kCoordMax, y) && Expect(',') &&
               ParseInt("width", kCoordMin, kCoordMax, cx) && Expect(',') &&
               ParseInt("height", kCoordMin, kCoordMax, cy);
    }

    // Statements whose arguments are ignored: `count` comma-separated values.
    bool SkipArguments(int count) {
        // Steps over the keyword itself. The values after it are dropped but still have to parse,
        // so a name among them must be one of kConstants.
        if (!Advance()) return false;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !Expect(',')) return false;
            std::int64_t v = 0;
            if (!ParseOr(0, v)) return false;
        }
        return true;
    }

    // Entered with tok_ on the dialog number. Reads the header line, then the optional statements
    // up to BEGIN, then the controls up to END.
    bool ParseDialog(DialogTemplate& dlg) {
        dlg.line = tok_.line;
        dlg.fileName = file_;
        // Resource numbers are 16-bit and start at 1. The check comes before the conversion to
        // int, which could not hold every number the lexer admits.
        if (tok_.number < 1 || tok_.number > 0xFFFF) {
            return Fail(tok_.line,
                        "dialog number " + std::to_string(tok_.number) + " out of range");
        }
        dlg.id = static_cast<int>(tok_.number);
        if (!Advance()) return false;
        if (IsName("DIALOGEX")) {
            dlg.ex = true;
        } else if (!IsName("DIALOG")) {
            return Fail(tok_.line,
                        "only DIALOG and DIALOGEX resources are read, found " + Describe(tok_));
        }
        if (!Advance()) return false;
        // Memory flags of 16-bit resources mean nothing any more.
        static constexpr std::string_view kMemoryFlags[] = {
            "DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL"};
        while (tok_.kind == Token::kName &&
               std::find(std::begin(kMemoryFlags), std::end(kMemoryFlags), tok_.text) !=
                   std::end(kMemoryFlags)) {
            if (!Advance()) return false;
        }
        if (!ParseCoords(dlg.x, dlg.y, dlg.cx, dlg.cy)) return false;
        if (dlg.ex && IsPunct(',')) {
            // Read only to move past it; the template does not keep it.
            int helpId = 0;
            if (!Advance() || !ParseInt("help id", INT32_MIN, INT32_MAX, helpId)) return false;
        }

        // A flag of its own is needed because "STYLE 0" is a valid choice that must not be taken
        // for a missing statement.
        bool styleGiven = false;
        while (!IsName("BEGIN") && !IsPunct('{')) {
            if (IsName("STYLE")) {
                styleGiven = true;
                // A written style replaces earlier bits instead of adding to them, so the last
                // STYLE counts. EXSTYLE works the same way.
                dlg.style = 0;
                if (!Advance() || !ParseStyle(dlg.style)) return false;
            } else if (IsName("EXSTYLE")) {
                dlg.exStyle = 0;
                if (!Advance() || !ParseStyle(dlg.exStyle)) return false;
            } else if (IsName("CAPTION")) {
                if (!Advance() || !ParseString(dlg.caption)) return false;
            } else if (IsName("FONT")) {
                if (!ParseFont(dlg)) return false;
            } else if (IsName("LANGUAGE")) {
                if (!SkipArguments(2)) return false;
            } else if (IsName("CHARACTERISTICS") || IsName("VERSION")) {
                if (!SkipArguments(1)) return false;
            } else if (IsName("MENU") || IsName("CLASS")) {
                // A menu or window class of its own: pages have neither.
                if (!Advance()) return false;
                // One name, number or string is accepted; punctuation or the end of the file means
                // that the argument is missing.
                if (tok_.kind == Token::kEnd || tok_.kind == Token::kPunct) {
                    return Fail(tok_.line, "expected a name, found " + Describe(tok_));
                }
                if (!Advance()) return false;
            } else {
                return Fail(tok_.line, "expected BEGIN, found " + Describe(tok_));
            }
        }
        // Without a STYLE statement the dialog gets WS_POPUP and WS_SYSMENU (the two plain
        // numbers) together with the border bit.
        if (!styleGiven) dlg.style = 0x80000000u | dlg_style::kBorder | 0x00080000u;
        // Done after the loop because FONT and STYLE may come in either order, and a STYLE read
        // later would wipe out the bit.
        if (dlg.fontPoints > 0) dlg.style |= dlg_style::kSetFont;
        if (!Advance()) return false;

        while (!IsName("END") && !IsPunct('}')) {
            // Tested before ParseControl so that the message names the dialog left open.
            if (tok_.kind == Token::kEnd) {
                return Fail(tok_.line, "dialog " + std::to_string(dlg.id) + " has no END");
            }
            // Checked before the next control is read: 256 controls pass and the 257th statement
            // fails.
            if (dlg.controls.size() >= kMaxControls) {
                return Fail(tok_.line, "too many controls");
            }
            DialogControl ctl;
            if (!ParseControl(dlg.ex, ctl)) return false;
            dlg.controls.push_back(std::move(ctl));
        }
        return Advance();
    }

    // Reads the size and face, then weight, italic flag and character set, each optional but only
    // after the one before it. FONT 8, "Sans", 700, 1 gives 8 points, weight 700 and italic.
    bool ParseFont(DialogTemplate& dlg) {
        if (!Advance()) return false;
        if (!ParseInt("font size", 1, 32767, dlg.fontPoints) || !Expect(',') ||
            !ParseString(dlg.fontFace)) {
            return false;
        }
        if (IsPunct(',')) {
            if (!Advance() || !ParseInt("font weight", 0, 1000, dlg.fontWeight)) return false;
            if (IsPunct(',')) {
                int italic = 0;
                if (!Advance() || !ParseInt("italic flag", 0, 255, italic)) return false;
                dlg.fontItalic = italic != 0;
                if (IsPunct(',')) {
                    // Checked for range and then dropped.
                    int charset = 0;
                    if (!Advance() || !ParseInt("character set", 0, 255, charset)) return false;
                }
            }
        }
        return true;
    }

    // The narrow range spans both the signed and unsigned 16-bit spellings. The value is stored as
    // written, so -1 and 65535 remain two different ids.
    bool ParseControlId(bool ex, int& id) {
        // Ids are 16-bit in DIALOG templates and 32-bit in DIALOGEX ones.
        return ex ? ParseInt("control id", INT32_MIN, INT32_MAX, id)
                  : ParseInt("control id", -32768, 65535, id);
    }

    // The optional end of a short statement: style, extended style and, for DIALOGEX, a help id
    // that is dropped. The style terms work on the defaults already in ctl.style, so NOT
    // WS_TABSTOP takes the tab stop from a PUSHBUTTON.
    bool ParseTrailingStyles(bool ex, DialogControl& ctl) {
        if (!IsPunct(',')) return true;
        if (!Advance() || !ParseStyle(ctl.style)) return false;
        if (!IsPunct(',')) return true;
        if (!Advance() || !ParseStyle(ctl.exStyle)) return false;
        if (ex && IsPunct(',')) {
            int helpId = 0;
            return Advance() && ParseInt("help id", INT32_MIN, INT32_MAX, helpId);
        }
        return true;
    }

    // Handles two layouts. CONTROL names its class and has the style before the coordinates; the
    // short statements imply the control type and put the style after them. `ex` tells whether the
    // dialog is a DIALOGEX, which widens ids and allows a help id.
    bool ParseControl(bool ex, DialogControl& ctl) {
        ctl.line = tok_.line;
        if (tok_.kind != Token::kName) {
            return Fail(tok_.line, "expected a control statement, found " + Describe(tok_));
        }
        // Kept because tok_ moves on. For the short statements this name is what tells the control
        // type, as className is set only for CONTROL.
        ctl.kind = tok_.text;
        if (ctl.kind == "CONTROL") {
            if (!Advance() || !ParseString(ctl.text) || !Expect(',') ||
                !ParseControlId(ex, ctl.id) || !Expect(',') || !ParseClass(ctl) || !Expect(',')) {
                return false;
            }
            // The CONTROL form gets no group, tab stop or type bits by default; its style terms
            // have to supply them.
            ctl.style = kChildVisible;
            if (!ParseStyle(ctl.style) || !Expect(',') ||
                !ParseCoords(ctl.x, ctl.y, ctl.cx, ctl.cy)) {
                return false;
            }
            if (IsPunct(',')) {
                if (!Advance() || !ParseStyle(ctl.exStyle)) return false;
                if (ex && IsPunct(',')) {
                    int helpId = 0;
                    return Advance() && ParseInt("help id", INT32_MIN, INT32_MAX, helpId);
                }
            }
            return true;
        }
        const auto* kind = std::find_if(std::begin(kStatements), std::end(kStatements),
                                        [&](const StatementKind& k) { return k.name == ctl.kind; });
        // tok_ is still on the statement's name here, so the error carries its line.
        if (kind == std::end(kStatements)) {
            return Fail(tok_.line, "unsupported control statement '" + ctl.kind + "'");
        }
        ctl.style = kChildVisible | kind->defaultStyle;
        if (!Advance()) return false;
        if (kind->hasText && (!ParseString(ctl.text) || !Expect(','))) return false;
        if (!ParseControlId(ex, ctl.id) || !Expect(',') ||
            !ParseCoords(ctl.x, ctl.y, ctl.cx, ctl.cy)) {
            return false;
        }
        // A written combo box style names its own type: CBS_SIMPLE is only the default, or
        // CBS_DROPDOWN would turn into CBS_DROPDOWNLIST.
        if (ctl.kind == "COMBOBOX" && IsPunct(',')) ctl.style &= ~dlg_style::kCbsTypeMask;
        return ParseTrailingStyles(ex, ctl);
    }

    // A quoted class may be any text, and one not in the alias table is kept as written. An
    // unquoted name stands for a header constant, so it has to be in the table.
    bool ParseClass(DialogControl& ctl) {
        if (tok_.kind == Token::kString) {
            const auto normal = NormalClassName(tok_.text);
            ctl.className = normal ? std::string(*normal) : tok_.text;
            return Advance();
        }
        if (tok_.kind == Token::kName) {
            const auto normal = NormalClassName(tok_.text);
            if (!normal) return Fail(tok_.line, "unknown class name '" + tok_.text + "'");
            ctl.className = std::string(*normal);
            return Advance();
        }
        return Fail(tok_.line, "expected a class name, found " + Describe(tok_));
    }

    Lexer lex_;
    // A reference, not a copy: the file name has to outlive the parser.
    const std::string& file_;
    Token tok_;
    // Stays empty until the first fault.
    std::string error_;
};

}  // namespace

// Appends the dialogs of `text` to `out`. On a fault it returns false, sets `error` and leaves
// `out` alone; on success `error` is not touched. A text without dialogs succeeds and adds
// nothing.
bool ParseDialogTemplates(std::string_view text, const std::string& fileName,
                          std::vector<DialogTemplate>& out, std::string& error) {
    Parser parser(text, fileName);
    if (!parser.Run(out)) {
        error = parser.error();
        return false;
    }
    return true;
}

// Returns the first match, or null. The pointer leads into `templates`, so it is lost once that
// vector reallocates or is destroyed.
const DialogTemplate* FindDialog(const std::vector<DialogTemplate>& templates, int id) {
    for (const DialogTemplate& t : templates) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    // The product of two ints always fits 64 bits, though it may not fit 32.
    const std::int64_t num = std::int64_t{a} * b;
    const std::int64_t den = c;
    const bool negative = (num < 0) != (den < 0);
    // Division truncates toward zero, so rounding is done on magnitudes and the sign is put back
    // at the end. For 42 / 4 that is (42 + 2) / 4 = 11.
    const std::int64_t n = num < 0 ? -num : num;
    const std::int64_t d = den < 0 ? -den : den;
    const std::int64_t q = (n + d / 2) / d;
    return ClampToInt(negative ? -q : q);
}

// A horizontal unit is a quarter of base.x and a vertical one an eighth of base.y. Position and
// size are rounded separately and then added, so controls of equal width stay equal wherever they
// stand. With base.x 6, x 7 and cx 7 give left 11 and right 22, while rounding the far edge (14
// units) directly would give 21.
SkinRect DluToPixels(int x, int y, int cx, int cy, DialogBaseUnits base) {
    const int left = MulDivRound(x, base.x, 4);
    const int top = MulDivRound(y, base.y, 8);
    return SkinRect{left, top, SatAdd(left, MulDivRound(cx, base.x, 4)),
                    SatAdd(top, MulDivRound(cy, base.y, 8))};
}

}  // namespace kestrone
