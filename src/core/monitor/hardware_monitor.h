#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/card_bus.h"
#include "monitor/chip_identity.h"
#include "monitor/monitor_items.h"
#include "monitor/smart_fan.h"
#include "ports/ports.h"
#include "ports/registry_types.h"

namespace kestrone {

// The card's hardware-monitor chip: one record per sensor item and the chip-wide settings
// (their copy in the settings tree is CMonitorSettings'), the reading and limit programming,
// the once-a-second poll with its alarms, and the smart fan (CSmartFan) on FAN1.
class CHardwareMonitor : public MonitorItems {
public:
    // The given ports and the card bus library at `busLibrary` (absolute path).
    CHardwareMonitor(const Ports& ports, const std::string& busLibrary);
    CHardwareMonitor(const CHardwareMonitor&) = delete;
    CHardwareMonitor& operator=(const CHardwareMonitor&) = delete;

    // --- Settings.
    bool LoadSettings(HKEY root, const std::string& path);  // true: failed
    // Writes every item's settings in one transaction: all of them or none.
    bool SaveSettings(HKEY root, const std::string& path);
    // The same, to the tree the monitor was initialised from (what a page's OK calls).
    bool SaveNow();
    bool LoadDefaults(HKEY root, const std::string& path);
    int ReloadSettings(HKEY root, const std::string& sourcePath);

    // --- Reading and limits.
    int ReadFan(FanItem* item);
    int SetFanLimit(FanItem* item, double rpm);
    int ReadTemp(TempItem* item);
    int ProgramTempLimits(TempItem* item, double hi, double lo);
    int ReadVolt(VoltItem* item);
    int ProgramVoltLimits(VoltItem* item, double hi, double lo);
    int WriteRegister(uint8_t index, uint8_t value);
    void ApplyLimits();
    int SetTempLimits(TempItem* item, double hi, double lo, bool warn, bool beep, bool shut);
    int SetVoltLimits(VoltItem* item, double hi, double lo, bool warn, bool beep, bool shut);
    int RestoreTempDefaults(TempItem* item);
    int RestoreVoltDefaults(VoltItem* item);

    // --- Life cycle and poll.
    int Initialize(HKEY root, const std::string& path);
    int Poll();
    bool IsChipResponding() const { return ChipResponding; }
    // What answered at ChipID when the monitor last asked; nothing is read from or written
    // to the chip until it has named itself as one the monitor knows.
    const ChipIdentification& ChipIdentity() const { return chipIdentity_; }
    bool IsChipTaken() const { return chipState_ == ChipState::kTaken; }
    // Lines for the user about the chip (refused, lost, found again) since the last call.
    std::vector<std::string> TakeChipNews();
    // Runs the fan at full duty, saves the settings and closes the bus; once only. False when
    // the settings could not be saved.
    bool Finalize();
    bool CheckBeepAlarm();
    void SoundAlarm();
    bool CheckShutdownTimer();
    int ShutdownWindows();
    // Seconds until the lasting condition's power-off request, on the count CheckShutdownTimer
    // keeps: 30 at the first poll with the condition, 1 at the 30th. -1 while none will come:
    // no condition, the chip silent, the request made, or a system the request is not made on.
    int ShutdownSecondsLeft() const;

    // --- Smart fan.
    int UpdateSmartFan(FanItem* fan, TempItem* temp, uint8_t reg);
    int SetSmartFan(FanItem* fan, double hiTemp, double loTemp, bool on);
    int RestoreFanDefaults(FanItem* fan);

    // --- State; the items and chip-wide settings are MonitorItems'.
    bool ChipResponding = false;
    bool BeepAlarm = false;
    std::string m_strPath;
    HKEY m_Root = HKEY_LOCAL_MACHINE;
    uint8_t m_RegIndex = 0;
    // No reading before the first transfer: 0xFF is what the chip gives for a missing one.
    uint8_t m_Data = 0xFF;
    int64_t m_Frequency = 1;
    int64_t m_TimerStart = 0;
    int64_t m_TimerNow = 0;
    int32_t ShutdownDelay = 30;
    CCardBus m_Bus;

private:
    // One register read; a failed transfer reads as 0xFF and marks the poll's reads as failed.
    uint8_t ReadRegister(uint8_t index);
    // Asks the chip at ChipID who it is (reads only); true when it is one to drive.
    bool IdentifyChip();
    // Whether a transfer may reach the chip: identified first when it never was.
    bool ChipTaken();
    // While the chip is not taken, the poll asks again: at once after it was lost, once a
    // minute when it never was (a bus that appears later, another chip).
    void RetryChip();
    int64_t NowMs() const;
    // One register write; the bus status (0: the chip took it).
    uint16_t Write(uint8_t index, uint8_t value);
    void PollTemp(TempItem* item);
    void PollVolt(VoltItem* item);
    int64_t Counter() const;
    // Whole seconds from the start of the shutdown count to its last poll.
    int64_t ShutdownSecondsCounted() const;
    // Whether ShutdownWindows asks the power port on this system.
    bool RequestsPowerOff() const;

    Ports ports_;
    bool finalized_ = false;
    bool finalSaved_ = true;
    bool initialized_ = false;

    enum class ChipState { kUntried, kTaken, kRefused, kLost };
    ChipState chipState_ = ChipState::kUntried;
    ChipIdentification chipIdentity_;
    std::optional<CustomChipRule> customRule_;
    int64_t lastIdentifyMs_ = 0;
    std::vector<std::string> chipNews_;
    // Whether every register read since the start of the poll reached the chip.
    bool readsAnswered_ = true;
    bool lastReadAnswered_ = true;
    CSmartFan smartFan_;
    // The power-off of the lasting condition has been requested.
    bool shutdownRequested_ = false;
    // The last poll found a condition that counts toward the power-off.
    bool shutdownCondition_ = false;
};

}  // namespace kestrone
