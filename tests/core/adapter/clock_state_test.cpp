/*
 * Checks how the adapter finds, applies, tests and keeps a card's core and memory clocks on a
 * simulated machine. Rig prepares driver and card, Detect builds the adapter, and SetClocks and
 * SetLoadOnStartup then change the state. Results are read from three sides that must agree: what
 * the adapter reports, what the registry holds and what the simulated driver applied. Registry and
 * driver outlive the adapter, so a second Detect on one Rig acts as the next start of the program.
 */
#include <gtest/gtest.h>

#include <optional>

#include "adapter/vga_adapter.h"
#include "config/profile_file.h"
#include "config/registry_key.h"
#include "support/adapter_fakes.h"

namespace kestrone {
namespace {

using test::AdapterTestMachine;
using test::kTestCardId;
using test::kTestMaker;

constexpr char kNtHardware[] =
    "Software\\NVIDIA Corporation\\Global\\NVtweak\\Devices\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&"
    "REV_A1&INST00\\Hardware";
// The DISPLAY\0000 part is the driver key that Rig gives its Windows 98 card; the two must match
// for the values to be found.
constexpr char k98Hardware[] =
    "System\\CurrentControlSet\\Services\\Class\\DISPLAY\\0000\\NVIDIA\\NVTweak\\Hardware";
constexpr char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Clock values are encoded with the driver's "Homer" value, so an expected value matches only when
// it is encoded with the same one.
constexpr uint32_t kHomer = 0x5A3C19E7;

// A machine with the card detected under Windows XP (or 98), its driver's component
// answering after 400 ms.
struct Rig {
    // A core3D of 0 means a card without separate 3D clocks; a nonzero one also brings a 3D memory
    // clock of 500.
    explicit Rig(bool win98 = false, bool driverDefaults = true, uint16_t core3D = 0) {
        if (win98) t.Use98();
        // The settings are read, changed and set back, so those not named here keep their
        // defaults.
        SimDriverSettings s = t.driver->settings();
        s.writesDefaults = driverDefaults;
        s.core3D = core3D;
        s.memory3D = core3D ? 500 : 0;
        t.SetDriver(s);
        t.WriteDriverFiles(win98 ? "4.13.01.2313" : "6.14.10.4403");
        if (win98)
            t.AddCard(std::string(kTestCardId) + "\\000800", "DISPLAY", "DISPLAY\\0000");
        else
            t.AddCard(std::string(kTestCardId) + "\\4&0");
        // The driver's values lie under the machine root on Windows 98 and under the user root on
        // XP; Value looks in the place chosen here.
        hw = win98 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        hwPath = win98 ? k98Hardware : kNtHardware;
    }
    CVgaAdapter& Detect() { return Detect(t.ports()); }
    CVgaAdapter& Detect(const Ports& ports) {
        // emplace destroys the adapter of an earlier call before building the next one, which
        // begins again from what registry and driver hold.
        adapter.emplace(true, ports, kTestMaker);
        EXPECT_TRUE(adapter->IsDetected());
        return *adapter;
    }
    // A missing value comes back as nullopt and not as 0, because the tests must tell a "Marge" of
    // 0 from a deleted one.
    std::optional<uint32_t> Value(const char* name) {
        uint32_t v = 0;
        CRegistryKey key(t.m.store.get());
        key.SetRoot(hw);
        if (!key.ReadDword(hwPath, name, v)) return std::nullopt;
        return v;
    }
    std::string Run(const char* name) {
        CRegistryKey key(t.m.store.get());
        key.SetRoot(HKEY_LOCAL_MACHINE);
        return key.ReadString(kRun, name);
    }
    uint32_t Encode(uint16_t core, uint16_t mem) { return EncodeClocks(core, mem, kHomer, 802); }
    // Drops the success flag, so a test that cares whether the clocks are known asks the adapter
    // directly.
    std::pair<uint16_t, uint16_t> Current() {
        uint16_t c = 0, m = 0;
        adapter->GetCurrentClocks(c, m);
        return {c, m};
    }

    AdapterTestMachine t;
    // Declared after the machine, so it is destroyed first, while the ports it was built with
    // still exist.
    std::optional<CVgaAdapter> adapter;
    HKEY hw;
    std::string hwPath;
};

TEST(ClockState, LimitsAreThirtyPercentEitherSide) {
    AdapterTestMachine t;
    CVgaCard card(t.ports(), CPlatformInfo(t.m.os), kTestMaker);
    const struct {
        uint16_t value, max, min;
    } kCases[] = {{250, 325, 175}, {400, 520, 280}, {0, 0, 0}, {1, 1, 0}, {65535, 19659, 45874}};
    // Fractions are cut off and the results kept in 16 bits. For 1, 1.3 becomes 1 and 0.7 becomes
    // 0; for 65535, the upper limit 85195 wraps to 85195 - 65536 = 19659, while the lower one,
    // 45874, still fits.
    for (const auto& c : kCases) {
        card.Clocks().SetDefaults(c.value, c.value);
        uint16_t coreMax, coreMin, memMax, memMin, cur = 0, curMem = 0;
        card.Clocks().GetClockLimits(coreMax, coreMin, memMax, memMin);
        EXPECT_EQ(coreMax, c.max) << c.value;
        EXPECT_EQ(coreMin, c.min) << c.value;
        EXPECT_EQ(memMax, c.max);
        card.Clocks().GetCurrentClocks(cur, curMem);
        EXPECT_EQ(cur, 0);  // setting the defaults leaves the current values alone
    }
}

TEST(ClockState, DefaultsFromTheDriver) {
    Rig r;
    CVgaAdapter& a = r.Detect();
    uint16_t core = 0, mem = 0, coreMax, coreMin, memMax, memMin;
    ASSERT_TRUE(a.GetDefaultClocks(core, mem));
    EXPECT_EQ(core, 250);
    EXPECT_EQ(mem, 400);
    a.GetClockLimits(coreMax, coreMin, memMax, memMin);
    EXPECT_EQ(coreMax, 325);
    EXPECT_EQ(coreMin, 175);
    EXPECT_EQ(memMax, 520);
    EXPECT_EQ(memMin, 280);
    // With no clocks set by the user, the current clocks are the defaults.
    EXPECT_EQ(r.Current(), std::make_pair(uint16_t{250}, uint16_t{400}));
    EXPECT_FALSE(a.Has3DClocks());
    EXPECT_FALSE(a.Card().Clocks().UsesIniDefaults());
    EXPECT_FALSE(a.IsLoadOnStartup());
    // The values the driver created stay, the probe put back what was there before it.
    EXPECT_EQ(r.Value("Homer"), kHomer);
    // Finding the defaults involves a probe that disturbs these values, so their being intact
    // shows that it cleaned up after itself.
    EXPECT_EQ(r.Value("Bart"), r.Encode(250, 400));
    // Search restart, probe and state load each start the component once.
    EXPECT_EQ(r.t.driver->starts().size(), 3u);
    EXPECT_EQ(r.t.driver->starts().back().parameters, "NvCpl.dll,NvStartup");
}

TEST(ClockState, DefaultsFromTorvelWhenTheDriverHasNone) {
    const struct {
        const char* section;
        bool has3D;
        uint16_t core, mem;
    } kCases[] = {
        {"[0322C0DE]\nCore=250\nMemory=400\n", false, 250, 400},
        {"[0322C0DE]\nCore=250\nMemory=400\nCore3D=300\nMemory3D=500\n", true, 300, 500},
        {"[0311C0DE]\nCore=250\n", false, 0, 0},  // no section for the card
    };
    // The section name begins with the card's device number, 0322. Where the section also has 3D
    // clocks, those become the defaults, 300/500 and not 250/400; a section for 0311 does not
    // match and leaves 0/0.
    for (const auto& c : kCases) {
        Rig r(false, /*driverDefaults=*/false);
        r.t.WriteTorvel(c.section);
        CVgaAdapter& a = r.Detect();
        EXPECT_TRUE(a.Card().Clocks().UsesIniDefaults()) << c.section;
        EXPECT_EQ(a.Has3DClocks(), c.has3D) << c.section;
        // Starting from 1 shows that the zeros of the last case were really written.
        uint16_t core = 1, mem = 1;
        a.GetDefaultClocks(core, mem);
        EXPECT_EQ(core, c.core) << c.section;
        EXPECT_EQ(mem, c.mem);
        EXPECT_EQ(r.Current(), std::make_pair(c.core, c.mem));
        CRegistryKey hkcu(r.t.m.store.get());
        hkcu.SetRoot(HKEY_CURRENT_USER);
        uint32_t perf = 0;
        // "PerfLevel" is written only for a card with 3D clocks, so its presence has to follow
        // has3D.
        EXPECT_EQ(
            hkcu.ReadDword("Software\\NVIDIA Corporation\\Global\\NVtweak", "PerfLevel", perf),
            c.has3D);
    }
}

TEST(ClockState, HomerThatNeverComesLoadsFromTheDriver) {
    Rig r;
    SimDriverSettings s = r.t.driver->settings();
    // The driver now keeps its values under a key the adapter does not read, so waiting for
    // "Homer" must come to an end by itself.
    s.hardwareKey = "HKEY_LOCAL_MACHINE\\Nowhere";
    r.t.SetDriver(s);
    CVgaAdapter& a = r.Detect();
    EXPECT_FALSE(a.Has3DClocks());
    EXPECT_FALSE(a.Card().Clocks().UsesIniDefaults());
    // Search restart, probe, and three attempts of the state load, three starts each.
    EXPECT_EQ(r.t.driver->starts().size(), 9u);
    EXPECT_EQ(r.t.driver->starts().back().parameters, "NvCpl.dll,NvStartup");
}

TEST(ClockState, ApplyingClocks) {
    Rig r;
    CVgaAdapter& a = r.Detect();
    // Detection has slept already; clearing the list leaves just the waits of SetClocks for the
    // last check.
    r.t.m.clock.sleeps.clear();
    ASSERT_TRUE(a.SetClocks(300, 450, false));
    EXPECT_EQ(r.Current(), std::make_pair(uint16_t{300}, uint16_t{450}));
    EXPECT_EQ(r.Value("Krusty"), r.Encode(300, 450));
    // The user's clocks go into both values even on a card without 3D clocks, while "Bart" keeps
    // the defaults.
    EXPECT_EQ(r.Value("Krusty3D"), r.Encode(300, 450));
    EXPECT_EQ(r.Value("Bart"), r.Encode(250, 400));
    EXPECT_EQ(r.Run("NvCplDaemon"), "RUNDLL32.EXE NvCpl.dll,NvStartup");
    // The driver's component picked the clocks up; the chip model reads them there.
    EXPECT_EQ(r.t.driver->appliedCore(), 300);
    CProfileFile applied(r.t.m.dir.file("applied-clocks.ini"), &r.t.m.files);
    EXPECT_EQ(applied.ReadInt("Clocks", "Core", 0), 300);
    EXPECT_EQ(applied.ReadInt("Clocks", "Memory", 0), 450);
    // One restart of the component: 1000 ms and one 100 ms read.
    EXPECT_EQ(r.t.m.clock.sleeps, (std::vector<uint32_t>{1000, 100}));
}

TEST(ClockState, ApplyingTheDefaultsClearsTheDriversValues) {
    for (uint16_t core3D : {uint16_t{0}, uint16_t{300}}) {
        Rig r(false, true, core3D);
        CVgaAdapter& a = r.Detect();
        ASSERT_EQ(a.Has3DClocks(), core3D != 0);
        uint16_t dc = 0, dm = 0;
        a.GetDefaultClocks(dc, dm);
        // Puts a "Marge" of 1 in place so that there is something to clear. The length is given
        // because the little-endian bytes contain zeros, which would end a C string.
        r.t.m.store->SetValue(r.hw, r.hwPath, "Marge", REG_DWORD,
                              reinterpret_cast<const uint8_t*>("\1\0\0\0"), 4);
        // The defaults are not stored as if they were the user's choice: setting them removes the
        // stored values.
        a.SetClocks(dc, dm, false);
        for (const char* name : {"Homer", "Bart", "Bart3D", "Krusty3D", "Marge"})
            EXPECT_FALSE(r.Value(name)) << name << " with 3D " << core3D;
        // With 3D clocks the 2D value carries the defaults again.
        if (core3D)
            EXPECT_EQ(r.Value("Krusty"), r.Encode(dc, dm));
        else
            EXPECT_FALSE(r.Value("Krusty"));
    }
}

TEST(ClockState, TestCountdown) {
    const struct {
        std::optional<int> answer;  // none: the count runs out
        uint16_t core, mem;
        bool result;
    } kCases[] = {
        {std::nullopt, 300, 450, true},
        {kCountdownYes, 300, 450, true},
        // Could not be shown: the old clocks come back, and that is a failure.
        {kCountdownFailed, 250, 400, false},
    };
    for (const auto& c : kCases) {
        Rig r;
        CVgaAdapter& a = r.Detect();
        // With nothing queued the question behaves as if the count had run out, which the request
        // below turns into Yes.
        if (c.answer) r.t.question.answers.push_back(*c.answer);
        EXPECT_EQ(a.SetClocks(300, 450, true), c.result);
        ASSERT_EQ(r.t.question.requests.size(), 1u);
        const CountdownRequest& q = r.t.question.requests[0];
        EXPECT_EQ(q.title, "Test New Clock Frequency");
        EXPECT_EQ(q.message, "Testing New Clock Frequency.\nPlease wait...");
        EXPECT_EQ(q.width, 350);
        EXPECT_EQ(q.height, 120);
        // At the dialog's 100 ms a tick, 50 ticks give a test of 5 seconds.
        EXPECT_EQ(q.ticks, 50);
        // Nobody can answer with inert buttons, so the run ends by the count, which keeps the new
        // clocks, or by a failure, which takes them back.
        EXPECT_FALSE(q.buttonsActive);
        EXPECT_EQ(q.timeoutAction, CountdownRequest::kYes);
        EXPECT_EQ(q.progressRect, (CountdownRect{14, 60, 334, 80}));
        EXPECT_EQ(q.messageRect, (CountdownRect{20, 14, 320, 54}));
        EXPECT_EQ(r.Current(), std::make_pair(c.core, c.mem));
        // What the adapter shows and what the driver runs must agree, also after the old clocks
        // have come back.
        EXPECT_EQ(r.t.driver->appliedCore(), c.core);
    }
}

// After each write the component reports what the card runs at: clocks it did not take (past
// the driver's rounding of 1 MHz) are shown as it runs them, said in one line, not tested, and
// kept as the user's clocks, so the next start shows them too.
TEST(ClockState, ClocksTheCardDidNotTakeAreReadBack) {
    using Clocks = std::pair<uint16_t, uint16_t>;
    const struct {
        const char* what;
        bool takes;
        uint16_t maxCore, maxMemory;
        bool test;
        Clocks runs;
        const char* line;  // empty: taken
    } kCases[] = {
        {"taken", true, 0, 0, true, {320, 450}, ""},
        {"clamped",
         true,
         300,
         430,
         true,
         {300, 430},
         "The card runs at 300/430 MHz: it did not take 320/450 MHz."},
        {"within the rounding", true, 319, 0, false, {320, 450}, ""},
        {"refused",
         false,
         0,
         0,
         false,
         {250, 400},
         "The card runs at 250/400 MHz: it did not take 320/450 MHz."},
    };
    for (const auto& c : kCases) {
        Rig r;
        SimDriverSettings s = r.t.driver->settings();
        s.takesClocks = c.takes;
        // A maximum of 0 sets no cap: the first case takes 320/450 with both at 0.
        s.maxCore = c.maxCore;
        s.maxMemory = c.maxMemory;
        r.t.SetDriver(s);
        CVgaAdapter& a = r.Detect();
        // An empty line marks the clocks as taken. A cap of 319 makes the card run 1 MHz under the
        // 320 asked for, which still counts as taken and is shown as 320.
        const bool taken = *c.line == 0;
        EXPECT_EQ(a.SetClocks(320, 450, c.test), taken) << c.what;
        EXPECT_EQ(a.ClocksNotTakenLine(), c.line) << c.what;
        EXPECT_EQ(r.Current(), c.runs) << c.what;
        // The countdown appears only for clocks the card took, and only when the caller asked for
        // a test.
        EXPECT_EQ(r.t.question.requests.size(), taken && c.test ? 1u : 0u) << c.what;
        if (taken) continue;
        // The new adapter has to find the clocks the card really runs, not the pair that was asked
        // for.
        r.Detect();
        EXPECT_EQ(r.Current(), c.runs) << c.what << ", at the next start";
    }
}

TEST(ClockState, LoadOnStartup) {
    for (bool win98 : {false, true}) {
        Rig r(win98);
        CVgaAdapter& a = r.Detect();
        a.SetClocks(300, 450, false);
        const std::string folder = r.t.m.dir.path() + "/";
        // Loading at start keeps the clocks encoded in "Krusty" with "Marge" at 1, where the
        // driver's component finds them, and has no plain copies beside them.
        a.SetLoadOnStartup(true);
        EXPECT_TRUE(a.IsLoadOnStartup());
        EXPECT_EQ(r.Value("Krusty"), EncodeClocks(300, 450, *r.Value("Homer"), 802));
        EXPECT_EQ(r.Value("Marge"), 1u);
        EXPECT_FALSE(r.Value("Core"));
        EXPECT_FALSE(r.Value("Memory"));
        EXPECT_EQ(r.Run("TVStart"), "\"" + folder + "TVStart.exe\" -s");
        if (win98)
            EXPECT_EQ(r.Run("NvInitialize"), "RUNDLL32.EXE NvQTwk.dll,NvXTInit");
        else
            EXPECT_EQ(r.Run("NvCplDaemon"), "RUNDLL32.EXE NvCpl.dll,NvStartup");

        // Turning it off moves the clocks out of the driver's reach: the encoded values go, and
        // plain "Core" and "Memory" remember 300 and 450. "Marge" becomes 0 but stays, and TVStart
        // is still registered, with -d in place of -s.
        a.SetLoadOnStartup(false);
        EXPECT_FALSE(a.IsLoadOnStartup());
        EXPECT_FALSE(r.Value("Krusty"));
        EXPECT_FALSE(r.Value("Krusty3D"));
        EXPECT_EQ(r.Value("Core"), 300u);
        EXPECT_EQ(r.Value("Memory"), 450u);
        EXPECT_EQ(r.Value("Marge"), 0u);
        EXPECT_EQ(r.Run("TVStart"), "\"" + folder + "TVStart.exe\" -d");
    }
}

TEST(ClockState, TunedClocksSurviveARestartInTableMode) {
    Rig r(true, /*driverDefaults=*/false);
    r.t.WriteTorvel("[0322C0DE]\nCore=250\nMemory=400\n");
    r.Detect();
    EXPECT_TRUE(r.adapter->Card().Clocks().UsesIniDefaults());
    // When the defaults come from the table, each start uses the NvXTInit entry; a Windows 98
    // driver that has its own defaults is last started through NvHWCtl.
    for (const auto& start : r.t.driver->starts()) EXPECT_EQ(start.parameters, "NvQtwk,NvXTInit");
    r.adapter->SetClocks(300, 450, false);
    // With loading off the clocks survive only as "Core" and "Memory", so the second run must read
    // them from there.
    r.adapter->SetLoadOnStartup(false);
    r.adapter.reset();
    r.Detect();
    EXPECT_EQ(r.Current(), std::make_pair(uint16_t{300}, uint16_t{450}));
    uint16_t dc = 0, dm = 0;
    r.adapter->GetDefaultClocks(dc, dm);
    // The tuned 300 must not be taken for the card's default after a restart, or the limits would
    // move along with it.
    EXPECT_EQ(dc, 250);
    // The start-up restarts of the component leave the card on the clocks shown, and the
    // registry as it was: loading at start stays off.
    EXPECT_EQ(r.t.driver->appliedCore(), 300);
    EXPECT_EQ(r.t.driver->appliedMemory(), 450);
    EXPECT_FALSE(r.Value("Krusty"));
    EXPECT_FALSE(r.adapter->IsLoadOnStartup());
}

TEST(ClockState, LoadingStateFromAnOldDriver) {
    Rig r(true, /*driverDefaults=*/true);
    r.Detect();
    EXPECT_FALSE(r.adapter->Card().Clocks().UsesIniDefaults());
    EXPECT_EQ(r.t.driver->starts().back().parameters, "NvQtwk,NvHWCtl");
    uint16_t dc = 0, dm = 0;
    r.adapter->GetDefaultClocks(dc, dm);
    EXPECT_EQ(dc, 250);
    EXPECT_EQ(dm, 400);
}

TEST(ClockState, UserClocksOfAnEarlierRunMeanLoadingAtStart) {
    Rig r;
    r.Detect();
    r.adapter->SetClocks(300, 450, false);
    r.adapter->SetLoadOnStartup(true);
    r.adapter.reset();
    r.Detect();
    // The choice is not passed on by the first adapter: the second one concludes it from what the
    // registry holds.
    EXPECT_TRUE(r.adapter->IsLoadOnStartup());
    EXPECT_EQ(r.Value("Krusty"), r.Encode(300, 450));  // put back after the probe
}

// Without the driver's "Homer" nothing decodes; the clocks are unknown, shown as
// such and never applied.
TEST(ClockState, WithoutHomerTheClocksAreUnknown) {
    Rig r;
    SimDriverSettings s = r.t.driver->settings();
    s.hardwareKey = "HKEY_LOCAL_MACHINE\\Nowhere";
    r.t.SetDriver(s);
    CVgaAdapter& a = r.Detect();
    uint16_t core = 1, mem = 1, w = 1, x = 1, y = 1, z = 1;
    EXPECT_FALSE(a.GetCurrentClocks(core, mem));
    EXPECT_FALSE(a.GetDefaultClocks(core, mem));
    EXPECT_FALSE(a.GetClockLimits(w, x, y, z));
    // The count is taken after detection, so the later comparison shows that none of the refused
    // calls started the component.
    const size_t starts = r.t.driver->starts().size();
    EXPECT_FALSE(a.SetClocks(300, 450, false));
    EXPECT_FALSE(a.SetClocks(19828, 19828, true));
    EXPECT_FALSE(a.SetLoadOnStartup(true));
    EXPECT_FALSE(a.SetLoadOnStartup(false));
    EXPECT_EQ(r.t.driver->starts().size(), starts);
    EXPECT_TRUE(r.t.question.requests.empty());
    // A refused call must not leave a part of its work behind, so each value it could have written
    // is checked.
    for (const char* name : {"Krusty", "Krusty3D", "Marge", "Core", "Memory"})
        EXPECT_FALSE(r.Value(name)) << name;
    EXPECT_TRUE(r.Run("TVStart").empty());
}

// A command runner like the host's: no driver component exists, nothing starts.
class NoComponent final : public ICommandRunner {
public:
    intptr_t ShellExecute(const std::string&, const std::string&, const std::string& parameters,
                          const std::string&, int) override {
        started.push_back(parameters);
        // ShellExecute reports failure with a value of 32 or less, and SE_ERR_FNF, file not found,
        // is one of these.
        return SE_ERR_FNF;
    }
    std::vector<std::string> started;
};

// On a machine where the component cannot start, that is found out once.
TEST(ClockState, AComponentThatCannotStartIsTriedOnce) {
    for (bool win98 : {false, true}) {
        Rig r(win98);
        NoComponent none;
        Ports p = r.t.ports();
        // Only the command runner is exchanged in this copy of the ports; the rest still leads to
        // the simulated machine.
        p.commands = &none;
        r.t.m.clock.sleeps.clear();
        CVgaAdapter& a = r.Detect(p);
        EXPECT_EQ(none.started.size(), 1u) << win98;
        uint32_t slept = 0;
        for (uint32_t ms : r.t.m.clock.sleeps) slept += ms;
        // A single restart of a working component waits 1000 ms, so a lower total shows that no
        // such wait followed the failed start.
        EXPECT_LT(slept, 1000u) << win98;
        uint16_t core = 0, mem = 0;
        EXPECT_FALSE(a.GetCurrentClocks(core, mem)) << core << "/" << mem;
        EXPECT_FALSE(a.SetClocks(300, 450, false));
        // The failure is remembered: SetClocks refuses without another attempt.
        EXPECT_EQ(none.started.size(), 1u) << win98;
    }
}

// The tuned clocks are what the card runs after a start of the program, and what
// the program shows; the probe puts them back and leaves the card on them.
TEST(ClockState, TunedClocksStayInForceAcrossAStartOfTheProgram) {
    for (uint16_t core3D : {uint16_t{0}, uint16_t{300}}) {
        Rig r(false, true, core3D);
        r.Detect();
        uint16_t dc = 0, dm = 0;
        r.adapter->GetDefaultClocks(dc, dm);
        // Both steps stay within the thirty percent limits; 250 + 30 = 280, for example, is below
        // 325. Clocks outside them would be refused.
        const uint16_t tc = dc + 30, tm = dm + 50;
        // On a card with 3D clocks the user's choice is read back from the 3D value, otherwise
        // from the 2D one.
        const char* user = core3D ? "Krusty3D" : "Krusty";
        ASSERT_TRUE(r.adapter->SetClocks(tc, tm, false));
        ASSERT_EQ(r.t.driver->appliedCore(), tc);

        r.adapter.reset();
        r.Detect();
        EXPECT_EQ(r.Current(), std::make_pair(tc, tm)) << core3D;
        EXPECT_EQ(r.t.driver->appliedCore(), tc) << core3D;
        EXPECT_EQ(r.t.driver->appliedMemory(), tm) << core3D;
        EXPECT_EQ(r.Value(user), r.Encode(tc, tm)) << core3D;
        uint16_t dc2 = 0, dm2 = 0;
        r.adapter->GetDefaultClocks(dc2, dm2);
        // Tuned clocks are in force while the defaults are looked up, so the lookup must not
        // mistake them for defaults.
        EXPECT_EQ(std::make_pair(dc2, dm2), std::make_pair(dc, dm)) << core3D;
        // OK on the page with loading at start ticked keeps the tuned clocks.
        r.adapter->SetLoadOnStartup(true);
        EXPECT_EQ(r.Value(user), r.Encode(tc, tm)) << core3D;
    }
}

// "Default" on the page (loading at start off, then the default clocks) after a
// tuning leaves no "Core"/"Memory" behind that the next start would show.
TEST(ClockState, TheDefaultSequenceLeavesNoStaleClocksInTableMode) {
    Rig r(true, /*driverDefaults=*/false);
    r.t.WriteTorvel("[0322C0DE]\nCore=250\nMemory=400\n");
    CVgaAdapter& a = r.Detect();
    ASSERT_TRUE(a.Card().Clocks().UsesIniDefaults());
    ASSERT_TRUE(a.SetClocks(300, 450, false));
    // Turning loading off stores 300/450 as "Core" and "Memory", and the repeated call must not
    // upset that. Setting the defaults afterwards has to remove both, or the next Detect would
    // show 300/450 again.
    a.SetLoadOnStartup(false);
    a.SetLoadOnStartup(false);
    ASSERT_TRUE(a.SetClocks(250, 400, true));
    ASSERT_EQ(r.t.driver->appliedCore(), 250);

    r.adapter.reset();
    r.Detect();
    EXPECT_EQ(r.Current(), std::make_pair(uint16_t{250}, uint16_t{400}));
    EXPECT_EQ(r.t.driver->appliedCore(), 250);
    EXPECT_EQ(r.t.driver->appliedMemory(), 400);
}

// The limits below the page hold for every caller.
TEST(ClockState, OnlyClocksWithinTheLimitsAreApplied) {
    Rig r;
    CVgaAdapter& a = r.Detect();
    const size_t starts = r.t.driver->starts().size();
    // Four of the pairs miss one limit by a single step: 326 and 174 lie just outside 175 to 325,
    // 521 and 279 just outside 280 to 520. One clock out of range is enough to refuse the pair.
    const std::pair<uint16_t, uint16_t> outside[] = {
        {1000, 50}, {326, 400}, {174, 400}, {250, 521}, {250, 279}, {0, 0}, {65535, 65535}};
    for (auto [core, mem] : outside) {
        EXPECT_FALSE(a.SetClocks(core, mem, false)) << core << "/" << mem;
        EXPECT_FALSE(a.SetClocks(core, mem, true)) << core << "/" << mem;
    }
    // The refusal comes before any effect: no start of the component, no question and no stored
    // value.
    EXPECT_EQ(r.t.driver->starts().size(), starts);
    EXPECT_TRUE(r.t.question.requests.empty());
    EXPECT_FALSE(r.Value("Krusty"));
    EXPECT_EQ(r.Current(), std::make_pair(uint16_t{250}, uint16_t{400}));
    EXPECT_EQ(r.t.driver->appliedCore(), 250);
    // The limits themselves are allowed.
    EXPECT_TRUE(a.SetClocks(325, 520, false));
    EXPECT_EQ(r.t.driver->appliedCore(), 325);
    // Going from the upper to the lower limit works because the limits come from the defaults and
    // not from the clocks now in force.
    EXPECT_TRUE(a.SetClocks(175, 280, false));
    EXPECT_EQ(r.t.driver->appliedMemory(), 280);
}

}  // namespace
}  // namespace kestrone
