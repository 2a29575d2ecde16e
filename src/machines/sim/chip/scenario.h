#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrone::simchip {

// What a scenario fault acts on.
enum class Sensor { Temp1, Volt1, Volt2, Volt3, Fan1, Fan2, Fan3, All };

enum class FaultKind {
    NoResponse,  // the chip acknowledges nothing: reads fail, writes are lost (sensor ignored)
    Stuck,       // the reading keeps the value it had when the fault began
    Spike,       // the reading is raised by `amount` (°C, volts at the rail, RPM)
    Drift,       // the reading moves by `amount` per minute since the fault began
};

struct Fault {
    int64_t startMs = 0;
    int64_t endMs = 0;
    FaultKind kind = FaultKind::Spike;
    Sensor sensor = Sensor::Temp1;
    double amount = 0;
};

struct LoadPoint {
    double seconds = 0;
    double load = 0;  // 0 idle .. 1 full load
};

// A rail measured through a resistor divider: the pin sees volts * R2 / (R1 + R2).
struct Rail {
    double volts = 0;
    double r1 = 0, r2 = 1;
    double droop = 0;  // volts lost at full load
};

// Everything the simulated chip starts from, as read from "chip-scenario.ini".
struct Scenario {
    uint32_t port = 0x40;          // bus port value the chip sits on
    uint8_t address = 0x5C;        // 8-bit bus address, direction bit clear
    std::string type = "W83782D";  // the part it is, as chip_models.h names them
    uint32_t seed = 1;

    double ambient = 30;
    double temperature = 42;
    double idleRise = 20;
    double loadRise = 50;
    double fanCooling = 0.5;  // share of the rise that full duty removes
    double timeConstant = 20;

    double fan1MinRpm = 1200, fan1MaxRpm = 4800;
    double fan2Rpm = 4300, fan3Rpm = 0;
    uint8_t duty = 0xFF;
    uint8_t fanDivisor = 0x50;  // register 0x47: FAN1 and FAN2 divided by 2

    Rail rails[3] = {{1.50, 0, 1, 0.0}, {1.40, 0, 1, 0.03}, {3.30, 10, 10, 0.0}};
    int noise = 1;  // deterministic noise of the voltage counts, ± counts

    std::vector<LoadPoint> load = {{0, 0.1}};
    double loopSeconds = 0;  // > 0: the load profile repeats

    std::vector<Fault> faults;
};

// Parses the scenario text; unknown keys are errors so a typing slip does not go unseen.
bool ParseScenario(const std::string& text, Scenario* out, std::string* error);
// Far above any scenario written by hand; a larger file is refused, not read.
inline constexpr size_t kMaxScenarioBytes = 1 << 20;
bool LoadScenarioFile(const std::string& path, Scenario* out, std::string* error);

}  // namespace kestrone::simchip
