#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/driver/sim_nv_driver.h"
#include "ports/choice_list.h"
#include "ports/command_runner.h"
#include "ports/countdown_question.h"
#include "ports/device_list.h"
#include "ports/display.h"
#include "support/forwarding_store.h"
#include "support/test_machine.h"

namespace kestrone::test {

class FakeDeviceList final : public IDeviceList {
public:
    std::optional<std::vector<PresentDevice>> PresentDevices() override {
        ++calls;
        return devices;
    }
    // Adds a device with its hardware-ID list.
    void Add(std::vector<std::string> ids) {
        devices->push_back({PresentDevice::Status::kOk, std::move(ids)});
    }
    void AddWithStatus(PresentDevice::Status status) { devices->push_back({status, {}}); }

    std::optional<std::vector<PresentDevice>> devices = std::vector<PresentDevice>{};
    int calls = 0;
};

// A display whose driver lists `modes`; a change that succeeds makes its mode current.
class FakeDisplay final : public IDisplay {
public:
    bool EnumDisplaySettings(uint32_t index, DisplayModeRecord* mode) override {
        ++enumCalls;
        if (index >= modes.size()) return false;
        *mode = modes[index];
        return true;
    }
    ScreenCaps GetScreenCaps() override { return caps; }
    long ChangeDisplaySettings(const DisplayModeRecord& mode, uint32_t flags) override {
        changes.push_back({mode, flags});
        if (changeResult == DISP_CHANGE_SUCCESSFUL)
            caps = {static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                    static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)};
        return changeResult;
    }
    void AddMode(uint32_t w, uint32_t h, uint32_t bits, uint32_t rate) {
        DisplayModeRecord m;
        m.dmPelsWidth = w, m.dmPelsHeight = h, m.dmBitsPerPel = bits, m.dmDisplayFrequency = rate;
        modes.push_back(m);
    }

    struct Change {
        DisplayModeRecord mode;
        uint32_t flags;
    };
    std::vector<DisplayModeRecord> modes;
    ScreenCaps caps{1024, 768, 32, 75};
    std::vector<Change> changes;
    long changeResult = DISP_CHANGE_SUCCESSFUL;
    int enumCalls = 0;
};

// A combo box: its texts and selection.
class RecordingChoiceList final : public IChoiceList {
public:
    void Clear() override {
        items.clear();
        selection = -1;
    }
    int AddString(const std::string& text) override {
        items.push_back(text);
        return static_cast<int>(items.size()) - 1;
    }
    int GetCount() const override { return static_cast<int>(items.size()); }
    int GetCurSel() const override { return selection; }
    void SetCurSel(int index) override {
        selection = index >= 0 && index < GetCount() ? index : -1;
    }
    std::string Selected() const { return selection >= 0 ? items[selection] : std::string(); }

    std::vector<std::string> items;
    int selection = -1;
};

// Answers countdown questions from a script; without one it lets the count run out on the
// clock (ticks x 100 ms) and answers as the request says for a time-out.
class ScriptedQuestion final : public ICountdownQuestion {
public:
    explicit ScriptedQuestion(ManualClock* clock) : clock_(clock) {}
    int Run(const CountdownRequest& request) override {
        requests.push_back(request);
        if (!answers.empty()) {
            int a = answers.front();
            answers.pop_front();
            return a;
        }
        clock_->Advance(int64_t{request.ticks} * 100);
        return request.timeoutAction == CountdownRequest::kYes ? kCountdownYes : kCountdownNo;
    }
    std::deque<int> answers;
    std::vector<CountdownRequest> requests;

private:
    ManualClock* clock_;
};

// Passes everything to another store and counts the value reads by name.
class CountingStore final : public ForwardingStore {
public:
    using ForwardingStore::ForwardingStore;
    std::optional<RegValue> GetValue(HKEY r, std::string_view p, std::string_view n) override {
        ++reads_[std::string(n)];
        return inner_->GetValue(r, p, n);
    }
    int Reads(const std::string& name) const {
        auto it = reads_.find(name);
        return it == reads_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, int> reads_;
};

// A TestMachine with the adapter's ports: a device list, a display and a question from the
// fakes above, and the simulated NVIDIA driver (its component runs when the program sleeps
// on the manual clock).
class AdapterTestMachine {
public:
    AdapterTestMachine();
    ~AdapterTestMachine();

    // Windows 98 or Windows XP.
    void Use98();
    void UseXP();
    // The simulated driver's settings (its hardware key follows the platform by default).
    void SetDriver(const SimDriverSettings& settings);
    // Writes the version resource of "nvcpl.dll" (and "nvopengl.dll" when asked) into the
    // machine's system folder.
    void WriteDriverFiles(const std::string& fileVersion, bool openGlToo = true);
    // The card at `path` (PCI\VEN_...\instance), entered where the platform looks for it.
    void AddCard(const std::string& path, const std::string& cls = "Display",
                 const std::string& driver = "{4D36E968-E325-11CE-BFC1-08002BE10318}\\0000");
    std::string SystemFolder() const;
    void WriteTorvel(const std::string& text);

    Ports ports() const;

    TestMachine m;
    FakeDeviceList devices;
    FakeDisplay display;
    ScriptedQuestion question{&m.clock};
    std::unique_ptr<SimNvDriver> driver;
    std::unique_ptr<SimDriverClock> clock;

private:
    void Install();
    std::unique_ptr<ScopedPorts> scope_;
};

// The card of the simulated machines: an FX 5200 (0322) of model C0DE from maker D7A0.
inline constexpr const char kTestMaker[] = "D7A0";
inline constexpr const char kTestCardId[] = "PCI\\VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1";
inline constexpr const char kNtHardwareKey[] =
    "HKEY_CURRENT_USER\\Software\\NVIDIA Corporation\\Global\\NVtweak\\Devices\\"
    "VEN_10DE&DEV_0322&SUBSYS_C0DED7A0&REV_A1&INST00\\Hardware";
inline constexpr const char k98HardwareKey[] =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\DISPLAY\\0000\\NVIDIA\\"
    "NVTweak\\Hardware";

}  // namespace kestrone::test
