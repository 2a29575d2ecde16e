/*
 * Carries the monitor's state out as metrics text after an update. Publish() gathers the last
 * update's clocks and counters and the mail tally, has ComposeMetrics() write them into text_, and
 * hands that same text to the endpoint and the textfile. Either target works without the other,
 * and the constructor opens the endpoint once, with no later try.
 */
#include "document/metrics_publisher.h"

#include "config/registry_key.h"

namespace kestrone {

MetricsSettings ReadMetricsSettings(IRegistryStore* store, const std::string& settingsPath) {
    CRegistryKey key(store);
    key.SetRoot(HKEY_LOCAL_MACHINE);
    MetricsSettings s;
    s.address = key.ReadString(settingsPath, "MetricsAddress");
    s.textfile = key.ReadString(settingsPath, "MetricsTextfile");
    return s;
}

CMetricsPublisher::CMetricsPublisher(const Ports& ports, const MetricsSettings& settings)
    : ports_(ports), settings_(settings) {
    if (settings_.address.empty()) return;
    IMetricsServers* servers = ports_.metrics;
    if (!servers) {
        Tell("metrics: this machine has no metrics endpoint");
        return;
    }
    std::string error;
    endpoint_ = servers->Listen(settings_.address, &error);
    if (!endpoint_) Tell("metrics: " + error);
}

// Without a debug output the message is dropped.
void CMetricsPublisher::Tell(const std::string& text) const {
    if (IDebugOutput* debug = ports_.debug) debug->OutputDebugString(text.c_str());
}

void CMetricsPublisher::Publish(const CPeriodicUpdate& update) {
    // With no target left, even after a failed Listen(), the text is not composed and Text() stays
    // empty.
    if (!endpoint_ && settings_.textfile.empty()) return;
    const CKestroneDoc& doc = update.Doc();
    const UpdateResult& r = update.Last();
    const CPeriodicUpdate::Counts& counts = update.GetCounts();
    MetricsExtras x;
    x.coreMHz = r.coreMHz;
    x.memoryMHz = r.memoryMHz;
    x.alerts = counts.alerts;
    x.logRecordsWritten = counts.logRecordsWritten;
    x.logWriteFailures = counts.logWriteFailures;
    // The document has no sender while mail is off, and the mail counters then stay at 0.
    if (doc.m_pMail) {
        const MailTally tally = doc.m_pMail->Tally();
        x.mailsSent = tally.sent;
        x.mailsFailed = tally.failed;
    }
    ComposeMetrics(doc.m_Monitor, x, &text_);
    if (endpoint_) endpoint_->Publish(text_);

    if (settings_.textfile.empty()) return;
    // Replaced whole (a temporary file beside it, then renamed), so node-exporter never
    // reads half a file; never through a link, which could aim the write at any file the
    // program may write.
    IFiles* files = ports_.files;
    std::string why = files ? std::string() : "this machine writes no files";
    // With no file port the call is skipped and why keeps its text.
    const bool written = files && files->ReplaceFile(settings_.textfile, text_, false, &why);
    // Speaks only when the state changes: three failed updates followed by a good one give two
    // messages, one at the first failure and one at the recovery.
    if (!written && !textfileFailing_)
        Tell("metrics: cannot write " + settings_.textfile + (why.empty() ? "" : ": " + why));
    if (written && textfileFailing_) Tell("metrics: " + settings_.textfile + " written again");
    textfileFailing_ = !written;
}

}  // namespace kestrone
