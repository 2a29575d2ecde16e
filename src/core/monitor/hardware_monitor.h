#pragma once

#include <cstdint>
#include <string>

#include "monitor/card_bus.h"
#include "ports/ports.h"
#include "ports/registry_types.h"

namespace kestrone {

class CRegistryKey;

// A fan of the card. FAN1 is the controlled card fan (duty register 0x81, never measured);
// FAN2 and FAN3 are measured through their tachometer counts.
struct FanItem {
    uint8_t Addr = 0;         // tachometer count register
    uint8_t LoLimitAddr = 0;  // count limit register
    double Value = 0;         // RPM
    double LoLimit = 0;       // RPM
    double LoBound = 0;
    bool Enable = false;
    bool ShotDown = false;
    bool EnableWarning = false;
    bool Beep = false;
    int32_t Status = 0;
    double HiTemp = 0;  // smart fan thresholds, °C
    double LoTemp = 0;
    double DefHiTemp = 0;
    double DefLoTemp = 0;
    double FanLevel = 0;  // 0.0 low, 1.0 middle, 2.0 high
    uint8_t HiSpeed = 0;  // duty bytes of the three levels
    uint8_t LoSpeed = 0;
    uint8_t MidSpeed = 0;
    bool SmartFAN = false;
};

// A temperature; Value in whole °C, the raw register value.
struct TempItem {
    uint8_t Addr = 0;
    uint8_t LoLimitAddr = 0;
    uint8_t HiLimitAddr = 0;
    double Value = 0;
    double LoLimit = 0;
    double HiLimit = 0;
    double DefHiLimit = 0;
    double DefLoLimit = 0;
    double LoBound = 0;
    double HiBound = 0;
    bool Enable = false;
    bool OutOfRange = false;
    bool ShotDown = false;
    bool EnableWarning = false;
    bool Beep = false;
    int32_t Status = 0;
};

// A supply voltage, in volts, measured in 8 mV counts behind the divider R1 over R2.
struct VoltItem {
    uint8_t Addr = 0;
    uint8_t LoLimitAddr = 0;
    uint8_t HiLimitAddr = 0;
    double Value = 0;
    double LoLimit = 0;
    double HiLimit = 0;
    double DefHiLimit = 0;
    double DefLoLimit = 0;
    double LoBound = 0;
    double HiBound = 0;
    bool Enable = false;
    bool OutOfRange = false;
    bool ShotDown = false;
    bool EnableWarning = false;
    bool Beep = false;
    int32_t R1 = 0;
    int32_t R2 = 0;
    int32_t Status = 0;
};

// Item status codes of a poll and result codes of the monitor's operations.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusVoltHigh = 10;
inline constexpr int kStatusVoltLow = 11;
inline constexpr int kStatusDisabled = 21;
inline constexpr int kStatusTempHigh = 30;
inline constexpr int kStatusTempLow = 31;

inline constexpr int kResultShutdown = 3;
inline constexpr int kResultNoSettings = 11;
inline constexpr int kResultNoSource = 12;
inline constexpr int kResultSmartFanOff = 21;
inline constexpr int kResultTempOutOfRange = 30;
inline constexpr int kResultTempRefused = 31;
inline constexpr int kResultVoltRefused = 41;
inline constexpr int kResultNoDivider = 42;

inline constexpr uint8_t kFanDutyRegister = 0x81;

// The card's hardware-monitor chip: one record per sensor item, the chip-wide settings and
// their copy in the settings tree, the reading and limit programming, the once-a-second
// poll with its alarms and the smart fan.
class CHardwareMonitor {
public:
    // The current machine's ports and the card bus library of the program folder.
    CHardwareMonitor();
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
    // Runs the fan at full duty, saves the settings and closes the bus; once only.
    void Finalize();
    bool CheckBeepAlarm();
    void SoundAlarm();
    bool CheckShutdownTimer();
    int ShutdownWindows();

    // --- Smart fan.
    int UpdateSmartFan(FanItem* fan, TempItem* temp, uint8_t reg);
    int SetSmartFan(FanItem* fan, double hiTemp, double loTemp, bool on);
    int RestoreFanDefaults(FanItem* fan);

    // --- State, in the order of the chip model.
    bool ChipResponding = false;
    FanItem FAN[3];
    TempItem Temp[3];
    VoltItem Volt[7];
    bool BeepAlarm = false;
    uint32_t Time = 0;
    std::string m_strPath;
    HKEY m_Root = HKEY_LOCAL_MACHINE;
    uint8_t FanDivAddr = 0;
    uint8_t FanDiv = 0;
    uint8_t ChipID = 0;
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
    // One register write; the bus status (0: the chip took it).
    uint16_t Write(uint8_t index, uint8_t value);
    // Writes a fan duty and remembers it until the chip has taken it.
    void WriteDuty(uint8_t reg, uint8_t duty);
    void LoadItem(const CRegistryKey& key, const std::string& itemPath, const char* name);
    void SaveItem(CRegistryKey& key, const std::string& itemPath, const char* name);
    void PollTemp(TempItem* item);
    void PollVolt(VoltItem* item);
    int64_t Counter() const;

    Ports ports_;
    bool finalized_ = false;
    // Whether every register read since the start of the poll reached the chip.
    bool readsAnswered_ = true;
    bool lastReadAnswered_ = true;
    // A duty the chip has not taken yet (a failed write), made again at the next poll.
    bool dutyPending_ = false;
    uint8_t dutyRegister_ = kFanDutyRegister;
    uint8_t dutyWanted_ = 0xFF;
    // The power-off of the lasting condition has been requested.
    bool shutdownRequested_ = false;
};

}  // namespace kestrone
