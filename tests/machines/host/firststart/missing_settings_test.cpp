// Where the card's settings tree stays missing, the start names the key and fails, on the
// simulated machine as on the real one.
#include <gtest/gtest.h>

#include "document/kestrone_doc.h"
#include "support/program_machine.h"

namespace kestrone::test {
namespace {

TEST(MissingSettings, TheStartNamesTheKeyAndFails) {
    ProgramMachine m;
    ASSERT_TRUE(m.machine->store->DeleteKey(HKEY_LOCAL_MACHINE, m.SettingsKey()));
    StartupOptions options;
    options.nameMissingSettings = true;
    CKestroneDoc doc(m.ports(), options);
    EXPECT_FALSE(doc.IsStarted());
    ASSERT_EQ(m.messages.shown.size(), 1u);
    EXPECT_EQ(m.messages.shown[0].text, "The card's settings key HKEY_LOCAL_MACHINE\\" +
                                            m.SettingsKey() +
                                            " is missing: there is nothing to monitor.");
    EXPECT_EQ(m.process.exits, std::vector<int>{kMissingSettingsStatus});
    EXPECT_NE(kMissingSettingsStatus, 0);
}

}  // namespace
}  // namespace kestrone::test
