/*
 * Checks the display mode tables and the mode change. CDisplayModes turns the fake display's modes
 * into screen areas, colours per area and refresh rates per colour, which three linked choice
 * lists show. After a selection moves, its handler must be called so that the dependent lists
 * follow. A mode change writes registry defaults and switches the display, then asks the user with
 * a countdown; without a yes, or when the display refuses, the previous mode and its values are
 * put back. Windows 98 and the NT family keep these defaults in different places.
 */
#include <gtest/gtest.h>

#include "adapter/display_modes.h"
#include "adapter/vga_adapter.h"
#include "config/registry_key.h"
#include "support/adapter_fakes.h"

namespace kestrone {
namespace {

using test::AdapterTestMachine;
using test::kTestMaker;
using test::RecordingChoiceList;

using Labels = std::vector<std::string>;
constexpr char kDriverKey[] = "System\\CurrentControlSet\\Services\\Class\\DISPLAY\\0000";
constexpr char kSettings[] = "Config\\0001\\Display\\Settings";

// Call this after the modes and registry values are in place: the tables are used straight after
// construction, with no separate load call.
CDisplayModes Build(AdapterTestMachine& t) {
    return CDisplayModes(t.ports(), CPlatformInfo(t.m.os), kTestMaker);
}

void SetString(AdapterTestMachine& t, HKEY root, const std::string& key, const std::string& name,
               const std::string& value) {
    t.m.store->SetValue(root, key, name, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                        value.size() + 1);
}

// Windows 98 with the card's driver key DISPLAY\0000 found through the configuration manager.
void Make98(AdapterTestMachine& t) {
    t.Use98();
    const std::string path = std::string(test::kTestCardId) + "\\000800";
    // The two values form a chain: the configuration manager entry names the device path, and the
    // Driver value under Enum and that path names DISPLAY\0000, which is the end of kDriverKey.
    // Keep these spellings in step.
    SetString(t, HKEY_DYN_DATA, "Config Manager\\Enum\\C1", "HardWareKey", path);
    SetString(t, HKEY_LOCAL_MACHINE, "Enum\\" + path, "Driver", "DISPLAY\\0000");
}

// An absent value is expected to read as an empty string, which is how the tests below check that
// a value was removed.
std::string Read(AdapterTestMachine& t, const std::string& key, const std::string& name) {
    CRegistryKey k(t.m.store.get());
    k.SetRoot(HKEY_LOCAL_MACHINE);
    return k.ReadString(key, name);
}

TEST(DisplayModes, OnlyQualifyingModesAreListed) {
    AdapterTestMachine t;
    t.display.AddMode(800, 600, 16, 60);
    t.display.AddMode(640, 480, 4, 60);   // too few colours
    t.display.AddMode(600, 480, 16, 60);  // too narrow
    t.display.AddMode(640, 480, 16, 56);  // rate between 2 and 59
    t.display.AddMode(640, 480, 16, 60);
    t.display.AddMode(640, 480, 16, 1);
    CDisplayModes modes = Build(t);
    // Three of the six modes are filtered out; the rest are one 800x600 and two 640x480 modes.
    // Areas are sorted, so index 0 is 640x480 although 800x600 was added first.
    ASSERT_EQ(modes.ResolutionCount(), 2);
    ASSERT_EQ(modes.ColourCount(0), 1);
    EXPECT_EQ(modes.Colour(0, 0), 16);
    ASSERT_EQ(modes.RefreshCount(0, 0), 4);
    // Refresh 1 becomes a second "Adapter Default" after "Optimal".
    EXPECT_EQ(modes.Refresh(0, 0, 2), 0);
    EXPECT_EQ(modes.Refresh(0, 0, 3), 60);
}

TEST(DisplayModes, DefaultRateDuplicateOfTheFirstModeIsDropped) {
    AdapterTestMachine t;
    t.display.AddMode(800, 600, 16, 60);
    t.display.AddMode(800, 600, 16, 0);  // same as the first stored mode
    t.display.AddMode(1024, 768, 16, 0);
    CDisplayModes modes = Build(t);
    // The 1024x768 mode keeps its rate of 0 because it differs from the first stored mode. The
    // three refresh entries of 800x600 are Adapter Default, Optimal and 60Hz.
    EXPECT_EQ(modes.RecordCount(), 2u);
    EXPECT_EQ(modes.RefreshCount(0, 0), 3);
}

TEST(DisplayModes, NtFamilyGroupsByAreaAndColours) {
    AdapterTestMachine t;
    // Depths and rates are added out of order so that the expected lists show sorting, not
    // enumeration order.
    for (uint32_t bits : {32u, 8u, 16u})
        for (uint32_t rate : {85u, 60u, 75u}) t.display.AddMode(800, 600, bits, rate);
    t.display.AddMode(640, 480, 8, 60);
    CDisplayModes modes = Build(t);
    // Set after construction, so the selection below has to come from a later read of the caps.
    t.display.caps = {800, 600, 16, 75};
    uint16_t w, h, b;
    int32_t rr;
    modes.GetCurrentMode(w, h, b, rr);
    RecordingChoiceList res, col, ref;
    modes.AttachModeLists(&res, &col, &ref);
    EXPECT_EQ(res.items, (Labels{"640x480", "800x600"}));
    EXPECT_EQ(res.Selected(), "800x600");
    EXPECT_EQ(col.items, (Labels{"256 Colors", "High Color(16 bit)", "True Color(32 bit)"}));
    EXPECT_EQ(col.Selected(), "High Color(16 bit)");
    EXPECT_EQ(ref.items, (Labels{"Adapter Default", "Optimal", "60Hz", "75Hz", "85Hz"}));
    EXPECT_EQ(ref.Selected(), "75Hz");
    // Entries 0 and 1 are the fixed ones and the rates start at 2, so 60Hz is 2 and 75Hz is 3.
    EXPECT_EQ(modes.refreshSelection(), 3);

    // Attaching again refills the lists and selects the current mode again.
    res.SetCurSel(0);
    // Moves the dependent lists to 640x480, so that attaching again has something to undo. Two
    // areas rather than four then show that the list was emptied before it was refilled.
    modes.OnResolutionChanged();
    modes.AttachModeLists(&res, &col, &ref);
    EXPECT_EQ(res.items.size(), 2u);
    EXPECT_EQ(res.Selected(), "800x600");
    EXPECT_EQ(ref.Selected(), "75Hz");
}

TEST(DisplayModes, Windows98ListsOneColourPerModeAndRatesFromTheRegistry) {
    AdapterTestMachine t;
    Make98(t);
    t.display.AddMode(800, 600, 16, 0);
    t.display.AddMode(800, 600, 32, 0);
    t.display.AddMode(1024, 768, 16, 0);
    t.display.AddMode(1024, 768, 16, 60);  // a second record of one mode: a second entry
    // On Windows 98 the rates come from the unnamed value of the key MODES\depth\width,height, not
    // from the enumerated modes.
    SetString(t, HKEY_LOCAL_MACHINE, std::string(kDriverKey) + "\\MODES\\16\\800,600", "",
              "60,70,75");
    // The leading space and the trailing Hz are ignored, while x and the empty piece add nothing,
    // which leaves 72, 85 and 90.
    SetString(t, HKEY_LOCAL_MACHINE, std::string(kDriverKey) + "\\MODES\\32\\800,600", "",
              " 72, x, 85Hz,,90");
    CDisplayModes modes = Build(t);
    EXPECT_EQ(modes.DriverModeKey(), kDriverKey);
    ASSERT_EQ(modes.ResolutionCount(), 2);
    EXPECT_EQ(modes.ColourCount(1), 2);
    auto rates = [&](int r, int c) {
        Labels out;
        for (int i = 0; i < modes.RefreshCount(r, c); ++i)
            out.push_back(CDisplayModes::RefreshLabel(modes.Refresh(r, c, i)));
        return out;
    };
    EXPECT_EQ(rates(0, 0), (Labels{"Adapter Default", "Optimal", "60Hz", "70Hz", "75Hz"}));
    EXPECT_EQ(rates(0, 1), (Labels{"Adapter Default", "Optimal", "72Hz", "85Hz", "90Hz"}));
    // A mode without a registry value gets 60Hz, the same answer ParseRefreshList gives for an
    // empty text.
    EXPECT_EQ(rates(1, 0), (Labels{"Adapter Default", "Optimal", "60Hz"}));  // no value
}

TEST(DisplayModes, RegistryRefreshLists) {
    // An empty text yields the single rate 60, and a trailing comma adds no entry. The
    // nineteen-digit text is expected as its first nine digits, 123456789. A list of 22 rates
    // keeps the first 20.
    const struct {
        const char* text;
        std::vector<int32_t> rates;
    } kCases[] = {
        {"", {60}},
        {"60,72,75,85", {60, 72, 75, 85}},
        {"60,", {60}},
        {"1234567890123456789", {123456789}},  // a piece is cut at 15 characters
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CDisplayModes::ParseRefreshList(c.text), c.rates) << c.text;
}

TEST(DisplayModes, CurrentRefreshOnWindows98FromTheRegistry) {
    // With a caps refresh of 0 the stored RefreshRate is used: 75 when that is stored, and still 0
    // when nothing is. A real rate wins over the registry, so 85 is reported although 75 is
    // stored.
    const struct {
        int capsRefresh;
        const char* stored;  // nullptr: no value
        int32_t refresh;
    } kCases[] = {{0, "75", 75}, {0, nullptr, 0}, {-1, "-1", -1}, {85, "75", 85}};
    for (const auto& c : kCases) {
        AdapterTestMachine t;
        Make98(t);
        t.display.caps = {1024, 768, 16, c.capsRefresh};
        if (c.stored) SetString(t, HKEY_LOCAL_MACHINE, kSettings, "RefreshRate", c.stored);
        CDisplayModes modes = Build(t);
        EXPECT_EQ(modes.CurrentMode().refresh, c.refresh) << c.capsRefresh;
    }
}

TEST(DisplayModes, LinkedSelection) {
    AdapterTestMachine t;
    for (uint32_t bits : {8u, 16u, 32u})
        for (uint32_t rate : {60u, 70u, 75u}) t.display.AddMode(1024, 768, bits, rate);
    t.display.AddMode(640, 480, 8, 60);
    t.display.caps = {1024, 768, 32, 1};  // a current refresh of 1 matches no entry
    CDisplayModes modes = Build(t);
    RecordingChoiceList res, col, ref;
    modes.AttachModeLists(&res, &col, &ref);
    EXPECT_EQ(col.Selected(), "True Color(32 bit)");
    EXPECT_EQ(ref.selection, -1);
    EXPECT_EQ(modes.refreshSelection(), -1);
    // An area and a colour are selected but no refresh rate, so there is no complete mode.
    // SelectedMode answers false, and ApplySelectedMode must leave the display alone.
    DisplayMode m;
    EXPECT_FALSE(modes.SelectedMode(&m));
    EXPECT_FALSE(modes.ApplySelectedMode());  // nothing to change to
    EXPECT_TRUE(t.display.changes.empty());

    // Entry 4 is 75Hz: two fixed entries, then 60, 70 and 75. The next step needs an index past
    // the end of the shorter list for 640x480.
    ref.SetCurSel(4);
    modes.OnRefreshChanged();
    EXPECT_EQ(modes.refreshSelection(), 4);
    // A screen area with fewer colours: its last colour, and the refresh index kept.
    res.SetCurSel(0);
    modes.OnResolutionChanged();
    EXPECT_EQ(col.items, (Labels{"256 Colors"}));
    EXPECT_EQ(col.Selected(), "256 Colors");
    EXPECT_EQ(ref.items.size(), 3u);
    EXPECT_EQ(ref.Selected(), "60Hz");  // index 4 lies beyond: the last entry
    ASSERT_TRUE(modes.SelectedMode(&m));
    EXPECT_EQ(m, (DisplayMode{640, 480, 8, 60}));
    // No colour chosen: the refresh list stays empty.
    col.SetCurSel(-1);
    modes.OnColourChanged();
    EXPECT_TRUE(ref.items.empty());
    EXPECT_EQ(modes.refreshSelection(), -1);
}

// When the current area is not listed, nothing is selected rather than some other area, and the
// refresh list stays empty because it depends on a chosen colour.
TEST(DisplayModes, CurrentModeNotInTheTables) {
    AdapterTestMachine t;
    t.display.AddMode(800, 600, 16, 60);
    t.display.caps = {1280, 1024, 32, 60};
    CDisplayModes modes = Build(t);
    RecordingChoiceList res, col, ref;
    modes.AttachModeLists(&res, &col, &ref);
    EXPECT_EQ(res.items, (Labels{"800x600"}));
    EXPECT_EQ(res.selection, -1);
    EXPECT_EQ(col.selection, -1);
    EXPECT_TRUE(ref.items.empty());
}

// Feeds in more than the tables hold: 60 widths plus 2048x1536 make 61 areas, and 640x480 gets the
// rates 60 to 119. The earliest rate survives the cut, so index 2 is still 60. If kMaxResolutions
// is raised above 61, or kMaxRefresh above 62 (60 rates and two fixed entries), this test needs
// more modes.
TEST(DisplayModes, TablesStopAtTheirLimits) {
    AdapterTestMachine t;
    for (uint32_t w = 0; w < 60; ++w) t.display.AddMode(640 + w, 480, 16, 60);  // 60 areas
    for (uint32_t bits = 8; bits < 16; ++bits) t.display.AddMode(2048, 1536, bits, 60);
    for (uint32_t rate = 60; rate < 120; ++rate) t.display.AddMode(640, 480, 16, rate);
    CDisplayModes modes = Build(t);
    EXPECT_EQ(modes.ResolutionCount(), CDisplayModes::kMaxResolutions);
    EXPECT_EQ(modes.RefreshCount(0, 0), CDisplayModes::kMaxRefresh);
    EXPECT_EQ(modes.Refresh(0, 0, 2), 60);
}

TEST(DisplayModes, EnumerationStopsAtTheLimit) {
    for (bool win98 : {false, true}) {
        AdapterTestMachine t;
        if (win98) Make98(t);
        // The 1500 widths all differ, so dropping duplicates cannot lower the count. Windows 98
        // stops at 202 records and the NT family at 1002.
        for (uint32_t i = 0; i < 1500; ++i) t.display.AddMode(640 + i, 480, 16, 60);
        CDisplayModes modes = Build(t);
        EXPECT_EQ(modes.RecordCount(), win98 ? 202u : 1002u);
    }
}

TEST(DisplayModes, Labels) {
    // Depths 12, 20 and 28 give an empty label, while 15 gets the plain number form.
    const struct {
        uint16_t bits;
        const char* label;
    } kColours[] = {{4, "16 Colors"},
                    {8, "256 Colors"},
                    {16, "High Color(16 bit)"},
                    {24, "True Color(24 bit)"},
                    {32, "True Color(32 bit)"},
                    {12, ""},
                    {20, ""},
                    {28, ""},
                    {15, "15 bit"}};
    for (const auto& c : kColours) EXPECT_EQ(CDisplayModes::ColourLabel(c.bits), c.label);
    EXPECT_EQ(CDisplayModes::RefreshLabel(0), "Adapter Default");
    EXPECT_EQ(CDisplayModes::RefreshLabel(-1), "Optimal");
    EXPECT_EQ(CDisplayModes::RefreshLabel(85), "85Hz");
    EXPECT_EQ(CDisplayModes::ResolutionLabel(1280, 1024), "1280x1024");
}

// ---- the mode change ----

TEST(ModeChange, Windows98RegistryWritesForEachRate) {
    const std::string modeKey = std::string(kDriverKey) + "\\MODES\\16\\800,600";
    const std::string defaultKey = std::string(kDriverKey) + "\\Default";
    // Optimal is stored as -1 under Settings and Default but removes the rate under MODES. Adapter
    // Default removes the rate in MODES and Settings and puts 0 in Default. A numeric rate goes to
    // MODES and Settings, again with 0 in Default.
    const struct {
        int32_t refresh;
        const char *modeRate, *settingsRate, *defaultRate;  // "" for removed
    } kCases[] = {
        {-1, "", "-1", "-1"},  // Optimal
        {0, "", "", "0"},      // Adapter Default
        {85, "85", "85", "0"},
        {56, "60", "60", "0"},  // below 60 counts as 60
    };
    for (const auto& c : kCases) {
        AdapterTestMachine t;
        Make98(t);
        // Both places start with 70, so an empty read afterwards proves that the value was removed
        // and not just never written.
        SetString(t, HKEY_LOCAL_MACHINE, modeKey, "RefreshRate", "70");
        SetString(t, HKEY_LOCAL_MACHINE, kSettings, "RefreshRate", "70");
        CDisplayModes modes = Build(t);
        modes.WriteRegistryDefaults({800, 600, 16, c.refresh});
        EXPECT_EQ(Read(t, modeKey, "RefreshRate"), c.modeRate) << c.refresh;
        EXPECT_EQ(Read(t, kSettings, "RefreshRate"), c.settingsRate) << c.refresh;
        EXPECT_EQ(Read(t, defaultKey, "RefreshRate"), c.defaultRate) << c.refresh;
        EXPECT_EQ(Read(t, kSettings, "Resolution"), "800,600");
        EXPECT_EQ(Read(t, kSettings, "BitsPerPixel"), "16");
    }
}

TEST(ModeChange, NtFamilyWritesTheDriversDefaultSettings) {
    AdapterTestMachine t;
    CDisplayModes modes = Build(t);
    modes.WriteRegistryDefaults({1280, 1024, 32, -1});
    CRegistryKey k(t.m.store.get());
    k.SetRoot(HKEY_LOCAL_MACHINE);
    const std::string key =
        "System\\CurrentControlSet\\Hardware "
        "Profiles\\Current\\System\\CurrentControlSet\\Services\\NV\\DEVICE0";
    uint32_t x = 0, y = 0, bits = 0, rate = 0;
    k.ReadDword(key, "DefaultSettings.XResolution", x);
    k.ReadDword(key, "DefaultSettings.YResolution", y);
    k.ReadDword(key, "DefaultSettings.BitsPerPixel", bits);
    k.ReadDword(key, "DefaultSettings.VRefresh", rate);
    EXPECT_EQ(x, 1280u);
    EXPECT_EQ(y, 1024u);
    EXPECT_EQ(bits, 32u);
    // The -1 for Optimal is written to the 32-bit value unchanged, which reads back unsigned as
    // 0xFFFFFFFF.
    EXPECT_EQ(rate, 0xFFFFFFFFu);
    EXPECT_FALSE(k.KeyExists("Config"));  // nothing under the 9x places
}

TEST(ModeChange, KeptOrRolledBack) {
    // Only a yes keeps the new mode. A no, the time-out and a failed dialog all lead to the same
    // rollback.
    const struct {
        const char* what;
        std::optional<int> answer;  // none: nobody answers for 15 seconds
        bool kept;
    } kCases[] = {
        {"yes", kCountdownYes, true},
        {"no", kCountdownNo, false},
        {"time-out", std::nullopt, false},
        {"dialog failed", kCountdownFailed, false},
    };
    for (const auto& c : kCases) {
        AdapterTestMachine t;
        Make98(t);
        for (uint32_t bits : {16u, 32u}) {
            t.display.AddMode(800, 600, bits, 0);
            t.display.AddMode(1024, 768, bits, 0);
        }
        t.display.caps = {1024, 768, 16, 75};
        if (c.answer) t.question.answers.push_back(*c.answer);
        // No card: the modes still work when errors are not shown.
        CVgaAdapter adapter(false, t.ports(), kTestMaker);
        RecordingChoiceList res, col, ref;
        adapter.AttachModeLists(&res, &col, &ref);
        // Area, colour and refresh are chosen in this order because each handler refills the lists
        // that depend on it. The result is 800x600 in 32 bit with refresh -1.
        res.SetCurSel(0);  // 800x600
        adapter.OnResolutionChanged();
        col.SetCurSel(1);  // 32 bit
        adapter.OnColourChanged();
        ref.SetCurSel(1);  // Optimal
        adapter.OnRefreshChanged();
        const int64_t before = t.m.clock.QueryPerformanceCounter();
        EXPECT_EQ(adapter.ApplySelectedMode(), c.kept) << c.what;

        ASSERT_EQ(t.question.requests.size(), 1u);
        const CountdownRequest& q = t.question.requests[0];
        EXPECT_EQ(q.title, "Verify Dialog");
        EXPECT_EQ(q.message,
                  "Your desktop has been reconfigured.\nDo you want to keep these settings?");
        EXPECT_EQ(q.ticks, 150);
        EXPECT_EQ(q.timeoutAction, CountdownRequest::kNo);
        EXPECT_TRUE(q.buttonsActive);
        EXPECT_EQ(q.width, 350);
        EXPECT_EQ(q.height, 200);

        // A rollback is a second change of the display, back to the mode in the caps set above.
        ASSERT_EQ(t.display.changes.size(), c.kept ? 1u : 2u) << c.what;
        const auto& first = t.display.changes[0];
        EXPECT_EQ(first.flags, CDS_UPDATEREGISTRY | CDS_RESET);
        EXPECT_EQ(first.mode.dmFields,
                  DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY);
        EXPECT_EQ(first.mode.dmPelsWidth, 800u);
        EXPECT_EQ(first.mode.dmBitsPerPel, 32u);
        EXPECT_EQ(first.mode.dmDisplayFrequency, 0xFFFFFFFFu);
        uint16_t w, h, b;
        int32_t r;
        adapter.Modes().GetCurrentMode(w, h, b, r);
        if (c.kept) {
            // Each display change brings one wait of 500 ms, so keeping the mode waits once and
            // rolling back twice.
            EXPECT_EQ(t.m.clock.sleeps, (std::vector<uint32_t>{500}));
            EXPECT_EQ(Read(t, kSettings, "RefreshRate"), "-1");
            EXPECT_EQ(w, 800);
        } else {
            const auto& back = t.display.changes[1];
            EXPECT_EQ(back.mode.dmPelsWidth, 1024u);
            EXPECT_EQ(back.mode.dmBitsPerPel, 16u);
            EXPECT_EQ(back.mode.dmDisplayFrequency, 75u);
            EXPECT_EQ(t.m.clock.sleeps, (std::vector<uint32_t>{500, 500}));
            // The old mode's values are written again.
            EXPECT_EQ(Read(t, kSettings, "Resolution"), "1024,768");
            EXPECT_EQ(Read(t, kSettings, "RefreshRate"), "75");
            // The attempt with Optimal puts -1 in Default, so writing the old rate of 75 has to
            // set it to 0 again.
            EXPECT_EQ(Read(t, std::string(kDriverKey) + "\\Default", "RefreshRate"), "0");
            EXPECT_EQ(w, 1024);
        }
        if (!c.answer) {
            // Fifteen seconds of countdown, 150 ticks of 100 ms, plus two waits of 500 ms make 16
            // seconds; the fake counter advances 1000000 per second.
            EXPECT_EQ(t.m.clock.QueryPerformanceCounter() - before, 16'000'000);
        }
    }
}

// A mode the display refuses is not offered to the user to keep: the old values
// go back, nothing is asked, and the change answers failure.
TEST(ModeChange, ARefusedChangeAsksNothingAndPutsTheOldValuesBack) {
    // DISP_CHANGE_RESTART counts as a refusal too: a change that needs a restart to take effect is
    // not put to the user.
    for (long refusal : {DISP_CHANGE_FAILED, DISP_CHANGE_BADMODE, DISP_CHANGE_RESTART}) {
        for (bool win98 : {true, false}) {
            AdapterTestMachine t;
            if (win98) Make98(t);
            for (uint32_t bits : {16u, 32u}) {
                t.display.AddMode(800, 600, bits, 85);
                t.display.AddMode(1024, 768, bits, 75);
            }
            t.display.caps = {1024, 768, 16, 75};
            t.display.changeResult = refusal;
            CDisplayModes modes = Build(t);
            EXPECT_FALSE(modes.ChangeMode({800, 600, 32, 85})) << refusal;
            EXPECT_TRUE(t.question.requests.empty()) << refusal << " asked";
            EXPECT_EQ(modes.CurrentMode(), (DisplayMode{1024, 768, 16, 75})) << refusal;
            ASSERT_FALSE(t.display.changes.empty());
            // The last request must carry the old mode, so the display is asked to go back even
            // though the change was refused.
            EXPECT_EQ(t.display.changes.back().mode.dmPelsWidth, 1024u) << refusal;
            if (win98) {
                EXPECT_EQ(Read(t, kSettings, "Resolution"), "1024,768") << refusal;
                EXPECT_EQ(Read(t, kSettings, "BitsPerPixel"), "16") << refusal;
                EXPECT_EQ(Read(t, kSettings, "RefreshRate"), "75") << refusal;
                // No rate was stored for the refused mode beforehand, so whatever the attempt
                // wrote for it must be gone again.
                EXPECT_EQ(Read(t, std::string(kDriverKey) + "\\MODES\\32\\800,600", "RefreshRate"), "")
                    << refusal;
            } else {
                CRegistryKey k(t.m.store.get());
                k.SetRoot(HKEY_LOCAL_MACHINE);
                const std::string key =
                    "System\\CurrentControlSet\\Hardware "
                    "Profiles\\Current\\System\\CurrentControlSet\\Services\\NV\\DEVICE0";
                uint32_t x = 0, bits = 0, rate = 0;
                k.ReadDword(key, "DefaultSettings.XResolution", x);
                k.ReadDword(key, "DefaultSettings.BitsPerPixel", bits);
                k.ReadDword(key, "DefaultSettings.VRefresh", rate);
                // The test itself stores nothing under this key, so the old mode's numbers can
                // only be there because the change wrote them back.
                EXPECT_EQ(x, 1024u) << refusal;
                EXPECT_EQ(bits, 16u) << refusal;
                EXPECT_EQ(rate, 75u) << refusal;
            }
        }
    }
}

}  // namespace
}  // namespace kestrone
