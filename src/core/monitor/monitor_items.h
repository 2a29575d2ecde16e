#pragma once

#include <cstdint>

namespace kestrone {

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

// Whether a reading counts as out of range for its alarms, lamps and reports: only a reading
// the user keeps switched on. A switched-off item keeps the flag of its last read (the smart
// fan still reads Temp1) or of a refused limit.
template <class Item>
bool AlarmsOutOfRange(const Item& item) {
    return item.Enable && item.OutOfRange;
}

// What the settings tree keeps of the chip: the chip-wide values and one record per item,
// in the order of the chip model.
struct MonitorItems {
    FanItem FAN[3];
    TempItem Temp[3];
    VoltItem Volt[7];
    uint32_t Time = 0;
    uint8_t FanDivAddr = 0;
    uint8_t FanDiv = 0;
    uint8_t ChipID = 0;
};

}  // namespace kestrone
