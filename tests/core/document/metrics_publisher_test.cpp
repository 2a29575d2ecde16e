/*
 * Runs the metrics publisher against a simulated machine. A document is started on the machine's
 * ports, a periodic update is built on it, and after a tick the publisher is handed that update.
 * What it made of it is then read back from its own text, from an HTTP scrape on loopback, from
 * the textfile or from the debug lines. The tick has to come before the publishing, since the text
 * shows what the update last saw.
 */
#include "document/metrics_publisher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/program_machine.h"
#include "support/scrape.h"
#include "support/temp_dir.h"

namespace kestrone {
namespace {

using test::ProgramMachine;

// GoogleTest builds a new fixture for each test, so settings, clock and debug lines do not carry
// over from one test to the next.
class MetricsPublisherTest : public ::testing::Test {
protected:
    void Set(const std::string& values) {
        // The values follow the key's header as raw registry file lines, so each has to bring its
        // own quotes and line feed.
        m.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + m.SettingsKey() + "]\n" + values);
    }
    ProgramMachine m;
};

TEST_F(MetricsPublisherTest, OffUnlessTheSettingsNameAPlace) {
    const MetricsSettings settings = ReadMetricsSettings(m.ports().store, m.SettingsKey());
    EXPECT_FALSE(settings.Enabled());
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    CMetricsPublisher metrics(m.ports(), settings);
    update.Tick();
    metrics.Publish(update);
    // The publisher was handed a real tick, and still opens no port, composes no text and says
    // nothing.
    EXPECT_EQ(metrics.Port(), 0);
    EXPECT_EQ(metrics.Text(), "");
    EXPECT_TRUE(m.debug.lines.empty());
}

// The endpoint on loopback serves what the update saw, and promtool accepts it.
TEST_F(MetricsPublisherTest, TheEndpointServesTheLastUpdate) {
    // Port 0 lets the system pick a free port, so a port already in use cannot fail the test;
    // Port() then tells which one it was.
    Set("\"MetricsAddress\"=\"127.0.0.1:0\"\n");
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    CMetricsPublisher metrics(m.ports(), ReadMetricsSettings(m.ports().store, doc.m_strRegPath));
    ASSERT_GT(metrics.Port(), 0) << ::testing::PrintToString(m.debug.lines);
    m.chip->chip().SetTemperature(52);
    m.clock.Advance(1000);
    update.Tick();
    metrics.Publish(update);
    const test::HttpReply reply = test::HttpGet(metrics.Port(), "/metrics");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, metrics.Text());
    // The expected number comes from the monitor, not from the 52 set above. The search has a line
    // feed right after the digits, so the reading must come out as a whole number.
    const std::string temp = std::to_string(static_cast<int>(doc.m_Monitor.Temp[0].Value));
    EXPECT_NE(reply.body.find("kestrone_temperature_celsius{item=\"Temp1\"} " + temp + "\n"),
              std::string::npos)
        << reply.body;
    EXPECT_NE(reply.body.find("kestrone_chip_responding 1\n"), std::string::npos);
    EXPECT_NE(reply.body.find("kestrone_core_clock_hertz 250000000\n"), std::string::npos);
    std::string report;
    EXPECT_EQ(test::PromtoolCheck(reply.body, &report), 0) << report;
    EXPECT_EQ(report, "");
}

// An alert counts once; its log record and its mail are counted where they went.
TEST_F(MetricsPublisherTest, AlertsLogRecordsAndMailsAreCounted) {
    // The address list holds one usable and one unusable entry, which is why one mail sent and one
    // mail failed are expected below.
    Set("\"MetricsTextfile\"=\"" + m.program.path() +
        "/kestrone.prom\"\n\"ErrorLog\"=dword:1\n"
        "\"EMailEnable\"=dword:1\n\"EMail\"=\"a@x.com;not-an-address\"\n");
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    CMetricsPublisher metrics(m.ports(), ReadMetricsSettings(m.ports().store, doc.m_strRegPath));
    auto& chip = m.chip->chip();
    // The spike starts at the chip's present time and lasts 600000 ms, so the tick 1000 ms later
    // falls well inside it.
    chip.InjectFault({chip.NowMs(), chip.NowMs() + 600000, simchip::FaultKind::Spike,
                      simchip::Sensor::Temp1, 70});
    m.clock.Advance(1000);
    ASSERT_TRUE(update.Tick().alertLine);
    metrics.Publish(update);
    const std::string text = test::ReadFileText(m.program.path() + "/kestrone.prom");
    EXPECT_EQ(text, metrics.Text());
    for (const char* line :
         {"kestrone_alerts_total 1\n", "kestrone_log_records_written_total 1\n",
          "kestrone_log_write_failures_total 0\n", "kestrone_alert_mails_sent_total 1\n",
          "kestrone_alert_mails_failed_total 1\n",
          "kestrone_temperature_out_of_range{item=\"Temp1\"} 1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // Nothing else was left beside it (the replacement's temporary file is gone).
    size_t files = 0;
    // rfind with position 0 tests for a prefix, so a leftover such as kestrone.prom.tmp would
    // raise the count to 2.
    for (const auto& e : std::filesystem::directory_iterator(m.program.path()))
        files += e.path().filename().string().rfind("kestrone.prom", 0) == 0;
    EXPECT_EQ(files, 1u);
}

// What cannot be had is said once; the update goes on as without metrics.
TEST_F(MetricsPublisherTest, AnAddressOrFileThatCannotBeUsedIsSaidOnce) {
    const std::string noFolder = m.program.path() + "/missing/kestrone.prom";
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    // Both outlets fail at once: a host name where the endpoint test gives a numeric address, and
    // a file in a folder that does not exist yet.
    CMetricsPublisher metrics(m.ports(), MetricsSettings{"localhost:9775", noFolder});
    EXPECT_EQ(metrics.Port(), 0);
    for (int i = 0; i < 3; ++i) {
        m.clock.Advance(1000);
        EXPECT_EQ(update.Tick().status, "Video Card Normal");
        metrics.Publish(update);
    }
    // Three rounds with two failures each leave two lines, not six: one for the address and one
    // for the file.
    ASSERT_EQ(m.debug.lines.size(), 2u) << ::testing::PrintToString(m.debug.lines);
    EXPECT_NE(m.debug.lines[0].find("localhost:9775"), std::string::npos);
    EXPECT_EQ(m.debug.lines[1],
              "metrics: cannot write " + noFolder + ": No such file or directory");
    std::filesystem::create_directory(m.program.path() + "/missing");
    // No new tick is needed: publishing tries the file again each time, and the first success
    // after a failure is said too.
    metrics.Publish(update);
    EXPECT_TRUE(std::filesystem::exists(noFolder));
    EXPECT_EQ(m.debug.lines.back(), "metrics: " + noFolder + " written again");
}

// A link in the textfile's place is never written through: the file it points at keeps its
// content, and the failure is said.
TEST_F(MetricsPublisherTest, TheTextfileIsNeverWrittenThroughALink) {
    const std::string victim = m.program.path() + "/other.txt";
    const std::string textfile = m.program.path() + "/kestrone.prom";
    test::WriteFileText(victim, "keep me\n");
    std::filesystem::create_symlink(victim, textfile);
    CKestroneDoc doc(m.ports());
    ASSERT_TRUE(doc.IsStarted());
    CPeriodicUpdate update(doc);
    CMetricsPublisher metrics(m.ports(), MetricsSettings{"", textfile});
    m.clock.Advance(1000);
    update.Tick();
    metrics.Publish(update);
    EXPECT_EQ(test::ReadFileText(victim), "keep me\n");
    // Renaming a new file over the link would also spare the other file but remove the link, so
    // both are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(textfile));
    ASSERT_FALSE(m.debug.lines.empty());
    EXPECT_EQ(m.debug.lines.back(), "metrics: cannot write " + textfile +
                                        ": it is a symbolic link, and a link is never written "
                                        "through");
}

}  // namespace
}  // namespace kestrone
