#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "monitor/hardware_monitor.h"

namespace kestrone {

// What the metrics show beside the monitor's items.
struct MetricsExtras {
    std::optional<uint16_t> coreMHz, memoryMHz;  // unset: clocks not known (no series)
    uint64_t alerts = 0;
    uint64_t mailsSent = 0, mailsFailed = 0;
    uint64_t logRecordsWritten = 0, logWriteFailures = 0;
};

// The monitor's state in the Prometheus text exposition format (version 0.0.4): readings
// and limits of the enabled items with their units in the names, each item's alarm state,
// the fan level, the clocks, whether the chip answers, and the alert counters. Replaces
// *out, whose capacity is kept from one update to the next.
void ComposeMetrics(const CHardwareMonitor& monitor, const MetricsExtras& extras, std::string* out);

}  // namespace kestrone
