/*
 * Drives CRegistryKey against the store of a TestMachine, from creating keys on write to reading,
 * deleting and enumerating. The fixture ties one key to HKEY_LOCAL_MACHINE, and GoogleTest builds
 * a new fixture for each test, so values written in one do not show in another. Results are mostly
 * read back through the key itself; where the stored bytes or the absence of a side effect matter,
 * the tests ask machine.store directly.
 */
#include "config/registry_key.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_machine.h"

namespace kestrone {
namespace {

const std::string kKey = "Software\\Dravo\\Ostrevan\\C0DE\\save";

class RegistryKeyTest : public ::testing::Test {
protected:
    // A key without a root refuses every operation, as the RegistryKeyUnbound test shows, so the
    // root is set before any test body runs.
    RegistryKeyTest() { key.SetRoot(HKEY_LOCAL_MACHINE); }
    // Must stay declared above key: members are initialised in declaration order, and key's
    // initialiser already calls machine.store.get().
    test::TestMachine machine;
    CRegistryKey key{machine.store.get()};
};

TEST(RegistryKeyUnbound, EveryOperationFailsWithoutTouchingTheStore) {
    test::TestMachine machine;
    // The value really exists, so the failing reads below can only come from the missing root and
    // not from a missing value.
    machine.store->SetValue(HKEY_LOCAL_MACHINE, "A", "V", REG_DWORD,
                            reinterpret_cast<const uint8_t*>("\1\0\0\0"), 4);
    CRegistryKey key(machine.store.get());
    uint32_t dw = 7;
    char buf[8] = "keep";
    EXPECT_FALSE(key.KeyExists("A"));
    EXPECT_FALSE(key.ReadDword("A", "V", dw));
    EXPECT_EQ(dw, 7u);
    EXPECT_FALSE(key.ReadBinary("A", "V", buf, sizeof buf));
    EXPECT_FALSE(key.ReadString("A", "V", buf, sizeof buf));
    EXPECT_STREQ(buf, "keep");  // not even cleared
    EXPECT_EQ(key.ReadString("A", "V"), "");
    EXPECT_FALSE(key.WriteDword("B", "V", 1));
    EXPECT_FALSE(key.WriteBinary("B", "V", buf, 2));
    EXPECT_FALSE(key.WriteString("B", "V", std::string("x")));
    EXPECT_FALSE(key.WriteString("B", "V", buf, 2));
    EXPECT_FALSE(key.WriteNumberString("B", "V", 3));
    EXPECT_FALSE(key.DeleteValue("A", "V"));
    EXPECT_FALSE(key.EnumSubKey("", 0, buf, sizeof buf));
    // Asked of the store itself, because the unbound key would answer false even if one of the
    // writes had created B.
    EXPECT_FALSE(machine.store->KeyExists(HKEY_LOCAL_MACHINE, "B"));
    EXPECT_TRUE(machine.store->GetValue(HKEY_LOCAL_MACHINE, "A", "V").has_value());
}

TEST_F(RegistryKeyTest, WriteCreatesMissingKeysAlongThePath) {
    EXPECT_FALSE(key.KeyExists(kKey));
    ASSERT_TRUE(key.WriteDword(kKey + "\\Temp1", "HiLimit", 90));
    EXPECT_TRUE(key.KeyExists("Software\\Dravo"));
    // Key names match whatever their case, and so do value names: "HiLimit" is read back as
    // "hilimit" below.
    EXPECT_TRUE(key.KeyExists("SOFTWARE\\dravo\\OSTREVAN\\c0de\\Save\\temp1"));
    uint32_t v = 0;
    ASSERT_TRUE(key.ReadDword(kKey + "\\TEMP1", "hilimit", v));
    EXPECT_EQ(v, 90u);
}

TEST_F(RegistryKeyTest, StringWithoutTerminatorReadsBackWhole) {
    ASSERT_TRUE(key.WriteString(kKey, "EMail", std::string("abc")));
    auto raw = machine.store->GetValue(HKEY_LOCAL_MACHINE, kKey, "EMail");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, REG_SZ);
    EXPECT_EQ(raw->data.size(), 3u);  // no terminating zero stored

    char buf[16];
    // With the buffer full of 'x', the zero that ends "abc" must come from ReadString, since the
    // stored data has none.
    std::memset(buf, 'x', sizeof buf);
    ASSERT_TRUE(key.ReadString(kKey, "EMail", buf, sizeof buf));
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(key.ReadString(kKey, "EMail"), "abc");
}

TEST_F(RegistryKeyTest, ReadsThatFail) {
    char buf[4];
    std::memset(buf, 'x', sizeof buf);
    // A missing value clears the text buffer and reports false.
    EXPECT_FALSE(key.ReadString(kKey, "Missing", buf, sizeof buf));
    // All four bytes are compared, so clearing only the first one would not pass.
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    EXPECT_EQ(key.ReadString(kKey, "Missing"), "");

    // A value larger than the buffer does not fit; the read fails.
    key.WriteString(kKey, "Long", std::string("longer than four"));
    // The text has 16 characters for a 4-byte buffer.
    EXPECT_FALSE(key.ReadString(kKey, "Long", buf, sizeof buf));
    uint8_t two[2] = {1, 2};
    EXPECT_FALSE(key.ReadBinary(kKey, "Long", two, sizeof two));

    // A text longer than the 1024-byte buffer cannot be read as text.
    key.WriteString(kKey, "Huge", std::string(1025, 'a'));
    EXPECT_EQ(key.ReadString(kKey, "Huge"), "");
    key.WriteString(kKey, "Fits", std::string(1024, 'a'));
    // Exactly 1024 bytes still come back whole, so no byte of the limit is set aside for a
    // terminator.
    EXPECT_EQ(key.ReadString(kKey, "Fits").size(), 1024u);
}

TEST_F(RegistryKeyTest, TypeIsNotCompared) {
    // A two-byte binary read as a DWORD fills only the low bytes, as the registry does.
    uint8_t two[2] = {0x34, 0x12};
    key.WriteBinary(kKey, "Short", two, 2);
    // The upper half is preset to show that it survives: the bytes 34 12 land in the low half,
    // little-endian, giving 0xAABB1234.
    uint32_t v = 0xAABB0000;
    ASSERT_TRUE(key.ReadDword(kKey, "Short", v));
    EXPECT_EQ(v, 0xAABB1234u);
    key.WriteNumberString(kKey, "Number", -42);
    EXPECT_EQ(key.ReadString(kKey, "Number"), "-42");
}

TEST_F(RegistryKeyTest, DeleteValue) {
    key.WriteDword(kKey, "Time", 5);
    EXPECT_TRUE(key.DeleteValue(kKey, "TIME"));
    // The first delete removed the value, so a second one reports false, as does a delete under a
    // key that does not exist.
    EXPECT_FALSE(key.DeleteValue(kKey, "Time"));
    EXPECT_FALSE(key.DeleteValue(kKey + "\\Nowhere", "Time"));
}

TEST_F(RegistryKeyTest, EnumSubKeyInRegistryOrderUntilFalse) {
    // Created out of order and in mixed case, so neither creation order nor a case-sensitive sort
    // would give the expected list. Each WriteDword creates its subkey on the way.
    for (const char* name : {"Volt1", "FAN2", "fan1", "Temp1", "_x"}) key.WriteDword(kKey + "\\" + name, "v", 1);
    std::vector<std::string> names;
    char buf[64];
    for (uint32_t i = 0; key.EnumSubKey(kKey, i, buf, sizeof buf); ++i) names.push_back(buf);
    // Upper-case order: "_" (0x5F) sorts after the letters.
    EXPECT_EQ(names, (std::vector<std::string>{"fan1", "FAN2", "Temp1", "Volt1", "_x"}));
    char small[4], exact[5];  // "fan1" and its zero need five bytes
    // A name that does not fit fails the call, which the loop above could not tell from the end of
    // the list; a caller's buffer must hold the longest name and its zero.
    EXPECT_FALSE(key.EnumSubKey(kKey, 0, small, sizeof small));
    EXPECT_TRUE(key.EnumSubKey(kKey, 0, exact, sizeof exact));
    // Five subkeys take the indexes 0 to 4, so 5 is the first past the end.
    EXPECT_FALSE(key.EnumSubKey(kKey, 5, buf, sizeof buf));
}

TEST_F(RegistryKeyTest, RootsAreSeparate) {
    CRegistryKey user(machine.store.get());
    user.SetRoot(HKEY_CURRENT_USER);
    user.WriteDword("Software\\X", "V", 1);
    // Both keys share one store, so only the root keeps the same path apart.
    EXPECT_FALSE(key.KeyExists("Software\\X"));
    EXPECT_TRUE(user.KeyExists("Software\\X"));
    CRegistryKey dyn(machine.store.get());
    dyn.SetRoot(HKEY_DYN_DATA);
    EXPECT_TRUE(dyn.WriteDword("Config Manager\\Enum\\C1", "Status", 2));
}

}  // namespace
}  // namespace kestrone
