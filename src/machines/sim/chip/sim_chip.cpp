/*
 * Simulates a hardware monitor behind a byte-level bus interface. Start, WriteByte, ReadByte and
 * Stop move a small phase machine and a register pointer, while Advance steps the temperature and
 * fan model up to the clock's present time. Reads go through Peek to Compute, which turns model
 * values into register counts after applying the active faults. State is brought up to date
 * lazily, so code that reads or changes what the model depends on has to call Advance first.
 */
#include "sim/chip/sim_chip.h"

#include <algorithm>
#include <cmath>

namespace kestrone::simchip {

namespace {

constexpr int64_t kStepMs = 250;
constexpr double kStepSeconds = kStepMs / 1000.0;
constexpr int64_t kLongestCatchUpMs = 3'600'000;  // an hour settles any state
constexpr double kFanSpinSeconds = 2.0;
constexpr double kTachClock = 1350000.0;  // counts × RPM × divisor

int SensorIndex(Sensor s) {
    return static_cast<int>(s);
}

// Scrambles the bits so that neighbouring time slots give unrelated noise; unsigned overflow
// simply wraps, which keeps the result repeatable.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

uint8_t ClampByte(double v) {
    // Written as a negated comparison so that NaN also yields 0; converting NaN to an integer
    // would be undefined.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

int Divisor(uint8_t divisorRegister, int fan) {
    if (fan == 2) return 2;  // FAN3 has a fixed divisor
    // FAN1 uses bits 5:4 and FAN2 bits 7:6. With 0x50 both fields hold 1, so both divisors are 1
    // << 1 = 2.
    int bits = (divisorRegister >> (fan == 0 ? 4 : 6)) & 3;
    return 1 << bits;
}

}  // namespace

// Copies the scenario, so later faults change only this chip, and keeps the clock pointer, which
// must outlive it. An unknown type falls back to the W83782D model.
SimChip::SimChip(const Scenario& scenario, IClock* clock)
    : scenario_(scenario),
      model_(FindChipModel(scenario.type) ? FindChipModel(scenario.type)
                                          : FindChipModel("W83782D")),
      clock_(clock) {
    originTicks_ = clock_->QueryPerformanceCounter();
    // At least 1, because NowMs divides by it.
    frequency_ = std::max<int64_t>(1, clock_->QueryPerformanceFrequency());
    temperature_ = scenario_.temperature;
    regs_[reg::kDuty] = scenario_.duty;
    regs_[reg::kFanDivisor] = scenario_.fanDivisor;
    regs_[reg::kConfig] = 0x01;
    PowerOnIdentity(*model_, scenario_.address >> 1, regs_);
    // The fan starts at the steady speed for its duty instead of spinning up: 0xFF gives 4800 RPM
    // with the default limits.
    fan1Rpm_ = scenario_.fan1MinRpm +
               (scenario_.fan1MaxRpm - scenario_.fan1MinRpm) * scenario_.duty / 255.0;
}

int64_t SimChip::NowMs() const {
    int64_t ticks = clock_->QueryPerformanceCounter() - originTicks_;
    // Whole seconds and the remainder are scaled apart so that a large tick count does not
    // overflow when multiplied by 1000. At 1,000,000 ticks a second, 2,500,000 ticks give 2000 +
    // 500 ms.
    return ticks / frequency_ * 1000 + (ticks % frequency_) * 1000 / frequency_;
}

// Interpolates linearly between load points, which must be non-empty and in ascending time. With
// 0.1 at 0 s and 0.9 at 10 s, 5 s gives 0.5; outside the points the nearest end's load holds.
double SimChip::LoadAt(double seconds) const {
    if (loadOverride_ >= 0) return loadOverride_;
    const auto& pts = scenario_.load;
    if (scenario_.loopSeconds > 0) seconds = std::fmod(seconds, scenario_.loopSeconds);
    if (seconds <= pts.front().seconds) return pts.front().load;
    for (size_t i = 1; i < pts.size(); ++i) {
        if (seconds <= pts[i].seconds) {
            double span = pts[i].seconds - pts[i - 1].seconds;
            double f = span > 0 ? (seconds - pts[i - 1].seconds) / span : 1.0;
            return pts[i - 1].load + (pts[i].load - pts[i - 1].load) * f;
        }
    }
    return pts.back().load;
}

void SimChip::Advance() {
    int64_t now = NowMs();
    // Bounds the loop to 14,400 steps after a long pause; older model time is skipped.
    if (now - modelMs_ > kLongestCatchUpMs) modelMs_ = now - kLongestCatchUpMs;
    if (modelMs_ + kStepMs > now) return;
    // The exact share of the gap closed in one step of exponential decay: about 0.0124 for a time
    // constant of 20 s.
    const double heat = 1.0 - std::exp(-kStepSeconds / scenario_.timeConstant);
    const double spin = 1.0 - std::exp(-kStepSeconds / kFanSpinSeconds);
    // Duty is read once for the whole catch-up, so whoever changes the register must advance the
    // model beforehand.
    const double duty = regs_[reg::kDuty] / 255.0;
    const double cooling = 1.0 - scenario_.fanCooling * duty;
    const double fanTarget =
        scenario_.fan1MinRpm + (scenario_.fan1MaxRpm - scenario_.fan1MinRpm) * duty;
    while (modelMs_ + kStepMs <= now) {
        modelMs_ += kStepMs;
        double load = LoadAt(modelMs_ / 1000.0);
        // With the defaults, load 0.1 and full duty, this is 30 + (20 + 5) * 0.5 = 42.5 °C.
        double equilibrium =
            scenario_.ambient + (scenario_.idleRise + scenario_.loadRise * load) * cooling;
        temperature_ += (equilibrium - temperature_) * heat;
        fan1Rpm_ += (fanTarget - fan1Rpm_) * spin;
    }
}

bool SimChip::NotResponding(int64_t nowMs) const {
    for (const Fault& f : scenario_.faults)
        if (f.kind == FaultKind::NoResponse && nowMs >= f.startMs && nowMs < f.endMs) return true;
    return false;
}

// Adds up the faults active on this sensor, from startMs inclusive to endMs exclusive. A drift of
// 2 per minute has added 3 after 90 s. Stuck only sets the flag; Compute does the holding.
double SimChip::Sensed(Sensor sensor, double value, int64_t nowMs, bool* stuck) const {
    *stuck = false;
    for (const Fault& f : scenario_.faults) {
        if (nowMs < f.startMs || nowMs >= f.endMs) continue;
        if (f.sensor != sensor && f.sensor != Sensor::All) continue;
        switch (f.kind) {
            case FaultKind::Spike:
                value += f.amount;
                break;
            case FaultKind::Drift:
                value += f.amount * (nowMs - f.startMs) / 60000.0;
                break;
            case FaultKind::Stuck:
                *stuck = true;
                break;
            case FaultKind::NoResponse:
                break;
        }
    }
    return value;
}

uint8_t SimChip::VoltCount(int rail, int64_t nowMs, bool* stuck) {
    const Rail& r = scenario_.rails[rail];
    double volts = r.volts - r.droop * LoadAt(nowMs / 1000.0);
    volts = Sensed(static_cast<Sensor>(SensorIndex(Sensor::Volt1) + rail), volts, nowMs, stuck);
    // Converts rail volts to 8 mV counts at the pin: 3.30 V behind 10:10 is 1.65 V, or 206.25,
    // which rounds to 206 before noise.
    double counts = volts * r.r2 / (r.r1 + r.r2) / 0.008;
    int noise = 0;
    if (scenario_.noise > 0) {
        // Noise depends only on seed, rail and 250 ms slot, so repeated reads within a slot agree.
        // The modulo maps it to -noise .. +noise.
        uint32_t h = Mix(scenario_.seed * 0x9E3779B9u ^ static_cast<uint32_t>(nowMs / kStepMs) ^
                         (static_cast<uint32_t>(rail) << 24));
        noise = static_cast<int>(h % (2 * scenario_.noise + 1)) - scenario_.noise;
    }
    return ClampByte(std::floor(counts + 0.5) + noise);
}

uint8_t SimChip::FanCount(int fan, double rpm, int64_t nowMs, bool* stuck) {
    rpm = Sensed(static_cast<Sensor>(SensorIndex(Sensor::Fan1) + fan), rpm, nowMs, stuck);
    // A stopped fan gives no pulses and reads 0xFF; leaving here also avoids a division by zero.
    if (rpm < 1) return 0xFF;
    // Slower fans count higher: 4800 RPM with divisor 2 gives 140.6, stored as 140.
    double count = kTachClock / (rpm * Divisor(regs_[reg::kFanDivisor], fan));
    return count >= 255 ? 0xFF : static_cast<uint8_t>(std::max(1.0, count));
}

uint8_t SimChip::AlarmBits(int64_t nowMs) {
    uint8_t bits = 0;
    const uint8_t volts[3][3] = {{reg::kVolt1, reg::kVolt1High, reg::kVolt1Low},
                                 {reg::kVolt2, reg::kVolt2High, reg::kVolt2Low},
                                 {reg::kVolt3, reg::kVolt3High, reg::kVolt3Low}};
    for (int i = 0; i < 3; ++i) {
        // Limits are compared with the computed reading, so faults and noise can raise alarms; a
        // value equal to its limit does not.
        uint8_t v = Compute(volts[i][0], nowMs);
        if (v > regs_[volts[i][1]] || v < regs_[volts[i][2]]) bits |= static_cast<uint8_t>(1 << i);
    }
    uint8_t t = Compute(reg::kTemp1, nowMs);
    if (t > regs_[reg::kTemp1High] || t < regs_[reg::kTemp1Low]) bits |= 0x10;
    // A fan alarms when it turns slower than its limit, that is its count is higher.
    if (regs_[reg::kFan1Limit] && Compute(reg::kFan1, nowMs) > regs_[reg::kFan1Limit]) bits |= 0x40;
    if (regs_[reg::kFan2Limit] && Compute(reg::kFan2, nowMs) > regs_[reg::kFan2Limit]) bits |= 0x80;
    return bits;
}

uint8_t SimChip::Compute(uint8_t index, int64_t nowMs) {
    // Stays -1 for the alarm and plain registers, which must return inside the switch because the
    // code after it indexes the stuck arrays with it.
    int sensor = -1;
    uint8_t value = regs_[index];
    bool stuck = false;
    switch (index) {
        case reg::kTemp1: {
            double t = Sensed(Sensor::Temp1, temperature_, nowMs, &stuck);
            value = ClampByte(std::trunc(t));
            sensor = SensorIndex(Sensor::Temp1);
            break;
        }
        case reg::kVolt1:
        case reg::kVolt2:
        case reg::kVolt3: {
            int rail = index - reg::kVolt1;
            value = VoltCount(rail, nowMs, &stuck);
            sensor = SensorIndex(Sensor::Volt1) + rail;
            break;
        }
        case reg::kFan1:
        case reg::kFan2:
        case reg::kFan3: {
            int fan = index - reg::kFan1;
            double rpm = fan == 0 ? fan1Rpm_ : fan == 1 ? scenario_.fan2Rpm : scenario_.fan3Rpm;
            value = FanCount(fan, rpm, nowMs, &stuck);
            sensor = SensorIndex(Sensor::Fan1) + fan;
            break;
        }
        case reg::kAlarms:
            return AlarmBits(nowMs);
        default:
            return IdentityRead(*model_, regs_, index);
    }
    if (!stuck) {
        stuckHeld_[sensor] = false;
        return value;
    }
    // The first read under a stuck fault latches the finished register byte, and later reads
    // repeat it. A read with no stuck fault active releases the latch.
    if (!stuckHeld_[sensor]) {
        stuckHeld_[sensor] = true;
        stuckValue_[sensor] = value;
    }
    return static_cast<uint8_t>(stuckValue_[sensor]);
}

uint8_t SimChip::Peek(uint8_t index) {
    Advance();
    int64_t now = NowMs();
    if (NotResponding(now)) return 0xFF;
    return Compute(index, now);
}

// The pointer survives a new start, so a master writes the register index, restarts with the read
// bit set and reads from there.
bool SimChip::Start(uint8_t addressByte) {
    // A chip that does not respond acknowledges nothing, not even its address.
    if ((addressByte & 0xFE) != scenario_.address || NotResponding(NowMs())) {
        phase_ = Phase::Idle;
        return false;
    }
    phase_ = (addressByte & 1) ? Phase::Read : Phase::Pointer;
    return true;
}

bool SimChip::WriteByte(uint8_t value) {
    switch (phase_) {
        case Phase::Pointer:
            pointer_ = value;
            phase_ = Phase::Write;
            return true;
        case Phase::Write: {
            // The step must precede the store, or the new duty would be applied to time that has
            // already passed.
            Advance();  // the old duty acted until now
            if (!NotResponding(NowMs())) {
                switch (pointer_) {
                    case reg::kTemp1:
                    case reg::kVolt1:
                    case reg::kVolt2:
                    case reg::kVolt3:
                    case reg::kFan1:
                    case reg::kFan2:
                    case reg::kFan3:
                    case reg::kAlarms:
                        break;  // read-only
                    default:
                        if (IdentityReadOnly(*model_, pointer_)) break;
                        regs_[pointer_] = value;
                        ++writes_[pointer_];
                }
            }
            // Steps even when the write was dropped, so the rest of a block lands in the right
            // registers; after 0xFF it wraps to 0.
            ++pointer_;
            return true;
        }
        default:
            return false;
    }
}

uint8_t SimChip::ReadByte(bool /*ack*/) {
    if (phase_ != Phase::Read) return 0xFF;
    return Peek(pointer_++);
}

void SimChip::Stop() {
    // A write and a repeated start before one stop count as a single transfer.
    if (phase_ != Phase::Idle) ++transfers_;
    phase_ = Phase::Idle;
}

void SimChip::SetTemperature(double celsius) {
    // Elapsed time is settled first; otherwise the next Advance would apply it to the new
    // temperature.
    Advance();
    temperature_ = celsius;
}

void SimChip::InjectFault(const Fault& fault) {
    // Fault times are on the NowMs scale, milliseconds since this chip was constructed.
    scenario_.faults.push_back(fault);
}
void SimChip::ClearFaults() {
    scenario_.faults.clear();
}

double SimChip::Temperature() {
    Advance();
    return temperature_;
}

}  // namespace kestrone::simchip
