// Changes the store does not take, on the whole simulated machine: a full disk and a store
// another program keeps locked. They stay in effect, are said until saved, are saved again
// from the update, and the exit says what is lost.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>

#include "config/registry_key.h"
#include "document/kestrone_doc.h"
#include "document/periodic_update.h"
#include "support/full_disk.h"
#include "support/program_machine.h"

namespace kestrone {
namespace {

struct Trouble {
    const char* name;
    const char* cause;  // in what is said
    std::function<void(sqlite3*)> begin, end;
};

const Trouble kTroubles[] = {
    {"full disk", "database or disk is full", [](sqlite3*) { test::FullDisk::Set(true); },
     [](sqlite3*) { test::FullDisk::Set(false); }},
    {"locked", "locked", [](sqlite3* other) { sqlite3_exec(other, "BEGIN IMMEDIATE", 0, 0, 0); },
     [](sqlite3* other) { sqlite3_exec(other, "COMMIT", 0, 0, 0); }},
};

uint32_t StoredHiLimit(test::ProgramMachine& m) {
    CRegistryKey key(m.machine->store.get());
    key.SetRoot(HKEY_LOCAL_MACHINE);
    uint32_t v = 0;
    key.ReadDword(m.SettingsKey() + "\\Temp1", "HiLimit", v);
    return v;
}

TEST(UnsavedChanges, AreSaidAndSavedWhenTheStoreTakesThem) {
    test::FullDisk::Install();
    for (const Trouble& t : kTroubles) {
        test::ProgramMachine m;
        CKestroneDoc doc(m.ports());
        ASSERT_TRUE(doc.IsStarted()) << t.name;
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((m.machine->folder + "/registry.db").c_str(), &other), SQLITE_OK);
        CHardwareMonitor& mon = doc.m_Monitor;
        CPeriodicUpdate update(doc);

        t.begin(other);
        mon.SetTempLimits(&mon.Temp[0], 77, mon.Temp[0].LoLimit, true, false, false);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(doc.SaveSettings()) << t.name;
        // The wait for the store holds up the update no longer than a tick may slip.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1200));
        const std::string said = update.Tick().saveProblem;
        EXPECT_NE(said.find("the sensor settings"), std::string::npos) << said;
        EXPECT_NE(said.find(t.cause), std::string::npos) << said;
        EXPECT_EQ(mon.Temp[0].HiLimit, 77.0) << t.name;  // in effect all the same

        t.end(other);
        m.clock.Advance(CPendingSaves::kRetryEveryMs);
        EXPECT_EQ(update.Tick().saveProblem, "") << t.name;
        EXPECT_EQ(StoredHiLimit(m), 77u) << t.name;

        // At the exit a change that cannot be saved is named, not dropped in silence.
        t.begin(other);
        mon.SetTempLimits(&mon.Temp[0], 66, mon.Temp[0].LoLimit, true, false, false);
        EXPECT_FALSE(doc.SaveSettings());
        const std::string lost = doc.Finalize();
        EXPECT_NE(lost.find("at exit, the sensor settings could not be saved"), std::string::npos)
            << lost;
        EXPECT_NE(lost.find(t.cause), std::string::npos) << lost;
        t.end(other);
        EXPECT_EQ(StoredHiLimit(m), 77u) << t.name;
        sqlite3_close(other);
    }
}

// A store that cannot be written at the start: the card is watched with the stored settings
// and the window says that changes are not saved; the first change that can be saved is.
TEST(UnsavedChanges, AFullDiskAtTheStartLeavesTheStoredSettingsReadOnly) {
    test::FullDisk::Install();
    test::ScopedFullDisk full;
    test::ProgramMachine m;
    ASSERT_NE(m.machine->store->ReadOnlyReason(), "");
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    const std::string said = update.Tick().saveProblem;
    EXPECT_NE(said.find("read-only"), std::string::npos) << said;
    EXPECT_NE(said.find("is full"), std::string::npos) << said;

    CHardwareMonitor& mon = doc.m_Monitor;
    mon.SetTempLimits(&mon.Temp[0], 71, mon.Temp[0].LoLimit, true, false, false);
    EXPECT_FALSE(doc.SaveSettings());
    EXPECT_NE(update.Tick().saveProblem.find("Not saved: the sensor settings"), std::string::npos);
    test::FullDisk::Set(false);
    m.clock.Advance(CPendingSaves::kRetryEveryMs);
    EXPECT_EQ(update.Tick().saveProblem, "");
    EXPECT_EQ(StoredHiLimit(m), 71u);
}

}  // namespace
}  // namespace kestrone
