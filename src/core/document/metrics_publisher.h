#pragma once

#include <memory>
#include <string>

#include "document/metrics_text.h"
#include "document/periodic_update.h"
#include "ports/metrics_server.h"
#include "ports/ports.h"

namespace kestrone {

// Where the metrics go; both empty (the default) means no metrics at all. Kept beside the
// card's settings values: "MetricsAddress" and "MetricsTextfile" (REG_SZ) under
// HKEY_LOCAL_MACHINE\<settings key>.
struct MetricsSettings {
    std::string address;   // the endpoint's "HOST:PORT" (or a port alone: loopback)
    std::string textfile;  // node-exporter's textfile form, replaced whole after each update
    bool Enabled() const { return !address.empty() || !textfile.empty(); }
};

MetricsSettings ReadMetricsSettings(IRegistryStore* store, const std::string& settingsPath);

// Takes the monitor's state after each update to the metrics endpoint and the textfile.
// Problems (an address it cannot listen on, a textfile it cannot write) are told once on
// the machine's debug output; the update goes on as it does without metrics.
class CMetricsPublisher {
public:
    CMetricsPublisher(const Ports& ports, const MetricsSettings& settings);
    CMetricsPublisher(const CMetricsPublisher&) = delete;
    CMetricsPublisher& operator=(const CMetricsPublisher&) = delete;

    void Publish(const CPeriodicUpdate& update);
    // The endpoint's port; 0 without one.
    int Port() const { return endpoint_ ? endpoint_->Port() : 0; }
    const std::string& Text() const { return text_; }

private:
    void Tell(const std::string& text) const;

    Ports ports_;
    MetricsSettings settings_;
    std::unique_ptr<IMetricsEndpoint> endpoint_;
    std::string text_;
    bool textfileFailing_ = false;
};

}  // namespace kestrone
