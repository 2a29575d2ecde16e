#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ports/clock.h"
#include "ports/command_runner.h"
#include "ports/registry_store.h"

namespace kestrone {

// The display driver of the simulated machine as far as the program can see it: its
// control-panel component, started through the shell with "rundll32.exe", creates the
// clock key "Homer" and the default-clock values, and applies the user's clocks, each
// start taking `delayMs` of machine time.
struct SimDriverSettings {
    // Full name of the key the driver keeps its per-device tweak values in, for example
    // HKEY_CURRENT_USER\Software\NVIDIA Corporation\Global\NVtweak\Devices\...\Hardware.
    std::string hardwareKey;
    uint16_t deviceNumber = 0x0322;
    uint32_t homer = 0x5A3C19E7;        // the clock key the component creates
    uint16_t core = 250, memory = 400;  // the card's default clocks
    uint16_t core3D = 0, memory3D = 0;  // 3D defaults; 0 when the driver has none
    bool writesDefaults = true;  // false: the driver offers no "Bart" (the maker's table is used)
    uint32_t delayMs = 400;      // how long a start of the component takes
    // A card that does not run every clock it is given: with takesClocks false it stays on
    // its defaults; maxCore and maxMemory (0: none) are the fastest it runs.
    bool takesClocks = true;
    uint16_t maxCore = 0, maxMemory = 0;
    // Where the applied clocks are kept for the chip's thermal model (an INI file,
    // section "Clocks", keys "Core" and "Memory"); empty for nowhere.
    std::string appliedClocksFile;
};

// Reads [Driver] of a machine description: HardwareKey, DeviceNumber, Homer, Core, Memory,
// Core3D, Memory3D, WritesDefaults, DelayMs, TakesClocks, MaxCore, MaxMemory. Unset keys keep
// the defaults above.
SimDriverSettings LoadSimDriverSettings(const std::string& descriptionFile);

class SimNvDriver final : public ICommandRunner {
public:
    SimNvDriver(IRegistryStore* store, IClock* clock, SimDriverSettings settings);

    intptr_t ShellExecute(const std::string& verb, const std::string& file,
                          const std::string& parameters, const std::string& directory,
                          int show) override;

    // Completes every start whose time has come.
    void Pump();
    // What Windows start does to the card: the component runs when it is registered to
    // start with Windows (and applies the user's clocks); otherwise the card runs at its
    // default clocks. Either way the applied-clocks record is written.
    void StartWindows();

    struct Start {
        std::string file, parameters;
    };
    const std::vector<Start>& starts() const { return starts_; }
    uint16_t appliedCore() const { return appliedCore_; }
    uint16_t appliedMemory() const { return appliedMemory_; }
    const SimDriverSettings& settings() const { return settings_; }

private:
    void Run();
    void RecordApplied(uint16_t core, uint16_t mem);
    int64_t Now() const;

    IRegistryStore* store_;
    IClock* clock_;
    SimDriverSettings settings_;
    std::vector<int64_t> pending_;  // due times in counter ticks
    std::vector<Start> starts_;
    uint16_t appliedCore_ = 0, appliedMemory_ = 0;
};

// A clock that lets the simulated driver finish its work while the program sleeps.
class SimDriverClock final : public IClock {
public:
    SimDriverClock(IClock* inner, SimNvDriver* driver) : inner_(inner), driver_(driver) {}
    SimDriverClock(std::unique_ptr<IClock> inner, SimNvDriver* driver)
        : owned_(std::move(inner)), inner_(owned_.get()), driver_(driver) {}
    void SetDriver(SimNvDriver* driver) { driver_ = driver; }
    IClock* inner() const { return inner_; }

    int64_t QueryPerformanceCounter() override { return inner_->QueryPerformanceCounter(); }
    int64_t QueryPerformanceFrequency() override { return inner_->QueryPerformanceFrequency(); }
    void Sleep(uint32_t milliseconds) override {
        inner_->Sleep(milliseconds);
        if (driver_) driver_->Pump();
    }
    LocalTime GetLocalTime() override { return inner_->GetLocalTime(); }
    int64_t SinceBootMillis() override { return inner_->SinceBootMillis(); }

private:
    std::unique_ptr<IClock> owned_;
    IClock* inner_;
    SimNvDriver* driver_;
};

}  // namespace kestrone
