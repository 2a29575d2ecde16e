#pragma once

#include <cstdint>

#include "ports/clock.h"
#include "sim/chip/chip_models.h"
#include "sim/chip/scenario.h"

namespace kestrone::simchip {

// The register map of the simulated monitor chip.
namespace reg {
inline constexpr uint8_t kVolt1 = 0x20;  // AGP VDDQ, 8 mV counts at the pin
inline constexpr uint8_t kVolt2 = 0x21;  // NVVDD
inline constexpr uint8_t kVolt3 = 0x22;  // +3.3 V, behind a 1:1 divider
inline constexpr uint8_t kTemp1 = 0x27;  // card temperature, whole °C
inline constexpr uint8_t kFan1 = 0x28;   // tachometer counts (0xFF: stopped)
inline constexpr uint8_t kFan2 = 0x29;
inline constexpr uint8_t kFan3 = 0x2A;
inline constexpr uint8_t kVolt1High = 0x2B;
inline constexpr uint8_t kVolt1Low = 0x2C;
inline constexpr uint8_t kVolt2High = 0x2D;
inline constexpr uint8_t kVolt2Low = 0x2E;
inline constexpr uint8_t kVolt3High = 0x2F;
inline constexpr uint8_t kVolt3Low = 0x30;
inline constexpr uint8_t kTemp1High = 0x39;
inline constexpr uint8_t kTemp1Low = 0x3A;
inline constexpr uint8_t kFan1Limit = 0x3B;
inline constexpr uint8_t kFan2Limit = 0x3C;
inline constexpr uint8_t kFan3Limit = 0x3D;
inline constexpr uint8_t kConfig = 0x40;
inline constexpr uint8_t kAlarms = 0x41;      // bit per reading outside its limits, read only
inline constexpr uint8_t kFanDivisor = 0x47;  // bits 5:4 FAN1, 7:6 FAN2: divisor 1, 2, 4, 8
inline constexpr uint8_t kBusAddress = 0x48;
inline constexpr uint8_t kBankSelect = 0x4E;
inline constexpr uint8_t kVendorId = 0x4F;
inline constexpr uint8_t kChipId = 0x58;
inline constexpr uint8_t kDuty = 0x81;  // card fan drive, 0 .. 0xFF (full)
}  // namespace reg

// One monitor chip as a device on the bus sees it: acknowledges its own address, takes a
// register pointer after a write start, writes the following bytes from the pointer on and
// answers reads from the pointer on (the pointer steps after each byte). Readings come from
// a thermal model driven by the scenario's load profile and the duty register, on the time
// of the clock it is given, plus the scenario's faults.
class SimChip {
public:
    SimChip(const Scenario& scenario, IClock* clock);

    // --- The device on the bus.
    // A (repeated) start with the 8-bit address byte; true when the chip acknowledges.
    bool Start(uint8_t addressByte);
    // A byte of a write phase; true when acknowledged.
    bool WriteByte(uint8_t value);
    // A byte of a read phase; `ack` false ends it.
    uint8_t ReadByte(bool ack);
    void Stop();
    uint8_t address() const { return scenario_.address; }
    uint32_t port() const { return scenario_.port; }

    // --- Control and inspection for tests and tools.
    // The register as the bus would read it now (faults included), without a transfer.
    uint8_t Peek(uint8_t index);
    // Sets a register as if the bus had written it (faults ignored).
    void Poke(uint8_t index, uint8_t value) { regs_[index] = value; }
    // Overrides the load profile from now on (0 .. 1); a negative value returns to it.
    void SetLoad(double load) { loadOverride_ = load; }
    // Sets the die temperature of the model, °C.
    void SetTemperature(double celsius);
    void InjectFault(const Fault& fault);
    void ClearFaults();
    double Temperature();  // model temperature, °C
    int64_t NowMs() const;
    uint64_t transfers() const { return transfers_; }
    // Counts of register writes since construction, by register index.
    uint32_t WriteCount(uint8_t index) const { return writes_[index]; }

private:
    void Advance();
    double LoadAt(double seconds) const;
    uint8_t Compute(uint8_t index, int64_t nowMs);
    // The reading with the faults of the moment; *stuck when a stuck fault holds it.
    double Sensed(Sensor sensor, double value, int64_t nowMs, bool* stuck) const;
    uint8_t VoltCount(int rail, int64_t nowMs, bool* stuck);
    uint8_t FanCount(int fan, double rpm, int64_t nowMs, bool* stuck);
    uint8_t AlarmBits(int64_t nowMs);
    bool NotResponding(int64_t nowMs) const;

    Scenario scenario_;
    const ChipModel* model_;
    IClock* clock_;
    int64_t originTicks_ = 0;
    int64_t frequency_ = 1;
    int64_t modelMs_ = 0;  // the model's time, ms since power-on

    double temperature_ = 0;
    double fan1Rpm_ = 0;
    double loadOverride_ = -1;

    uint8_t regs_[256] = {};
    uint32_t writes_[256] = {};
    // Stuck faults hold the value of the reading when they began.
    static constexpr int kSensors = 7;
    bool stuckHeld_[kSensors] = {};
    double stuckValue_[kSensors] = {};

    enum class Phase { Idle, Pointer, Write, Read };
    Phase phase_ = Phase::Idle;
    uint8_t pointer_ = 0;
    uint64_t transfers_ = 0;
};

}  // namespace kestrone::simchip
