/*
 * Turns the monitor's state and the extra counters into metrics text. ComposeMetrics() goes
 * through the quantities one family at a time: Items() picks the enabled items of an array, and
 * Writer appends the header, the samples and the numbers to the caller's string. The order is
 * fixed: chip state, temperatures, voltages, fans, clocks, counters.
 */
#include "document/metrics_text.h"

#include <charconv>
#include <cmath>

namespace kestrone {

namespace {

// The settings tree's item names, so a series points at the item a user configures.
const char* const kTempNames[3] = {"Temp1", "Temp2", "Temp3"};
const char* const kVoltNames[3] = {"Volt1", "Volt2", "Volt3"};
// Entry i names element i of the monitor's array, so a caller that starts further into one must
// shift the other alike.
const char* const kFanNames[3] = {"FAN1", "FAN2", "FAN3"};

// Appends to the caller's string through a reference, so that string must outlive the writer.
// Family() comes once for each name, directly before its samples, because the format keeps a
// family's lines together.
class Writer {
public:
    explicit Writer(std::string* out) : out_(*out) { out_.clear(); }

    void Family(const char* name, const char* type, const char* help) {
        out_ += "# HELP ";
        out_ += name;
        out_ += ' ';
        out_ += help;
        out_ += "\n# TYPE ";
        out_ += name;
        out_ += ' ';
        out_ += type;
        out_ += '\n';
    }
    // A null item gives a sample without a label. The item is not escaped, so it must hold no
    // quote, backslash or line break; a value of 45 for Temp1 ends in {item="Temp1"} 45.
    void Sample(const char* name, const char* item, double value) {
        out_ += name;
        if (item) {
            out_ += "{item=\"";
            out_ += item;
            out_ += "\"}";
        }
        out_ += ' ';
        Number(value);
        out_ += '\n';
    }

private:
    void Number(double v) {
        // std::to_chars would write "nan" and "inf"; these are the spellings the format uses.
        if (std::isnan(v)) {
            out_ += "NaN";
        } else if (std::isinf(v)) {
            out_ += v > 0 ? "+Inf" : "-Inf";
        } else {
            // Enough for both forms: a whole number here has at most 15 digits and a sign, and the
            // shortest form of a double takes at most 24 characters.
            char buf[32];
            // Whole numbers (counts, clocks in hertz) as plain digits, not "2.5e+08".
            const bool whole = std::fabs(v) < 1e15 && v == std::trunc(v);
            // Below 1e15 the cast to int64_t cannot overflow and loses nothing. 250000000.0 is
            // written as 250000000, while 1.5 takes the other branch and stays 1.5.
            const auto r = whole ? std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v))
                                 : std::to_chars(buf, buf + sizeof buf, v);
            // std::to_chars writes no terminating zero, so the end comes from r.ptr.
            out_.append(buf, r.ptr);
        }
    }
    std::string& out_;
};

// One family over the enabled items of an array.
template <typename Item, typename Get>
void Items(Writer& w, const Item* items, int count, const char* const* names, const char* name,
           const char* type, const char* help, Get get) {
    // Looks through the items before writing, so that a family with none enabled leaves no header
    // without samples.
    bool any = false;
    for (int i = 0; i < count; ++i) any = any || items[i].Enable;
    if (!any) return;
    w.Family(name, type, help);
    for (int i = 0; i < count; ++i)
        if (items[i].Enable) w.Sample(name, names[i], get(items[i]));
}

}  // namespace

void ComposeMetrics(const CHardwareMonitor& m, const MetricsExtras& x, std::string* out) {
    Writer w(out);
    w.Family("kestrone_chip_responding", "gauge",
             "1 when every register read of the last poll reached the monitor chip.");
    // The item series below are written whatever this gauge says, so a reader of the metrics needs
    // it to tell a silent chip from real readings.
    w.Sample("kestrone_chip_responding", nullptr, m.ChipResponding ? 1 : 0);

    using T = TempItem;
    Items(w, m.Temp, 3, kTempNames, "kestrone_temperature_celsius", "gauge",
          "Card temperature reading.", [](const T& t) { return t.Value; });
    Items(w, m.Temp, 3, kTempNames, "kestrone_temperature_high_limit_celsius", "gauge",
          "Temperature alarm: upper limit.", [](const T& t) { return t.HiLimit; });
    Items(w, m.Temp, 3, kTempNames, "kestrone_temperature_low_limit_celsius", "gauge",
          "Temperature alarm: lower limit.", [](const T& t) { return t.LoLimit; });
    // The state and the warning switch are separate series: an item can be out of range while its
    // warning is off.
    Items(w, m.Temp, 3, kTempNames, "kestrone_temperature_out_of_range", "gauge",
          "1 while the temperature is outside its limits.",
          [](const T& t) { return t.OutOfRange ? 1.0 : 0.0; });
    Items(w, m.Temp, 3, kTempNames, "kestrone_temperature_warning_enabled", "gauge",
          "1 when leaving the limits raises an alert.",
          [](const T& t) { return t.EnableWarning ? 1.0 : 0.0; });

    using V = VoltItem;
    Items(w, m.Volt, 3, kVoltNames, "kestrone_voltage_volts", "gauge",
          "Supply voltage reading (Volt1 AGP VDDQ, Volt2 NVVDD).",
          [](const V& v) { return v.Value; });
    Items(w, m.Volt, 3, kVoltNames, "kestrone_voltage_high_limit_volts", "gauge",
          "Voltage alarm: upper limit.", [](const V& v) { return v.HiLimit; });
    Items(w, m.Volt, 3, kVoltNames, "kestrone_voltage_low_limit_volts", "gauge",
          "Voltage alarm: lower limit.", [](const V& v) { return v.LoLimit; });
    Items(w, m.Volt, 3, kVoltNames, "kestrone_voltage_out_of_range", "gauge",
          "1 while the voltage is outside its limits.",
          [](const V& v) { return v.OutOfRange ? 1.0 : 0.0; });
    Items(w, m.Volt, 3, kVoltNames, "kestrone_voltage_warning_enabled", "gauge",
          "1 when leaving the limits raises an alert.",
          [](const V& v) { return v.EnableWarning ? 1.0 : 0.0; });

    // FAN1 is driven, never measured: its level is what there is to show.
    Items(w, m.FAN, 1, kFanNames, "kestrone_fan_level", "gauge",
          "Card fan level: 0 low, 1 middle, 2 high.", [](const FanItem& f) { return f.FanLevel; });
    // Array and names both start at their second element, so the first sample is FAN2 with the
    // label FAN2.
    Items(w, m.FAN + 1, 2, kFanNames + 1, "kestrone_fan_speed_rpm", "gauge", "Measured fan speed.",
          [](const FanItem& f) { return f.Value; });
    Items(w, m.FAN + 1, 2, kFanNames + 1, "kestrone_fan_low_limit_rpm", "gauge",
          "Fan alarm: lowest speed.", [](const FanItem& f) { return f.LoLimit; });

    // Tests whether the clock is known, not its value: a known clock of 0 is still written. 250
    // MHz becomes 250000000 hertz.
    if (x.coreMHz) {
        w.Family("kestrone_core_clock_hertz", "gauge", "Graphics core clock.");
        w.Sample("kestrone_core_clock_hertz", nullptr, *x.coreMHz * 1e6);
    }
    if (x.memoryMHz) {
        w.Family("kestrone_memory_clock_hertz", "gauge", "Memory clock.");
        w.Sample("kestrone_memory_clock_hertz", nullptr, *x.memoryMHz * 1e6);
    }

    const struct {
        const char* name;
        const char* help;
        uint64_t value;
    } counters[] = {
        {"kestrone_alerts_total", "Alert lines dispatched (a change of the abnormal state).",
         x.alerts},
        {"kestrone_alert_mails_sent_total", "Alert mail messages delivered.", x.mailsSent},
        {"kestrone_alert_mails_failed_total",
         "Alert mail messages given up on (refused, unusable address, queue full).", x.mailsFailed},
        {"kestrone_log_records_written_total", "Records written to the error log.",
         x.logRecordsWritten},
        {"kestrone_log_write_failures_total", "Records that could not be written to the error log.",
         x.logWriteFailures},
    };
    // Counters are written at 0 too, so each series exists before its first event. As doubles they
    // stay exact up to 2^53.
    for (const auto& c : counters) {
        w.Family(c.name, "counter", c.help);
        w.Sample(c.name, nullptr, static_cast<double>(c.value));
    }
}

}  // namespace kestrone
