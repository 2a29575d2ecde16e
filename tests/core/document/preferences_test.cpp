// The program-wide options on their own: what is stored, the mail logon and the session start.
#include "document/preferences.h"

#include <gtest/gtest.h>

#include <optional>

#include "config/registry_key.h"
#include "document/pending_saves.h"
#include "sim/sim_autostart.h"
#include "support/forwarding_store.h"
#include "support/full_disk.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

// The path has no root in it: the imports put HKEY_LOCAL_MACHINE in front, and the reads set the
// root on the key object.
constexpr const char* kSettings = "Software\\Dravo\\Ostrevan\\C0DE\\save";

TEST(Preferences, LoadReadsTheStoredOptions) {
    struct Case {
        const char* values;
        bool startup, mail;
        const char* address;
    };
    // The value 7 shows that a switch does not have to be exactly 1 to read as on.
    const Case cases[] = {
        {"", false, false, ""},  // missing values read as off and empty
        {"\"Startup\"=dword:1\n\"EMailEnable\"=dword:7\n\"EMail\"=\"a@x.com\"\n", true, true,
         "a@x.com"},
    };
    for (const Case& c : cases) {
        test::TestMachine m;
        m.Import(std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\") + kSettings + "]\n" + c.values);
        uint32_t enabled = 0;
        std::string address;
        std::unique_ptr<CMapiMail> sender;
        // The braced variables are the mail state in use. Apply changes them through this object,
        // as the next test shows, so they are declared before it and have to outlive it.
        CPreferences options(m.ports(), kSettings, {enabled, address, sender});
        options.Load();
        EXPECT_EQ(options.startup, c.startup) << c.values;
        EXPECT_EQ(options.mail, c.mail) << c.values;
        EXPECT_EQ(options.address, c.address) << c.values;
    }
}

// Each case starts from the same old settings, sets the three options as the page would, and calls
// Apply once. The return value, the messages, the mail state, the store and the session start must
// then all tell the same story: either everything was taken over or the old state stands.
TEST(Preferences, ApplyStoresOnlyWhatMailAllows) {
    struct Case {
        const char* name;
        bool startup, mail;
        const char* address;
        bool unavailable;            // no mail transport
        int logon;                   // the transport's answer
        const char* autostartFault;  // the session start fails with this
        const char* message;         // "" when nothing is said
        bool stored, senderAfter;
    };
    // A refused logon still leaves a sender object behind, while an empty address or a missing
    // transport leaves none; in these three cases nothing is stored.
    const Case cases[] = {
        {"start, no mail", true, false, "x@y.com", false, 0, "", "", true, false},
        {"no start, mail", false, true, "a@x.com;b@y.com", false, 0, "", "", true, true},
        {"empty address", true, true, "", false, 0, "", "Warring!|E-Mail address can not empty!",
         false, false},
        {"logon refused", true, true, "a@x.com", false, 1, "", "kestrone|Initial Email false!",
         false, true},
        {"no transport", true, true, "a@x.com", true, 0, "", "kestrone|Can not load MAPI32.DLL",
         false, false},
        // The options stay stored; only the session start is said to have failed.
        {"session start fails", true, false, "", false, 0, "Cannot write it",
         "kestrone|Cannot write it", true, false},
    };
    for (const Case& c : cases) {
        test::TestMachine m;
        // The old address differs from those in the cases, so a value that was kept can be told
        // from one that was stored.
        m.Import(std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\") + kSettings +
                 "]\n\"Startup\"=dword:0\n\"EMailEnable\"=dword:0\n\"EMail\"=\"old@x.com\"\n");
        m.mail.unavailable = c.unavailable;
        m.mail.logonResult = c.logon;
        // A marker that tells three outcomes apart: still "earlier" when untouched, the program's
        // command line when set, and no value when removed.
        m.autostart.commandLine = "earlier";
        m.autostart.failure = c.autostartFault;
        uint32_t enabled = 0;
        std::string address = "old@x.com";
        std::unique_ptr<CMapiMail> sender;
        CPreferences options(m.ports(), kSettings, {enabled, address, sender});
        options.startup = c.startup;
        options.mail = c.mail;
        options.address = c.address;
        int abandoned = 0;

        // The callback has to run exactly once when Apply gives up and not at all when the options
        // are stored.
        EXPECT_EQ(options.Apply([&] { ++abandoned; }), c.stored) << c.name;
        EXPECT_EQ(abandoned, c.stored ? 0 : 1) << c.name;
        std::string said;
        // The messages are joined into one string, so a second, unexpected message would fail the
        // comparison as well.
        for (const auto& shown : m.messages.shown) said += shown.caption + "|" + shown.text;
        EXPECT_EQ(said, c.message) << c.name;
        EXPECT_EQ(sender != nullptr, c.senderAfter) << c.name;

        CRegistryKey key(m.store.get());
        key.SetRoot(HKEY_LOCAL_MACHINE);
        // Neither switch is ever stored as 9, so a read that leaves the variable alone cannot pass
        // for a stored 0 or 1.
        uint32_t startupValue = 9, mailValue = 9;
        key.ReadDword(kSettings, "Startup", startupValue);
        key.ReadDword(kSettings, "EMailEnable", mailValue);
        const bool s = c.stored;
        EXPECT_EQ(startupValue, s && c.startup ? 1u : 0u) << c.name;
        EXPECT_EQ(mailValue, s && c.mail ? 1u : 0u) << c.name;
        EXPECT_EQ(key.ReadString(kSettings, "EMail"), s ? c.address : "old@x.com") << c.name;
        EXPECT_EQ(enabled, s && c.mail ? 1u : 0u) << c.name;
        EXPECT_EQ(address, s ? c.address : "old@x.com") << c.name;
        // The session start follows the box once the options are stored.
        const std::optional<std::string> started =
            !s || *c.autostartFault ? std::optional<std::string>("earlier")
            : c.startup             ? std::optional<std::string>(m.dir.path() + "/kestrone.exe -M")
                                    : std::nullopt;
        // For "no start, mail" the options are stored with the start off, so the earlier command
        // line must be gone. When nothing was stored or the session start failed, it must still be
        // there.
        EXPECT_EQ(m.autostart.commandLine, started) << c.name;
    }
}

// Counts the changes that reach the store on their own: transactions, and writes outside one.
class CountingStore final : public test::ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    // Inside a transaction a write adds nothing, because the transaction was counted when it
    // began: three loose writes make 3, the same three in one transaction make 1.
    bool SetValue(HKEY r, std::string_view p, std::string_view n, uint32_t t, const uint8_t* d,
                  size_t s) override {
        if (depth_ == 0) ++changes;
        return inner_->SetValue(r, p, n, t, d, s);
    }
    bool DeleteValue(HKEY r, std::string_view p, std::string_view n) override {
        if (depth_ == 0) ++changes;
        return inner_->DeleteValue(r, p, n);
    }
    // A nested transaction is not counted again, since only one begun at depth 0 is a change of
    // its own.
    bool Transaction(const std::function<bool(IRegistryStore&)>& body) override {
        if (depth_ == 0) ++changes;
        ++depth_;
        // The body gets this wrapper instead of the inner store, so its writes come back through
        // the methods above and meet the raised depth.
        const bool ok = inner_->Transaction([&](IRegistryStore&) { return body(*this); });
        --depth_;
        return ok;
    }
    int changes = 0;

private:
    // How many transactions are open at the moment; 0 means that a write reaches the store on its
    // own.
    int depth_ = 0;
};

// The options and the simulated Windows' "Run" value go in together: a crash between them
// left the session start out of step with the box.
TEST(Preferences, OneOkIsOneChangeOfTheStore) {
    // Switching the start on and switching it off must each fit into a single change.
    for (const bool startup : {true, false}) {
        test::TestMachine m;
        CountingStore store(m.store.get());
        SimAutostart autostart(&store);
        Ports ports = m.ports();
        // The options and the session start have to share this one store; with separate stores the
        // "Run" value could neither join the transaction nor be counted.
        ports.store = &store;
        ports.autostart = &autostart;
        uint32_t enabled = 0;
        std::string address;
        std::unique_ptr<CMapiMail> sender;
        CPreferences options(ports, kSettings, {enabled, address, sender});
        options.startup = startup;
        options.address = "a@x.com";
        ASSERT_TRUE(options.Apply({}));
        EXPECT_TRUE(options.Saved());
        EXPECT_EQ(store.changes, 1) << startup;
        EXPECT_EQ(autostart.Read(), startup);
        // A second object loads from the store, so the values checked are not merely those still
        // held by the first.
        CPreferences read(ports, kSettings, {enabled, address, sender});
        read.Load();
        EXPECT_EQ(read.startup, startup);
        EXPECT_EQ(read.address, "a@x.com");
    }
}

// Options the store does not take are in effect, shown when the page opens again, and saved
// when the store takes them.
TEST(Preferences, OptionsNotSavedWaitAndAreShown) {
    test::FullDisk::Install();
    test::TestMachine m;
    m.Import(std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\") + kSettings +
             "]\n\"Startup\"=dword:0\n\"EMail\"=\"old@x.com\"\n");
    CPendingSaves pending(m.store.get());
    uint32_t enabled = 0;
    std::string address = "old@x.com";
    std::unique_ptr<CMapiMail> sender;
    // Reads without the pending saves and so shows what the store really holds.
    auto stored = [&] {
        CPreferences options(m.ports(), kSettings, {enabled, address, sender});
        options.Load();
        return std::make_pair(options.startup, options.address);
    };
    // Loads with the pending saves, as the page does when it opens, so options still waiting take
    // the place of the stored ones.
    auto shown = [&] {
        CPreferences options(m.ports(), kSettings, {enabled, address, sender}, &pending);
        options.Load();
        return std::make_pair(options.startup, options.address);
    };
    {
        // The disk is full until the end of this block, which lets the retry after it succeed.
        test::ScopedFullDisk full;
        CPreferences options(m.ports(), kSettings, {enabled, address, sender}, &pending);
        options.startup = true;
        options.address = "new@x.com";
        // Apply returns true although nothing was written: the options are in effect, and Saved()
        // tells separately whether the store has them.
        EXPECT_TRUE(options.Apply({}));
        EXPECT_FALSE(options.Saved());
        EXPECT_EQ(address, "new@x.com");
        EXPECT_EQ(stored(), std::make_pair(false, std::string("old@x.com")));
        EXPECT_EQ(shown(), std::make_pair(true, std::string("new@x.com")));
        EXPECT_NE(pending.Problem().find("the preferences"), std::string::npos);
        EXPECT_NE(pending.Problem().find("database or disk is full"), std::string::npos)
            << pending.Problem();
        EXPECT_FALSE(pending.Retry());
    }
    // The first retry with room on the disk stores the waiting options and clears the problem
    // text.
    EXPECT_TRUE(pending.Retry());
    EXPECT_EQ(pending.Problem(), "");
    EXPECT_EQ(stored(), std::make_pair(true, std::string("new@x.com")));
    EXPECT_EQ(m.autostart.commandLine, m.dir.path() + "/kestrone.exe -M");
}

}  // namespace
}  // namespace kestrone
