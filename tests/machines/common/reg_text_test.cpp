/*
 * Checks registry text in both directions against the system store. Good text goes in through the
 * test machine's Import, and the store is then asked for the resulting type and bytes. Faulty text
 * goes straight to ParseRegText, where the reported line and the list of operations can be looked
 * at. That list has to stay empty after a failure, since a partly filled one would let half a file
 * be applied. Export is judged by a round trip: what one store writes, a second store must read
 * and write again unchanged.
 */
#include "common/store/reg_text.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kestrone {
namespace {

std::string Load(const std::string& name) {
    return test::ReadFileText(test::TestDataPath("reg/" + name));
}

// A missing value comes back as type 0xFFFF with no data, which matches none of the expected
// values here. The comparison then fails with a readable message, and a missing value cannot pass
// for one stored with zero bytes.
RegValue ValueOf(IRegistryStore& s, HKEY root, const char* path, const char* name) {
    auto v = s.GetValue(root, path, name);
    return v ? *v : RegValue{0xFFFF, {}};
}

// Builds the bytes a string value is stored as: Sz("v") is 'v' followed by one zero byte. Pass
// false for data that was stored without its terminator, which must come back without one.
RegValue Sz(const std::string& text, bool terminator = true) {
    RegValue v{REG_SZ, {text.begin(), text.end()}};
    if (terminator) v.data.push_back(0);
    return v;
}

TEST(RegText, ImportsEveryKindOfValue) {
    test::TestMachine m;
    m.Import(Load("settings.reg"));
    IRegistryStore& s = *m.store;
    const char* save = "Software\\Dravo\\Ostrevan\\C0DE\\save";
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, save, ""), Sz("default value"));
    // A DWORD is kept as four little-endian bytes, so 0x2d has its low byte first.
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, save, "chipid"),
              (RegValue{REG_DWORD, {0x2d, 0, 0, 0}}));
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, save, "EMail"), Sz("ops@example.com;\"night\" desk"));
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, save, "Path"), Sz("C:\\Program Files\\Kestrone\\"));
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, save, "Blob"),
              (RegValue{REG_BINARY, {1, 2, 0xff, 0, 0x7f}}));
    // An empty binary value is still a value. ValueOf would give type 0xFFFF if the import had
    // dropped it.
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, save, "Empty"), (RegValue{REG_BINARY, {}}));
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, save, "NoTerminator"), Sz("abc", false));
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, save, "Multi").type, REG_MULTI_SZ);
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, save, "Long").data.size(), 36u);
    EXPECT_TRUE(s.KeyExists(HKEY_LOCAL_MACHINE, "Software\\Dravo\\Ostrevan\\C0DE\\Empty Key"));
    EXPECT_EQ(ValueOf(s, HKEY_CURRENT_USER, "Software\\Kestrone", "Small"),
              (RegValue{REG_DWORD, {1, 0, 0, 0}}));
    EXPECT_TRUE(s.KeyExists(HKEY_DYN_DATA, "Config Manager\\Enum\\C29A3F40"));

    m.Import(Load("regedit4.reg"));
    EXPECT_EQ(ValueOf(s, HKEY_LOCAL_MACHINE, "Software\\Old", "Name"), Sz("value"));
}

TEST(RegText, DeletionsAndUtf16Files) {
    test::TestMachine m;
    m.Import(Load("settings.reg"));
    // Each kind of deletion is given once for something absent as well: the value NeverThere and
    // the key Nowhere. The absent value comes before the deletion of Temp1, so the checks below
    // also show that it did not stop the rest.
    m.Import(
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Ostrevan\\C0DE\\save]\n"
        "\"Blob\"=-\n"
        "\"NeverThere\"=-\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Dravo\\Ostrevan\\C0DE\\save\\Temp1]\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Nowhere]\n");
    EXPECT_FALSE(
        m.store->GetValue(HKEY_LOCAL_MACHINE, "Software\\Dravo\\Ostrevan\\C0DE\\save", "Blob"));
    EXPECT_FALSE(
        m.store->KeyExists(HKEY_LOCAL_MACHINE, "Software\\Dravo\\Ostrevan\\C0DE\\save\\Temp1"));

    // FF FE is the byte order mark of little-endian UTF-16. For ASCII text each character is its
    // own byte followed by a zero byte, so 'U' becomes 55 00.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string(
             "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\U]\r\n\"N\"=\"v\"\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    m.Import(utf16);
    EXPECT_EQ(ValueOf(*m.store, HKEY_CURRENT_USER, "U", "N"), Sz("v"));
}

// A text that does not decode exactly is refused with its line, never imported half-read.
TEST(RegText, TextThatDoesNotDecodeIsRefusedWithItsLine) {
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\U]\r\n\"N\"=dword:00000010";
    std::string loneHigh = utf16(text);
    // Four bytes from the end is just before the last two digits, "10". The unit put there is
    // D800, low byte first, and the '1' after it is no low surrogate, so the pair is never
    // completed. The length 2 is given because the literal starts with a zero byte.
    loneHigh.insert(loneHigh.size() - 4, "\x00\xD8", 2);
    struct Case {
        const char* name;
        std::string raw;
        int line;
    };
    // Cutting one byte spoils only the last digit. Were the half unit simply dropped,
    // dword:00000010 would read as dword:0000001, turning 16 into 1 without any complaint. The NUL
    // case gives its length, 41, because the text would otherwise end inside the name. In the last
    // case C3 opens a two-byte UTF-8 sequence, but ']' cannot continue it.
    const Case cases[] = {
        {"UTF-16 one byte short", utf16(text).substr(0, utf16(text).size() - 1), 3},
        {"a lone surrogate", loneHigh, 3},
        {"a NUL in a name", std::string("REGEDIT4\n[HKEY_CURRENT_USER\\U]\n\"N\0x\"=\"v\"\n", 41),
         3},
        {"bytes that are not UTF-8", "\xEF\xBB\xBFREGEDIT4\n[HKEY_CURRENT_USER\\U\xC3]\n", 2},
    };
    for (const Case& c : cases) {
        std::vector<RegOp> ops;
        RegTextError error;
        EXPECT_FALSE(ParseRegText(c.raw, &ops, &error)) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name << ": " << error.message;
        EXPECT_TRUE(ops.empty()) << c.name;
    }
}

TEST(RegText, ExportThenImportGivesTheSameStore) {
    test::TestMachine a;
    a.Import(Load("settings.reg"));
    // Values that a quoted string cannot carry, and awkward names.
    a.store->SetValue(HKEY_LOCAL_MACHINE, "Software\\Odd", "line break", REG_SZ,
                      reinterpret_cast<const uint8_t*>("a\nb"), 4);
    // The size 4 counts the literal's own terminator: x, 0, y, 0. A reader that stopped at the
    // first zero would lose the y. The name holds a quote and a backslash, which both need
    // escaping.
    a.store->SetValue(HKEY_LOCAL_MACHINE, "Software\\Odd", "q\"\\", REG_SZ,
                      reinterpret_cast<const uint8_t*>("x\0y"), 4);
    // Two bytes under a type that normally has four. The export must keep the length as well as
    // the type, so padding it to a full dword would be a loss.
    a.store->SetValue(HKEY_LOCAL_MACHINE, "Software\\Odd", "short dword", REG_DWORD,
                      reinterpret_cast<const uint8_t*>("\1\2"), 2);
    std::string text, again, error;
    ASSERT_TRUE(ExportRegText(*a.store, &text, &error)) << error;

    // The second store starts without these values, so whatever its export shows came through the
    // text. Comparing the two exports covers keys, names, types and data in one step.
    test::TestMachine b;
    b.Import(text);
    ASSERT_TRUE(ExportRegText(*b.store, &again, &error)) << error;
    EXPECT_EQ(again, text);

    // Exporting one key gives it and everything below, in its stored spelling.
    std::string part;
    ASSERT_TRUE(ExportRegText(*a.store, HKEY_LOCAL_MACHINE, "SOFTWARE\\DRAVO\\ostrevan\\c0de\\SAVE",
                              &part, &error));
    EXPECT_NE(part.find("[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Ostrevan\\C0DE\\save\\Temp1]"),
              std::string::npos);
    // "Empty Key" lies beside save under C0DE, not below it, so it must stay out of the partial
    // export.
    EXPECT_EQ(part.find("Empty Key"), std::string::npos);
    EXPECT_FALSE(ExportRegText(*a.store, HKEY_LOCAL_MACHINE, "Software\\Missing", &part, &error));

    // A name the text format cannot carry is refused rather than written broken.
    a.store->SetValue(HKEY_LOCAL_MACHINE, "Software\\Odd", "line\nbreak", REG_DWORD,
                      reinterpret_cast<const uint8_t*>("\1\0\0\0"), 4);
    EXPECT_FALSE(ExportRegText(*a.store, &text, &error));
    EXPECT_NE(error.find("line break"), std::string::npos) << error;
}

// The text is a C string and ends at its first zero byte, so input with a NUL inside cannot be a
// case here. The fault is only a part of the expected message, which leaves the rest of the
// wording free.
struct Malformed {
    const char* text;
    int line;
    const char* fault;
};

TEST(RegText, AMalformedFileImportsNothingAndNamesTheLine) {
    const Malformed cases[] = {
        {"", 1, "header"},
        {"REGEDIT5\n[HKEY_CURRENT_USER\\A]\n", 1, "must start with"},
        {"REGEDIT4\n\"v\"=dword:1\n", 2, "outside a key"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A\n", 2, "end with ]"},
        {"REGEDIT4\n[HKEY_NOWHERE\\A]\n", 2, "unknown root"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A\\\\B]\n", 2, "empty part"},
        {"REGEDIT4\n[-HKEY_CURRENT_USER]\n", 2, "root key"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:123456789\n", 3, "dword"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:xyz\n", 3, "dword"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:1,,2\n", 3, "hex data"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:123\n", 3, "hex data"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex(zz):00\n", 3, "hex(type)"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"open\n", 3, "not closed"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"a\\n\"\n", 3, "unknown escape"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"a\" junk\n", 3, "after the quoted"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\" dword:1\n", 3, "expected ="},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\nv=dword:1\n", 3, "expected [key]"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=word:1\n", 3, "value data"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"ok\"=dword:1\n\n\"v\"=hex:01,\\\n  0g\n", 5,
         "hex data"},
        // An export could not write them back.
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A\rB]\n", 2, "line break"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\rb\"=dword:1\n", 3, "line break"},
    };
    for (const auto& c : cases) {
        test::TestMachine m;
        std::vector<RegOp> ops;
        RegTextError err;
        EXPECT_FALSE(ParseRegText(c.text, &ops, &err)) << c.text;
        EXPECT_EQ(err.line, c.line) << c.text;
        EXPECT_NE(err.message.find(c.fault), std::string::npos) << c.text << " -> " << err.message;
        EXPECT_TRUE(ops.empty());
    }
}

}  // namespace
}  // namespace kestrone
