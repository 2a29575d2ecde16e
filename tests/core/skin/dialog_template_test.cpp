/*
 * Feeds resource script text to ParseDialogTemplates and checks the dialog records, or the error,
 * that come back. Valid control statements and malformed inputs are tables run as parameterized
 * tests; most of their entries are wrapped in a small dialog by InDialog, whose fixed header lines
 * decide the line numbers expected. Longer scripts, one inline and one from the test data, cover
 * headers, comments and lookup by id. The last test turns dialog units into pixels and pins down
 * the rounding.
 */
#include "skin/dialog_template.h"

#include "support/skin_rect_print.h"

#include <climits>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrone {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string InDialog(const std::string& body) {
    return "100 DIALOGEX 0, 0, 50, 60\nBEGIN\n" + body + "\nEND\n";
}

// The want initializers run in the order kind, className, text, id, x, y, cx, cy, style, exStyle,
// line. className stays empty for the short statements and is filled only for CONTROL.
struct ControlCase {
    const char* name;
    const char* statement;
    DialogControl want;  // line is not compared
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ControlCase; without it a failing parameter would be printed as raw bytes.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlStatement : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlStatement, ParsesToTheCompiledRecord) {
    const ControlCase& c = GetParam();
    std::vector<DialogTemplate> out;
    std::string error;
    // The assertions on the result and on both sizes stop the test before the indexing below,
    // which would otherwise read from an empty vector.
    ASSERT_TRUE(ParseDialogTemplates(InDialog(c.statement), "t.rc", out, error)) << error;
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].controls.size(), 1u);
    const DialogControl& got = out[0].controls[0];
    EXPECT_EQ(got.kind, c.want.kind);
    EXPECT_EQ(got.className, c.want.className);
    EXPECT_EQ(got.text, c.want.text);
    EXPECT_EQ(got.id, c.want.id);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.cx, c.want.cx);
    EXPECT_EQ(got.cy, c.want.cy);
    // Worked through for RTextNotGroup: the defaults 0x50020002 lose WS_GROUP, 0x20000, and gain
    // SS_NOPREFIX, 0x80, which leaves 0x50000082.
    EXPECT_EQ(got.style, c.want.style) << std::hex << got.style << " vs " << c.want.style;
    EXPECT_EQ(got.exStyle, c.want.exStyle);
    EXPECT_EQ(got.line, 3);
}

// Styles are what the resource compiler stores: the statement's defaults, OR'ed terms and
// NOT terms clearing bits left to right.
const ControlCase kControlCases[] = {
    {"LText",
     R"(LTEXT "Core", 1007, 25, 31, 16, 8)",
     {"LTEXT", "", "Core", 1007, 25, 31, 16, 8, 0x50020000, 0, 0}},
    {"CText",
     R"(CTEXT "Title",1005,6,11,77,10)",
     {"CTEXT", "", "Title", 1005, 6, 11, 77, 10, 0x50020001, 0, 0}},
    {"RTextNotGroup",
     R"(RTEXT "r", 5, 1, 2, 3, 4, NOT WS_GROUP | SS_NOPREFIX)",
     {"RTEXT", "", "r", 5, 1, 2, 3, 4, 0x50000082, 0, 0}},
    {"PushButtonDisabled",
     R"(PUSHBUTTON "&Apply", 1056, 47, 146, 25, 10, WS_DISABLED)",
     {"PUSHBUTTON", "", "&Apply", 1056, 47, 146, 25, 10, 0x58010000, 0, 0}},
    {"DefPushButton",
     R"(DEFPUSHBUTTON "OK", IDOK, 22, 159, 50, 10)",
     {"DEFPUSHBUTTON", "", "OK", 1, 22, 159, 50, 10, 0x50010001, 0, 0}},
    {"CheckBoxMultiLine",
     R"(CHECKBOX "Load", 1058, 12, 126, 63, 18, BS_MULTILINE)",
     {"CHECKBOX", "", "Load", 1058, 12, 126, 63, 18, 0x50012002, 0, 0}},
    {"AutoCheckBoxNoTab",
     R"(AUTOCHECKBOX "A", 1001, 6, 22, 63, 16, NOT WS_TABSTOP)",
     {"AUTOCHECKBOX", "", "A", 1001, 6, 22, 63, 16, 0x50000003, 0, 0}},
    {"GroupBoxStaticId",
     R"(GROUPBOX "G", IDC_STATIC, 0, 0, 10, 10)",
     {"GROUPBOX", "", "G", -1, 0, 0, 10, 10, 0x50000007, 0, 0}},
    {"EditWithExStyle",
     R"(EDITTEXT 1010, 6, 67, 82, 12, ES_AUTOHSCROLL, WS_EX_CLIENTEDGE)",
     {"EDITTEXT", "", "", 1010, 6, 67, 82, 12, 0x50810080, 0x200, 0}},
    {"ComboDropDownList",
     R"(COMBOBOX 1051, 6, 36, 82, 137, CBS_DROPDOWNLIST | WS_VSCROLL)",
     {"COMBOBOX", "", "", 1051, 6, 36, 82, 137, 0x50210003, 0, 0}},
    {"ComboDropDownIsNotAList",
     R"(COMBOBOX 15, 1, 2, 3, 4, CBS_DROPDOWN)",
     {"COMBOBOX", "", "", 15, 1, 2, 3, 4, 0x50010002, 0, 0}},
    {"ComboDefaultSimple",
     R"(COMBOBOX 16, 1, 2, 3, 4)",
     {"COMBOBOX", "", "", 16, 1, 2, 3, 4, 0x50010001, 0, 0}},
    {"Trackbar",
     R"(CONTROL "", 1024, "msctls_trackbar32", TBS_AUTOTICKS | TBS_VERT | TBS_LEFT |
                    WS_TABSTOP, 22, 39, 17, 78)",
     {"CONTROL", "msctls_trackbar32", "", 1024, 22, 39, 17, 78, 0x50010007, 0, 0}},
    {"ProgressAliasExStyle",
     R"(CONTROL "", 1052, PROGRESS_CLASS, PBS_VERTICAL, 41, 36, 10, 58, WS_EX_STATICEDGE)",
     {"CONTROL", "msctls_progress32", "", 1052, 41, 36, 10, 58, 0x50000004, 0x20000, 0}},
    {"ButtonClassAnyCaseNegative",
     R"(CONTROL "Check", 7, "button", BS_AUTOCHECKBOX | NOT WS_VISIBLE, -5, -6, 20, 10)",
     {"CONTROL", "Button", "Check", 7, -5, -6, 20, 10, 0x40000003, 0, 0}},
    {"HexSuffixAndParens",
     R"(CONTROL "x", 8, "Static", 0x5000000EL | (SS_CENTERIMAGE | SS_SUNKEN), 1, 2, 3, 4)",
     {"CONTROL", "Static", "x", 8, 1, 2, 3, 4, 0x5000120E, 0, 0}},
    {"UnknownClassKeptForTheBuilder",
     R"(CONTROL "", 9, "SysListView32", 0, 1, 2, 3, 4)",
     {"CONTROL", "SysListView32", "", 9, 1, 2, 3, 4, 0x50000000, 0, 0}},
    {"Escapes",
     R"(LTEXT "say ""hi""\n\tC:\\x \q", 9, 0, 0, 1, 1)",
     {"LTEXT", "", "say \"hi\"\n\tC:\\x \\q", 9, 0, 0, 1, 1, 0x50020000, 0, 0}},
    {"Utf8Kept",
     "LTEXT \"Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x84\x83\", 10, 0, 0, 1, 1",
     {"LTEXT", "",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x84\x83",
      10, 0, 0, 1, 1, 0x50020000, 0, 0}},
};

// The name becomes part of the test name, so each entry needs its own, made of letters, digits or
// underscores; GoogleTest rejects duplicates and other characters.
INSTANTIATE_TEST_SUITE_P(Statements, ControlStatement, ::testing::ValuesIn(kControlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DialogTemplate, ReadsHeadersCommentsAndSeveralDialogs) {
    const std::string text =
        "#include <windows.h>\n"
        "#define IDD_PAGE 131 // never evaluated\n"
        "LANGUAGE 9, 1\n"
        "/* a comment\n"
        "   over lines */\n"
        "131 DIALOGEX 3, -4, 94, 189, 77 // help id\n"
        "STYLE WS_CHILD | DS_CONTROL\n"
        "EXSTYLE WS_EX_TRANSPARENT\n"
        "CAPTION \"Pr\xC3\xA9\"\"fs\"\n"
        "LANGUAGE 9, 1\n"
        "CHARACTERISTICS 0\n"
        "VERSION 2\n"
        "FONT 8, \"MS Shell Dlg\", 700, 1, 0x1\n"
        "{\n"
        "  LTEXT \"a\", 1, 0, 0, 1, 1 /* inline */ , NOT WS_VISIBLE\n"
        "}\n"
        "\n"
        "142 DIALOG 0, 0, 10, 20\n"
        "BEGIN\n"
        "END\n";
    std::vector<DialogTemplate> out;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplates(text, "p.rc", out, error)) << error;
    ASSERT_EQ(out.size(), 2u);

    const DialogTemplate& a = out[0];
    EXPECT_EQ(a.id, 131);
    EXPECT_TRUE(a.ex);
    EXPECT_EQ(a.x, 3);
    EXPECT_EQ(a.y, -4);
    EXPECT_EQ(a.cx, 94);
    EXPECT_EQ(a.cy, 189);
    EXPECT_EQ(a.style, 0x40000440u);  // WS_CHILD | DS_CONTROL, DS_SETFONT for the FONT
    EXPECT_EQ(a.exStyle, 0x20u);
    EXPECT_EQ(a.caption, "Pr\xC3\xA9\"fs");
    EXPECT_EQ(a.fontPoints, 8);
    EXPECT_EQ(a.fontFace, "MS Shell Dlg");
    EXPECT_EQ(a.fontWeight, 700);
    EXPECT_TRUE(a.fontItalic);
    EXPECT_EQ(a.fileName, "p.rc");
    // Lines count from 1 and include the directives and the comment over two lines, whose line
    // break must not get lost.
    EXPECT_EQ(a.line, 6);
    ASSERT_EQ(a.controls.size(), 1u);
    // The LTEXT defaults 0x50020000 without WS_VISIBLE, 0x10000000.
    EXPECT_EQ(a.controls[0].style, 0x40020000u);
    EXPECT_EQ(a.controls[0].line, 15);

    const DialogTemplate& b = out[1];
    EXPECT_FALSE(b.ex);
    EXPECT_EQ(b.style, 0x80880000u);  // no STYLE: popup, border, system menu
    // Zero points stand for a dialog without FONT, and its style accordingly lacks the DS_SETFONT
    // bit, 0x40.
    EXPECT_EQ(b.fontPoints, 0);
    EXPECT_TRUE(b.controls.empty());

    // FindDialog hands out a pointer into the vector, so it holds only until out is changed or
    // destroyed; an unknown id gives null.
    EXPECT_EQ(FindDialog(out, 142), &out[1]);
    EXPECT_EQ(FindDialog(out, 143), nullptr);
}

TEST(DialogTemplate, ReadsThePageFixture) {
    std::ifstream in(KESTRONE_TEST_DATA_DIR "/dialogs/pages.rc", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<DialogTemplate> out;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplates(text.str(), "pages.rc", out, error)) << error;
    const DialogTemplate* oc = FindDialog(out, 139);
    ASSERT_NE(oc, nullptr);
    EXPECT_EQ(oc->fontFace, "System");
    EXPECT_EQ(oc->fontPoints, 10);
    // Has to be an assertion, because the checks below index controls 5 and 6.
    ASSERT_EQ(oc->controls.size(), 14u);
    EXPECT_EQ(oc->controls[5].className, "msctls_trackbar32");
    EXPECT_EQ(oc->controls[6].className, "msctls_trackbar32");
    EXPECT_EQ(oc->controls[6].line, 19);
    EXPECT_EQ(oc->controls.back().id, 2);
    const DialogTemplate* ms = FindDialog(out, 135);
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(ms->fontWeight, 700);
    EXPECT_EQ(ms->controls.size(), 10u);
}

// text owns its characters because many entries are built at start-up by InDialog, and a plain
// pointer into such a temporary would dangle.
struct BadCase {
    const char* name;
    std::string text;
    const char* where;  // "bad.rc:<line>: "
    const char* what;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedTemplate : public ::testing::TestWithParam<BadCase> {};

// An input must fail as a whole. DuplicateDialog shows why out is filled beforehand: the first
// dialog 5 is well formed, yet it may neither be appended nor replace the caller's entry once the
// second one fails.
TEST_P(MalformedTemplate, NamesFileAndLineAndReturnsNothing) {
    const BadCase& c = GetParam();
    std::vector<DialogTemplate> out(1);  // what the caller had stays as it was
    out[0].id = 7;
    std::string error;
    EXPECT_FALSE(ParseDialogTemplates(c.text, "bad.rc", out, error));
    EXPECT_THAT(error, StartsWith(c.where));
    EXPECT_THAT(error, HasSubstr(c.what));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, 7);
}

const BadCase kBadCases[] = {
    {"UnterminatedString", InDialog("LTEXT \"abc, 1, 0, 0, 1, 1"),
     "bad.rc:3: ", "unterminated string"},
    {"UnknownName", InDialog("\nLTEXT \"a\", IDC_FOO, 0, 0, 1, 1"),
     "bad.rc:4: ", "unknown name 'IDC_FOO'"},
    {"MissingEnd", "1 DIALOG 0, 0, 1, 1\nBEGIN\nLTEXT \"a\", 1, 0, 0, 1, 1\n\n",
     "bad.rc:5: ", "has no END"},
    {"CoordinateTooLarge", InDialog("LTEXT \"a\", 1, 40000, 0, 1, 1"),
     "bad.rc:3: ", "x 40000 out of range"},
    {"NumberTooLarge", InDialog("LTEXT \"a\", 1, 0, 0, 1, 1, 0x100000000"),
     "bad.rc:3: ", "number out of range"},
    {"StyleTooNegative", InDialog("LTEXT \"a\", 1, 0, 0, 1, 1, -4294967295"),
     "bad.rc:3: ", "out of range"},
    {"ShortIdInDialog", "1 DIALOG 0, 0, 1, 1\nBEGIN\nLTEXT \"a\", 70000, 0, 0, 1, 1\nEND",
     "bad.rc:3: ", "control id 70000 out of range"},
    {"UnsupportedStatement", InDialog("LISTBOX 5, 0, 0, 1, 1"),
     "bad.rc:3: ", "unsupported control statement 'LISTBOX'"},
    {"UnterminatedComment", "1 DIALOG 0, 0, 1, 1\n/* no end\nBEGIN\nEND\n",
     "bad.rc:2: ", "unterminated comment"},
    {"NestedTooDeeply", InDialog("LTEXT \"a\", 1, 0, 0, 1, 1, " + std::string(5000, '(')),
     "bad.rc:3: ", "nested too deeply"},
    {"DuplicateDialog", "5 DIALOG 0,0,1,1\nBEGIN\nEND\n5 DIALOG 0,0,1,1\nBEGIN\nEND\n",
     "bad.rc:4: ", "dialog 5 is defined twice"},
    {"MissingComma", InDialog("LTEXT \"a\" 5, 0, 0, 1, 1"), "bad.rc:3: ", "expected ','"},
    {"OtherResource", "\n1 ICON \"a.ico\"\n", "bad.rc:2: ", "only DIALOG and DIALOGEX"},
    {"HelpIdOutsideEx", "1 DIALOG 0, 0, 1, 1, 5\nBEGIN\nEND\n",
     "bad.rc:1: ", "expected BEGIN, found ','"},
    {"NamedDialog", "IDD_X DIALOG 0, 0, 1, 1\nBEGIN\nEND\n",
     "bad.rc:1: ", "expected a dialog number"},
    {"NotUtf8", InDialog("LTEXT \"\xE9t\xE9\", 1, 0, 0, 1, 1"), "bad.rc:3: ", "not UTF-8"},
    {"MalformedNumber", InDialog("LTEXT \"a\", 12ab, 0, 0, 1, 1"),
     "bad.rc:3: ", "malformed number"},
    {"UnknownBareClass", InDialog("CONTROL \"\", 1, MYCLASS, 0, 0, 0, 1, 1"),
     "bad.rc:3: ", "unknown class name 'MYCLASS'"},
    {"FontWeight", "1 DIALOGEX 0,0,1,1\nFONT 8, \"A\", 5000\nBEGIN\nEND",
     "bad.rc:2: ", "font weight 5000 out of range"},
    {"TooManyControls",
     [] {
         std::string body;
         for (int i = 0; i < 257; ++i) body += "LTEXT \"a\", 1, 0, 0, 1, 1\n";
         return InDialog(body);
     }(),
     "bad.rc:259: ", "too many controls"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, MalformedTemplate, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Horizontal units are a quarter of the base width and vertical ones an eighth of the base height.
// In the second case -2 * 7 / 4 = -3.5 becomes -4 and -1 * 12 / 8 = -1.5 becomes -2; the right and
// bottom edges then add the separately rounded size of 2 by 2.
TEST(DialogUnits, ConvertLikeTheDialogManager) {
    struct Case {
        int x, y, cx, cy;
        DialogBaseUnits base;
        SkinRect want;
    };
    const Case cases[] = {
        // 22 * 7 / 4 = 38.5 and 50 * 7 / 4 = 87.5 round up; 159 * 16 / 8 is exact.
        {22, 159, 50, 10, {7, 16}, {39, 318, 39 + 88, 318 + 20}},
        // Halves round away from zero on the negative side too.
        {-2, -1, 1, 1, {7, 12}, {-4, -2, -4 + 2, -2 + 2}},
        // The size is converted on its own: 1.5 + 1.5 gives 4, not MulDiv(2) = 3.
        {1, 0, 1, 0, {6, 13}, {2, 0, 4, 0}},
        {0, 0, 0, 0, {0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DluToPixels(c.x, c.y, c.cx, c.cy, c.base), c.want)
            << c.x << "," << c.y << " " << c.cx << "x" << c.cy;
    }
    // A quotient beyond the int range is held at INT_MAX. A zero divisor gives -1, which is also a
    // possible quotient, so -1 alone does not prove a failure. In the last two checks -3.5 becomes
    // -4 whichever operand carries the sign.
    EXPECT_EQ(MulDivRound(INT_MAX, INT_MAX, 1), INT_MAX);
    EXPECT_EQ(MulDivRound(5, 3, 0), -1);
    EXPECT_EQ(MulDivRound(-7, 1, 2), -4);
    EXPECT_EQ(MulDivRound(7, 1, -2), -4);
}

}  // namespace
}  // namespace kestrone
