#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "adapter/vga_adapter.h"
#include "config/registry_key.h"
#include "host/host_devices.h"
#include "host/nv_control_driver.h"
#include "support/adapter_fakes.h"

namespace kestrone {
namespace {

using test::kNtHardwareKey;
using test::kTestCardId;
using test::kTestMaker;

// The build supplies this path. One shared object exports both the X and the NV-CONTROL functions,
// so HostRig passes it for both libraries.
constexpr char kStandIn[] = KESTRONE_NVCTRL_STANDIN;
constexpr char kHardware[] =
    "Software\\NVIDIA Corporation\\Global\\NVtweak\\Devices\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&"
    "REV_A1&INST00\\Hardware";
// The same device as DEV_0322 in kHardware. EncodeClocks takes it as an input, so the values the
// tests expect and those they store must be encoded with this number.
constexpr uint16_t kDevice = 0x0322;

// The card behind the stand-in: an FX 5200 whose 3D defaults are 300/500 MHz, driven by
// the NVIDIA X driver with Coolbits set.
class StandInCard {
public:
    // Defaults and current clocks start out equal, and sets=0 means that no clock has been set
    // yet. The file is written at once because the library treats an empty or absent file as a
    // display that does not open.
    StandInCard() {
        values_ = {{"display", "1"},         {"extension", "1"},       {"screens", "1"},
                   {"nvscreen", "0"},        {"coolbits", "1"},        {"state", "0"},
                   {"default2d", "250,400"}, {"default3d", "300,500"}, {"clocks2d", "250,400"},
                   {"clocks3d", "300,500"},  {"reject", "0"},          {"sets", "0"}};
        Save();
    }
    // Loads before changing the one key, because the library may have rewritten the file since the
    // last access. Saving the old map would undo clocks the driver had applied.
    void Set(const std::string& key, const std::string& value) {
        Load();
        values_[key] = value;
        Save();
    }
    // Reads the file anew, so the answer includes what the library has written. A key that is
    // absent gives an empty string.
    std::string Get(const std::string& key) {
        Load();
        return values_[key];
    }
    const std::string& file() const { return file_; }

private:
    // Clearing first makes the map mirror the file exactly. Each line is split at its first '=',
    // and lines without one are dropped.
    void Load() {
        values_.clear();
        std::ifstream in(file_);
        std::string line;
        while (std::getline(in, line))
            if (size_t eq = line.find('='); eq != std::string::npos)
                values_[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // The stream closes when the function returns, so the full text is on disk before the library
    // next reads it.
    void Save() {
        std::ofstream out(file_, std::ios::trunc);
        for (const auto& [k, v] : values_) out << k << '=' << v << '\n';
    }

    // Must stay above file_, whose initializer asks this folder for the path.
    test::TempDir dir_;
    std::string file_ = dir_.file("card.ini");
    std::map<std::string, std::string> values_;
};

// The card detected under Windows XP on a machine whose driver component is the real
// machine's, talking to the stand-in.
struct HostRig {
    HostRig() {
        t.WriteDriverFiles("6.14.10.4403");
        t.AddCard(std::string(kTestCardId) + "\\4&0");
        UseLibraries(kStandIn, kStandIn);
    }
    // Tears down from user to used: the adapter, then the port scope, then the driver they reach
    // through a raw pointer. The command port is set after t.ports() is copied, since the copy
    // would otherwise overwrite it. No adapter exists afterwards, so Detect has to be called
    // before Current.
    void UseLibraries(const std::string& x11, const std::string& nvCtrl) {
        adapter.reset();
        scope.reset();
        driver = std::make_unique<NvControlDriver>(
            t.m.store.get(), [] { return std::string(kNtHardwareKey); },
            NvControlPaths{x11, nvCtrl, card.file()},
            [this](const std::string& line) { lines.push_back(line); });
        ports = t.ports();
        ports.commands = driver.get();
        scope.emplace(ports);
    }
    // Plays one start of the program: a new adapter over the same driver, registry store and card
    // file. What the driver remembers therefore outlives the call, which the said-once test relies
    // on. The returned reference is to the adapter held here, which the next Detect or
    // UseLibraries destroys.
    CVgaAdapter& Detect() {
        adapter.reset();
        adapter.emplace(true, ports, kTestMaker);
        EXPECT_TRUE(adapter->IsDetected());
        return *adapter;
    }
    // Gives nullopt when the clocks cannot be read, so an unknown clock is not confused with 0.
    // Needs an adapter from Detect.
    std::optional<std::pair<uint16_t, uint16_t>> Current() {
        uint16_t c = 0, m = 0;
        if (!adapter->GetCurrentClocks(c, m)) return std::nullopt;
        return std::make_pair(c, m);
    }
    // Keeps an absent value apart from a stored 0, which lets the tests assert that nothing was
    // written.
    std::optional<uint32_t> Value(const char* name) {
        uint32_t v = 0;
        CRegistryKey key(t.m.store.get());
        key.SetRoot(HKEY_CURRENT_USER);
        if (!key.ReadDword(kHardware, name, v)) return std::nullopt;
        return v;
    }
    // Puts clocks straight into the store without going through SetClocks, so values that the page
    // would not offer can reach the component.
    void WriteUserClocks(uint16_t core, uint16_t mem) {
        CRegistryKey key(t.m.store.get());
        key.SetRoot(HKEY_CURRENT_USER);
        key.WriteDword(kHardware, "Krusty3D",
                       EncodeClocks(core, mem, NvControlDriver::kHomer, kDevice));
    }
    // The verb, program and parameters that the driver accepts as a start of its component;
    // OtherStartsAreNotTheComponent varies them.
    intptr_t StartComponent() {
        return driver->ShellExecute("open", "rundll32.exe", "NvCpl.dll,NvStartup", "", 1);
    }

    // Members are destroyed from the bottom up: adapter and scope go before the driver, and the
    // driver before the lines, card and store it was built on. Keep this order when adding one.
    test::AdapterTestMachine t;
    StandInCard card;
    std::vector<std::string> lines;
    std::unique_ptr<NvControlDriver> driver;
    Ports ports;
    std::optional<ScopedPorts> scope;
    std::optional<CVgaAdapter> adapter;
};

using Clocks = std::pair<uint16_t, uint16_t>;

// The second case starts with a card already running 330/550. The defaults must still read
// 300/500, which shows that they come from default3d and not from the current clocks.
TEST(NvControlClocks, TheCardsClocksAreRead) {
    const struct {
        const char* set3D;
        Clocks current;
    } kCases[] = {{"300,500", {300, 500}}, {"330,550", {330, 550}}};
    for (const auto& c : kCases) {
        HostRig r;
        r.card.Set("clocks3d", c.set3D);
        CVgaAdapter& a = r.Detect();
        EXPECT_TRUE(a.Has3DClocks());
        uint16_t dc = 0, dm = 0, coreMax, coreMin, memMax, memMin;
        ASSERT_TRUE(a.GetDefaultClocks(dc, dm));
        EXPECT_EQ(Clocks(dc, dm), Clocks(300, 500));
        a.GetClockLimits(coreMax, coreMin, memMax, memMin);
        // The limits are 70 and 130 % of the 300 MHz default: 300 × 1.3 = 390 and 300 × 0.7 = 210.
        EXPECT_EQ(coreMax, 390);
        EXPECT_EQ(coreMin, 210);
        EXPECT_EQ(r.Current(), c.current) << c.set3D;
        EXPECT_EQ(r.Value("Homer"), NvControlDriver::kHomer);
        EXPECT_EQ(r.Value("Bart"), EncodeClocks(250, 400, NvControlDriver::kHomer, kDevice));
        EXPECT_EQ(r.Value("Bart3D"), EncodeClocks(300, 500, NvControlDriver::kHomer, kDevice));
        // Reading leaves the card as it was, and loading at start as the user left it.
        EXPECT_EQ(r.card.Get("clocks3d"), c.set3D);
        EXPECT_EQ(r.card.Get("sets"), "0");
        EXPECT_FALSE(r.Value("Krusty3D"));
        EXPECT_FALSE(a.IsLoadOnStartup());
        EXPECT_TRUE(r.lines.empty());
        // A second start of the program, the driver's values in place, reads the same.
        r.Detect();
        EXPECT_EQ(r.Current(), c.current) << c.set3D;
        EXPECT_FALSE(r.adapter->IsLoadOnStartup());
    }
}

// A display with another card's screen first: the NVIDIA screen is found and used.
TEST(NvControlClocks, TheNvidiaScreenNeedNotBeTheFirst) {
    HostRig r;
    r.card.Set("screens", "2");
    r.card.Set("nvscreen", "1");
    CVgaAdapter& a = r.Detect();
    EXPECT_EQ(r.Current(), Clocks(300, 500));
    ASSERT_TRUE(a.SetClocks(330, 550, false));
    EXPECT_EQ(r.card.Get("clocks3d"), "330,550");
    EXPECT_TRUE(r.lines.empty());
}

TEST(NvControlClocks, AppliedClocksReachTheCardAndStay) {
    HostRig r;
    CVgaAdapter& a = r.Detect();
    ASSERT_TRUE(a.SetClocks(330, 550, false));
    EXPECT_EQ(r.card.Get("clocks3d"), "330,550");
    EXPECT_EQ(r.card.Get("state"), "1");
    EXPECT_EQ(r.card.Get("clocks2d"), "250,400");  // the desktop's clocks are not the page's
    EXPECT_TRUE(r.lines.empty());
    // The next start of the program shows what the card runs.
    r.Detect();
    EXPECT_EQ(r.Current(), Clocks(330, 550));
    EXPECT_EQ(r.card.Get("clocks3d"), "330,550");
}

// The third argument of SetClocks asks for the countdown question. The card starts at 320/520
// instead of its defaults, so a rollback is seen to restore the clocks from before and not
// 300/500.
TEST(NvControlClocks, TheTestKeepsOrRollsBack) {
    const struct {
        std::optional<int> answer;  // none: the count runs out
        bool kept;
    } kCases[] = {{std::nullopt, true},
                  {kCountdownYes, true},
                  {kCountdownNo, false},
                  {kCountdownFailed, false}};
    for (const auto& c : kCases) {
        HostRig r;
        r.card.Set("clocks3d", "320,520");
        CVgaAdapter& a = r.Detect();
        if (c.answer) r.t.question.answers.push_back(*c.answer);
        EXPECT_EQ(a.SetClocks(360, 600, true), c.kept);
        ASSERT_EQ(r.t.question.requests.size(), 1u);
        const Clocks expected = c.kept ? Clocks(360, 600) : Clocks(320, 520);
        EXPECT_EQ(r.Current(), expected);
        EXPECT_EQ(r.card.Get("clocks3d"),
                  std::to_string(expected.first) + "," + std::to_string(expected.second));
        EXPECT_TRUE(r.lines.empty());
    }
}

TEST(NvControlClocks, EachMissingPieceIsSaidOnceAndTheClocksStayUnknown) {
    const std::string none = "/nonexistent/kestrone/libXNVCtrl.so.0";
    const struct {
        const char* what;
        std::function<void(HostRig&)> setUp;
        const char* said;
    } kCases[] = {
        {"no NV-CONTROL library", [&](HostRig& r) { r.UseLibraries(kStandIn, none); },
         "install the package libxnvctrl0"},
        {"no X library", [&](HostRig& r) { r.UseLibraries(none, kStandIn); },
         "install the package libx11-6"},
        {"no display", [](HostRig& r) { r.card.Set("display", "0"); },
         "does not open: run the program in the X session"},
        {"no extension", [](HostRig& r) { r.card.Set("extension", "0"); },
         "has no NV-CONTROL extension"},
        {"no NVIDIA screen", [](HostRig& r) { r.card.Set("nvscreen", "-1"); },
         "is driven by the NVIDIA X driver"},
        {"Coolbits off", [](HostRig& r) { r.card.Set("coolbits", "0"); },
         "add Option \"Coolbits\" \"1\" to the Device section of xorg.conf"},
        {"no default clocks", [](HostRig& r) { r.card.Set("default3d", "0,0"); },
         "gives no default clocks"},
    };
    for (const auto& c : kCases) {
        HostRig r;
        // The change comes before the first Detect, so the driver meets the missing piece on its
        // first attempt. The two library cases build a new driver, while the others edit the card
        // file.
        c.setUp(r);
        // Two starts share one driver, and each one reads and sets clocks, yet a single line is
        // expected in total.
        for (int start = 0; start < 2; ++start) {
            CVgaAdapter& a = r.Detect();
            EXPECT_EQ(r.Current(), std::nullopt) << c.what;
            uint16_t core = 0, mem = 0;
            EXPECT_FALSE(a.GetDefaultClocks(core, mem)) << c.what;
            // 300/500 are the card's own defaults and lie within the limits, so the refusal comes
            // from the missing piece.
            EXPECT_FALSE(a.SetClocks(300, 500, false)) << c.what;
        }
        ASSERT_EQ(r.lines.size(), 1u) << c.what;
        EXPECT_NE(r.lines[0].find(c.said), std::string::npos) << r.lines[0];
        EXPECT_EQ(r.lines[0].find('\n'), std::string::npos);
        EXPECT_EQ(r.card.Get("sets"), "0") << c.what;
    }
}

// Whatever the store holds, the component writes no clocks beyond 70-130 % of the defaults;
// the limits themselves are allowed, as the page allows them.
TEST(NvControlClocks, ClocksOutsideTheLimitsAreRefused) {
    // The refused pairs lie 1 MHz outside one limit, apart from 60000/60000. With defaults of
    // 300/500 the range is 210 to 390 for the core and 350 to 650 for the memory, so 390/650 and
    // 210/350 are the outermost pairs that pass.
    const struct {
        Clocks clocks;
        bool applied;
    } kCases[] = {{{391, 500}, false}, {{209, 500}, false},     {{300, 651}, false},
                  {{300, 349}, false}, {{60000, 60000}, false}, {{390, 650}, true},
                  {{210, 350}, true}};
    for (const auto& c : kCases) {
        HostRig r;
        r.Detect();
        r.WriteUserClocks(c.clocks.first, c.clocks.second);
        // The result says that the component was started, not that the clocks were taken: it is
        // the same for refused clocks, which show up in the lines instead.
        EXPECT_EQ(r.StartComponent(), kShellStarted);
        const std::string text =
            std::to_string(c.clocks.first) + "," + std::to_string(c.clocks.second);
        if (c.applied) {
            EXPECT_EQ(r.card.Get("clocks3d"), text);
            EXPECT_TRUE(r.lines.empty()) << text;
        } else {
            EXPECT_EQ(r.card.Get("clocks3d"), "300,500") << text;
            EXPECT_EQ(r.card.Get("sets"), "0") << text;
            ASSERT_EQ(r.lines.size(), 1u) << text;
            EXPECT_NE(r.lines[0].find("refused core " + std::to_string(c.clocks.first) + " MHz"),
                      std::string::npos)
                << r.lines[0];
        }
    }
}

// The card code learns it from the clocks read back after the start: the page and the readouts
// show what the card runs.
TEST(NvControlClocks, ClocksTheDriverRefusesAreSaid) {
    HostRig r;
    CVgaAdapter& a = r.Detect();
    // Set after Detect, so the clocks are read normally and the refusal meets the new ones alone.
    r.card.Set("reject", "1");
    EXPECT_FALSE(a.SetClocks(330, 550, true));
    // With the clocks refused there is nothing to keep or roll back, so no question is asked even
    // though the test was requested.
    EXPECT_TRUE(r.t.question.requests.empty());
    EXPECT_EQ(r.card.Get("clocks3d"), "300,500");
    EXPECT_EQ(r.Current(), Clocks(300, 500));
    EXPECT_EQ(a.ClocksNotTakenLine(), "The card runs at 300/500 MHz: it did not take 330/550 MHz.");
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_NE(r.lines[0].find("did not take core 330 MHz / memory 550 MHz"), std::string::npos)
        << r.lines[0];
}

TEST(NvControlClocks, OtherStartsAreNotTheComponent) {
    HostRig r;
    // ShellExecute reports success with a value above 32. This call differs from the component's
    // start in its parameters, the next one in its verb.
    EXPECT_LE(r.driver->ShellExecute("open", "rundll32.exe", "shell32.dll,Control_RunDLL", "", 1),
              32);
    EXPECT_LE(r.driver->ShellExecute("print", "rundll32.exe", "NvCpl.dll,NvStartup", "", 1), 32);
    // No Detect has run in this rig, so the value would be here only if one of the two calls had
    // started the component.
    EXPECT_FALSE(r.Value("Homer"));
}

TEST(NvControlClocks, TheTweakKeyIsTheFirstNvidiaDisplayControllers) {
    // The last argument is the PCI class code: 0x03 in its top byte is a display controller, 0x04
    // a multimedia device. The audio function shares the card's vendor and the other card shares
    // its class, so both vendor and class must match.
    const auto audio = PciHardwareIds(0x10DE, 0x0E0F, 0xD7A0, 0xC0DE, 0xA1, 0x040300);
    const auto other = PciHardwareIds(0x1002, 0x6779, 0x1028, 0x2120, 0x00, 0x030000);
    const auto card = PciHardwareIds(0x10DE, 0x0322, 0xD7A0, 0xC0DE, 0xA1, 0x030000);
    const struct {
        std::vector<std::vector<std::string>> devices;
        std::string key;
    } kCases[] = {
        {{other, audio, card}, kNtHardwareKey},
        {{other, audio}, ""},
        {{}, ""},
    };
    for (const auto& c : kCases) {
        test::FakeDeviceList devices;
        for (const auto& ids : c.devices) devices.Add(ids);
        EXPECT_EQ(NvidiaHardwareKey(&devices), c.key);
    }
}

// This machine's own libraries, never its X server: the display named does not exist.
TEST(NvControlClocks, TheSystemsLibrariesAreFoundBesideEachOther) {
    NvControlPaths paths = SystemNvControlPaths();
    EXPECT_TRUE(std::filesystem::is_regular_file(paths.x11Library)) << paths.x11Library;
    // The NV-CONTROL path is built beside libX11 even when that library is not installed, so its
    // existence is checked separately below.
    EXPECT_EQ(std::filesystem::path(paths.nvCtrlLibrary).parent_path(),
              std::filesystem::path(paths.x11Library).parent_path());
    EXPECT_EQ(std::filesystem::path(paths.nvCtrlLibrary).filename(), "libXNVCtrl.so.0");
    paths.displayName = ":kestrone-no-such-display";
    NvControl control(paths);
    const NvControl::State state = control.Open();
    const bool installed = std::filesystem::exists(paths.nvCtrlLibrary);
    // Either outcome is right, depending on the machine: with the library present Open gets as far
    // as the display, without it Open stops earlier and names the package.
    EXPECT_EQ(state, installed ? NvControl::State::kNoDisplay : NvControl::State::kNoLibrary);
    EXPECT_NE(control.Why().find(installed ? "does not open" : "libxnvctrl0"), std::string::npos)
        << control.Why();
}

}  // namespace
}  // namespace kestrone
