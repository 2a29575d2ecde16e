#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "adapter/nv_tweak_keys.h"
#include "ports/ports.h"

namespace kestrone {

class CVgaCard;

// One clock with its allowed range, in MHz.
struct CClockRange {
    uint16_t value = 0, maximum = 0, minimum = 0;
};

// Clocks the card did not take: what was asked, and what it runs at instead.
struct ClocksNotTaken {
    uint16_t askedCore = 0, askedMemory = 0, runCore = 0, runMemory = 0;
};
// "The card runs at 300/600 MHz: it did not take 350/650 MHz." (core/memory)
std::string ClocksNotTakenText(const ClocksNotTaken& clocks);

// The clock state of a card: its default and current core and memory clocks with their
// limits, where the defaults come from (the driver, or the clock table when the driver gives
// none), loading at start, and the setting of new clocks through the driver's tweak values.
class CCardClocks {
public:
    // `card` and `keys` outlive the clock state (the card owns both).
    CCardClocks(const Ports& ports, const CVgaCard& card, CNvTweakKeys& keys);
    CCardClocks(const CCardClocks&) = delete;
    CCardClocks& operator=(const CCardClocks&) = delete;

    // Learns the clocks of the identified card, its tweak keys set up, and leaves the card
    // on the clocks the program shows.
    void Init();

    void SetDefaults(uint16_t core, uint16_t mem);
    void GetCurrentClocks(uint16_t& core, uint16_t& mem) const;
    void GetDefaultClocks(uint16_t& core, uint16_t& mem) const;
    void GetClockLimits(uint16_t& coreMax, uint16_t& coreMin, uint16_t& memMax,
                        uint16_t& memMin) const;
    // False, with nothing changed, when the clocks are unknown or outside the limits; false
    // after a roll-back when the test countdown could not be shown. After the write the
    // driver's component reports what the card runs at; when that is not what was asked
    // (beyond the driver's rounding of 1 MHz) the current clocks are the card's, NotTaken()
    // says so, no test runs and the answer is false.
    bool SetClocks(uint16_t core, uint16_t mem, bool test);
    // What the last SetClocks asked that the card did not take; none after one it took.
    const std::optional<ClocksNotTaken>& NotTaken() const { return notTaken_; }
    // False, with nothing changed, when the current clocks are unknown.
    bool SetLoadOnStartup(bool on);
    // Whether the clocks could be learnt from the driver (or the table): without the
    // driver's "Homer" they decode to nonsense, and a clock of 0 MHz is none.
    bool CurrentClocksKnown() const { return currentKnown_; }
    bool DefaultClocksKnown() const { return defaultsKnown_; }
    bool WithinLimits(uint16_t core, uint16_t mem) const;
    bool IsLoadOnStartup() const { return loadOnStartup_; }
    bool Has3DClocks() const { return has3D_; }
    bool UsesIniDefaults() const { return iniDefaults_; }

    uint32_t Encode(uint16_t core, uint16_t mem, uint32_t key) const;
    void Decode(uint32_t value, uint32_t key, uint16_t* core, uint16_t* mem) const;

private:
    void ReadTorvel();
    void LoadFromTorvel();
    void LoadFromDriver();
    // Writes the clocks and has the component apply them; false when the card runs others
    // (then kept as the current and the user's clocks).
    bool Apply(uint16_t core, uint16_t mem);
    // The clocks the component read back from the card at its last start, when it said.
    bool ReadRunning(uint16_t* core, uint16_t* mem) const;
    // Restarts the component with the user-clock value set to these clocks, so that the
    // card runs what the program shows after the start-up restarts (which ran without the
    // user's value); the registry is left as it was.
    void LeaveCardOn(uint16_t core, uint16_t mem);
    void SetCurrent(uint16_t core, uint16_t mem) {
        currentCore_.value = core;
        currentMem_.value = mem;
        currentKnown_ = core != 0 && mem != 0;
    }
    // Reads the five values; when "Homer" is missing restarts the component once and
    // reads them again.
    void ReadClockValuesWithHomer(NvClockValues* values);
    void Sleep(uint32_t ms) const;
    const char* DefaultName() const { return has3D_ ? "Bart3D" : "Bart"; }
    const char* UserName() const { return has3D_ ? "Krusty3D" : "Krusty"; }
    // Written by the component at each start: the clocks the card runs at, encoded.
    const char* RunningName() const { return has3D_ ? "Running3D" : "Running"; }
    static uint32_t DefaultValue(const NvClockValues& v, bool has3D) {
        return has3D ? v.bart3D : v.bart;
    }
    static uint32_t UserValue(const NvClockValues& v, bool has3D) {
        return has3D ? v.krusty3D : v.krusty;
    }

    Ports ports_;
    const CVgaCard& card_;
    CNvTweakKeys& keys_;

    // Current core, current memory, default core, default memory.
    CClockRange currentCore_, currentMem_, defaultCore_, defaultMem_;
    bool loadOnStartup_ = false;
    bool has3D_ = false;
    bool iniDefaults_ = false;
    bool currentKnown_ = false;
    bool defaultsKnown_ = false;
    uint16_t iniCore_ = 0, iniCore3D_ = 0, iniMemory_ = 0, iniMemory3D_ = 0;
    std::optional<ClocksNotTaken> notTaken_;
};

}  // namespace kestrone
