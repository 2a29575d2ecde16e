/*
 * Checks the metrics text composed from a hardware monitor and a set of extras, without a running
 * document or an endpoint. The fixture fills the fields by hand, a test changes what it is about,
 * and the text is then composed anew from the present state. Single lines are searched for rather
 * than the whole text compared, and promtool judges the format.
 */
#include "document/metrics_text.h"

#include <gtest/gtest.h>

#include "support/scrape.h"

namespace kestrone {
namespace {

// A card as the factory settings describe it: Temp1, Volt1, Volt2, the driven FAN1 and a
// measured FAN2; Temp2, Temp3, Volt3 and FAN3 switched off.
class MetricsText : public ::testing::Test {
protected:
    // Default ports put no device behind the monitor; the readings are written straight into its
    // fields.
    MetricsText() : monitor(Ports{}, "") {
        monitor.ChipResponding = true;
        TempItem& t = monitor.Temp[0];
        t.Enable = t.EnableWarning = true;
        t.Value = 47;
        t.HiLimit = 60;
        t.LoLimit = 5;
        VoltItem& agp = monitor.Volt[0];
        agp.Enable = true;
        // Three decimals on purpose: the metric has to show 1.504, not a value rounded for
        // display.
        agp.Value = 1.504;
        agp.HiLimit = 1.65;
        agp.LoLimit = 1.35;
        VoltItem& nv = monitor.Volt[1];
        // Out of range is set while the warning is left alone, so the text must show 1 for the
        // state and 0 for the warning: the two do not depend on each other.
        nv.Enable = nv.OutOfRange = true;
        nv.Value = 1.9;
        monitor.FAN[0].Enable = true;
        // The driven fan is reported by its level, the measured one below by its speed and low
        // limit.
        monitor.FAN[0].FanLevel = 1;
        monitor.FAN[1].Enable = true;
        monitor.FAN[1].Value = 3214;
        monitor.FAN[1].LoLimit = 1500;
        // Clocks are given in MHz and published in hertz: 250 becomes 250000000.
        extras.coreMHz = 250;
        extras.memoryMHz = 500;
        extras.alerts = 3;
        extras.mailsSent = 2;
        extras.mailsFailed = 4;
        extras.logRecordsWritten = 3;
    }
    std::string Text() {
        // The string starts out filled to prove that composing replaces the old content instead of
        // appending to it.
        std::string text = "left over from the last update";
        ComposeMetrics(monitor, extras, &text);
        return text;
    }
    CHardwareMonitor monitor;
    MetricsExtras extras;
};

TEST_F(MetricsText, EveryEnabledItemWithItsLimitsAndState) {
    const std::string text = Text();
    for (const char* line : {
             "kestrone_chip_responding 1\n",
             "kestrone_temperature_celsius{item=\"Temp1\"} 47\n",
             "kestrone_temperature_high_limit_celsius{item=\"Temp1\"} 60\n",
             "kestrone_temperature_low_limit_celsius{item=\"Temp1\"} 5\n",
             "kestrone_temperature_out_of_range{item=\"Temp1\"} 0\n",
             "kestrone_temperature_warning_enabled{item=\"Temp1\"} 1\n",
             "kestrone_voltage_volts{item=\"Volt1\"} 1.504\n",
             "kestrone_voltage_high_limit_volts{item=\"Volt1\"} 1.65\n",
             "kestrone_voltage_volts{item=\"Volt2\"} 1.9\n",
             "kestrone_voltage_out_of_range{item=\"Volt2\"} 1\n",
             "kestrone_voltage_warning_enabled{item=\"Volt2\"} 0\n",
             "kestrone_fan_level{item=\"FAN1\"} 1\n",
             "kestrone_fan_speed_rpm{item=\"FAN2\"} 3214\n",
             "kestrone_fan_low_limit_rpm{item=\"FAN2\"} 1500\n",
             "kestrone_core_clock_hertz 250000000\n",
             "kestrone_memory_clock_hertz 500000000\n",
             "# TYPE kestrone_alerts_total counter\nkestrone_alerts_total 3\n",
             "kestrone_alert_mails_sent_total 2\n",
             "kestrone_alert_mails_failed_total 4\n",
             "kestrone_log_records_written_total 3\n",
             "kestrone_log_write_failures_total 0\n",
             "# TYPE kestrone_temperature_celsius gauge\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // The names are searched for in the whole text, so an item that is switched off may not appear
    // even with a zero value.
    for (const char* absent : {"Temp2", "Temp3", "Volt3", "FAN3", "left over"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

TEST_F(MetricsText, WhatIsNotKnownHasNoSeries) {
    // An unknown clock is an empty optional. Its series has to vanish, since a 0 would read as a
    // measured clock.
    extras.coreMHz.reset();
    extras.memoryMHz.reset();
    monitor.ChipResponding = false;
    for (FanItem& f : monitor.FAN) f.Enable = false;
    const std::string text = Text();
    EXPECT_EQ(text.find("clock_hertz"), std::string::npos);
    // With each fan off, the TYPE lines of the fan metrics must be gone as well, as they would
    // contain this prefix.
    EXPECT_EQ(text.find("kestrone_fan"), std::string::npos);
    // The chip's state is the exception: it stays in the text as 0, so a silent chip can be told
    // from missing metrics.
    EXPECT_NE(text.find("kestrone_chip_responding 0\n"), std::string::npos);
}

TEST_F(MetricsText, PromtoolAcceptsIt) {
    std::string report;
    EXPECT_EQ(test::PromtoolCheck(Text(), &report), 0) << report;
    // Lint findings do not fail promtool: none are wanted either.
    EXPECT_EQ(report, "");
    // In binary floating point this sum is 0.30000000000000004, not 0.3.
    monitor.Temp[0].Value = 0.1 + 0.2;  // numbers that need all their digits
    EXPECT_EQ(test::PromtoolCheck(Text(), &report), 0) << report;
}

}  // namespace
}  // namespace kestrone
