// The real machine's first start: the card's factory settings tree and the adapter of its
// monitor bus, on a stand-in computer.
#include "host/first_start.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/store/reg_text.h"
#include "common/store/sqlite_store.h"
#include "host/card_settings.h"
#include "host/host_devices.h"
#include "stand_ins.h"

namespace kestrone::test {
namespace {

// Relative to HKEY_LOCAL_MACHINE, so the store calls take it beside that root, while the messages
// and the .reg texts put the root's full name in front of it.
const std::string kTree = std::string("Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID;

// A Start owns its state, and with it the lock on the bus. While one lives with its busLock set,
// another start on the same computer is refused, so a test that starts twice resets the lock in
// between.
struct Start {
    bool ok = false;
    std::string error;
    HostCardState state;
};

// The store comes from the caller, so two starts can share one and the second sees what the first
// wrote. Success is returned, not asserted, which leaves each test to judge it.
Start StartOn(StandInComputer& computer, SqliteStore& store) {
    Start s;
    s.ok = PrepareHostCard(store, "the store", computer.Places(), &s.state, &s.error);
    return s;
}

// Gives the whole tree as text, so a single comparison covers each key and value below kTree, in
// one store over time or between two stores.
std::string ExportTree(IRegistryStore& store) {
    std::string text, error;
    EXPECT_TRUE(ExportRegText(store, HKEY_LOCAL_MACHINE, kTree, &text, &error)) << error;
    return text;
}

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value, which a function with a
// result does not allow.
std::unique_ptr<SqliteStore> NewStore(const std::string& file) {
    std::string error;
    auto store = SqliteStore::Open(file, SqliteStore::Mode::CreateIfMissing, &error);
    EXPECT_TRUE(store) << error;
    return store;
}

TEST(PciDump, TheMakersCardIsFoundAmongTheFunctions) {
    StandInComputer computer;
    const auto functions = ScanPciFunctions(computer.dir.file("pci.dump"));
    ASSERT_TRUE(functions);
    ASSERT_EQ(functions->size(), 3u);
    const auto card = FindMakersCard(*functions, 0xD7A0);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->address, "0000:01:00.0");
    EXPECT_EQ(card->device, 0x0322u);
    // The id is compared as text, so its form counts: upper case and padded to four digits. A
    // value of 0x2C5 would become "02C5".
    char id[8];
    std::snprintf(id, sizeof id, "%04X", card->subDevice);
    EXPECT_EQ(std::string(id), KESTRONE_SUBSYSTEM_ID);
    // The same dump gives a different card for a different maker, and an empty result where no
    // function matches, so the pick hangs on the number passed in.
    EXPECT_EQ(FindMakersCard(*functions, 0x1043)->address, "0000:02:00.0");
    EXPECT_FALSE(FindMakersCard(*functions, 0x1462));
}

TEST(FirstStart, WritesTheFactoryTreeOnceAndASecondStartChangesNothing) {
    StandInComputer computer;
    computer.AddAdapter(3, {});
    auto store = NewStore(computer.dir.file("registry.db"));

    Start first = StartOn(computer, *store);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_FALSE(first.state.said.empty());
    // Only the first line is compared, which leaves room for others after it, such as those about
    // the bus.
    EXPECT_EQ(first.state.said[0], "wrote the card's factory settings (HKEY_LOCAL_MACHINE\\" +
                                       kTree + ") into the store");

    // The simulated machine's factory file, as the build gives it, holds the same tree.
    auto factory = NewStore(computer.dir.file("factory.db"));
    RegTextError error;
    ASSERT_TRUE(ImportRegText(*factory, ReadFileText(KESTRONE_MONITOR_FACTORY_REG), &error))
        << error.message;
    EXPECT_EQ(ExportTree(*store), ExportTree(*factory));

    // The program ends; the user changes a limit; the next start leaves the tree, and the
    // bus, alone.
    first.state.busLock.reset();
    // The changed value makes a rewrite visible: were the factory tree written again, the export
    // below would no longer match.
    const uint32_t limit = 80;
    ASSERT_TRUE(store->SetValue(HKEY_LOCAL_MACHINE, kTree + "\\save\\Temp1", "HiLimit", REG_DWORD,
                                reinterpret_cast<const uint8_t*>(&limit), 4));
    // These three are taken after the change and before the second start: the tree, the remembered
    // adapter and the number of opens so far.
    const std::string tree = ExportTree(*store);
    const std::string remembered = ReadFileText(computer.userConfig);
    const size_t opened = computer.io.opened.size();
    const Start second = StartOn(computer, *store);
    ASSERT_TRUE(second.ok) << second.error;
    // The message reads said[0], which is there whenever it is needed: gtest evaluates the
    // streamed part only if the check fails, and then said is not empty.
    EXPECT_TRUE(second.state.said.empty()) << second.state.said[0];
    EXPECT_EQ(ExportTree(*store), tree);
    EXPECT_EQ(ReadFileText(computer.userConfig), remembered);
    // Only the remembered adapter, and only for the chip to name itself again.
    EXPECT_EQ(computer.io.opened.size(), opened + 1) << "asked the adapters again";
    EXPECT_EQ(computer.io.opened.back(), computer.Device(3));
    EXPECT_EQ(computer.io.ChipWrites(), 0);
    EXPECT_EQ(second.state.busDevice, computer.Device(3));
}

TEST(FirstStart, ATreeThatIsThereIsNeverTouched) {
    // From a tree with a saved value, over one with defaults alone, down to a key without values:
    // the key's mere presence must keep the factory settings out.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"the user's own",
         "[HKEY_LOCAL_MACHINE\\" + kTree + "\\save]\n\"ChipID\"=dword:0000005c\n"},
        {"defaults only", "[HKEY_LOCAL_MACHINE\\" + kTree + "\\Default]\n\"FanDiv\"=dword:1\n"},
        {"an empty key", "[HKEY_LOCAL_MACHINE\\" + kTree + "]\n"},
    };
    for (const auto& c : cases) {
        StandInComputer computer;
        computer.AddAdapter(3, {});
        auto store = NewStore(computer.dir.file("registry.db"));
        RegTextError error;
        ASSERT_TRUE(ImportRegText(*store, "REGEDIT4\n" + c.text, &error)) << c.name;
        const std::string before = ExportTree(*store);
        const Start s = StartOn(computer, *store);
        EXPECT_TRUE(s.ok) << c.name;
        EXPECT_EQ(ExportTree(*store), before) << c.name;
        // The start may still speak of the bus, so the lines are searched for "wrote" instead of
        // being expected to be absent.
        for (const std::string& line : s.state.said)
            EXPECT_EQ(line.find("wrote"), std::string::npos) << c.name << ": " << line;
    }
}

TEST(FirstStart, AComputerWithoutTheMakersCardIsLeftToTheCardDetection) {
    StandInComputer computer;
    WriteFileText(computer.dir.file("pci.dump"),
                  "00:00.0 Host bridge\n00: 86 80 70 25 06 01 90 20 02 00 00 06 00 00 00 00\n");
    auto store = NewStore(computer.dir.file("registry.db"));
    const Start s = StartOn(computer, *store);
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(s.state.card.empty());
    EXPECT_TRUE(s.state.said.empty());
    // Asks for a key above kTree, so even a partly created path would fail the test.
    EXPECT_FALSE(store->KeyExists(HKEY_LOCAL_MACHINE, "Software\\Dravo"));
    EXPECT_TRUE(computer.io.opened.empty());
}

TEST(FirstStart, TheFactoryTextTakesTheCardsId) {
    const std::string text = FactorySettingsFor("2C58");
    // The search runs over the whole text, so one placeholder left anywhere fails it. The two keys
    // below lie in different branches, showing that more than the first occurrence is replaced.
    EXPECT_EQ(text.find("@SUBSYSTEM_ID@"), std::string::npos);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Ostrevan\\2C58\\save]"),
              std::string::npos);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Dravo\\Ostrevan\\2C58\\Default\\Volt3]"),
              std::string::npos);
}

}  // namespace
}  // namespace kestrone::test
