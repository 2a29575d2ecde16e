#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/kestrone_doc.h"
#include "monitor/reading_history.h"

namespace kestrone {

// What one update produced, for the window (or the headless monitor) to show.
struct UpdateResult {
    std::string coreClock, memoryClock;          // "250\nMHz"; "--\nMHz" without a card
    std::optional<uint16_t> coreMHz, memoryMHz;  // the same clocks as numbers, when known
    std::optional<std::string> fanLevel;         // unset: leave the readout as it is
    // The speeds the chip measures, "Fan 2: 3200 RPM, Fan 3: 2950 RPM"; empty when it
    // measures none (the card fan itself has no tachometer) or does not answer.
    std::string fanSpeeds;
    std::string volt1, volt2;                    // AGP VDDQ and NVVDD, "1.50V"
    std::string temperature;                     // "45°C\n113°F" or "45 C\n113 F"
    bool temperatureLamp = false, volt1Lamp = false, volt2Lamp = false;
    AlertFlags abnormal;  // out of range, whether or not a lamp or an alarm is switched on
    std::string status;   // what the error log and the mail say
    // Seconds until a lasting alarm powers the computer off; -1 while none will.
    int powerOffIn = -1;
    std::string shownStatus;  // the status line as shown: the power-off countdown first
    std::optional<std::string> alertLine;  // set when an alert was dispatched this tick
    bool logFailed = false;  // the alert line was meant for the error log but not written
    // What became of the monitor chip this tick (refused, fell silent, named itself again).
    std::vector<std::string> chipNews;
    // What the user changed and the store has not taken, and why; empty when all is saved.
    std::string saveProblem;
};

// The once-a-second update: clocks, one poll, the readouts and lamps, the status line, and
// on a change of the reported abnormal state (while the chip answers) one alert line to the
// error log and the mail, and a desktop notice where the machine can give one. When a
// power-off countdown begins that the machine can carry out, one critical notice says so.
// Every tick also adds its readings to the last hour's history, and now and then tries
// again to save what the store did not take.
class CPeriodicUpdate {
public:
    explicit CPeriodicUpdate(CKestroneDoc& doc) : doc_(doc) {}
    const UpdateResult& Tick();
    // Brings the last result's saveProblem up to date, between two ticks.
    void Refresh() { result_.saveProblem = doc_.SaveProblem(); }
    const UpdateResult& Last() const { return result_; }
    const CReadingHistory& History() const { return history_; }
    // Milliseconds on the clock that counts suspends, the history's time base.
    static int64_t NowMillis(IClock* clock);

    // Since the program started: alert lines dispatched, and their error-log writes.
    struct Counts {
        uint64_t alerts = 0;
        uint64_t logRecordsWritten = 0;
        uint64_t logWriteFailures = 0;
    };
    const Counts& GetCounts() const { return counts_; }
    const CKestroneDoc& Doc() const { return doc_; }

private:
    CKestroneDoc& doc_;
    UpdateResult result_;
    CReadingHistory history_;
    Counts counts_;
    // Whether the power port could power off, asked once when the running countdown began.
    std::optional<PowerOffAvailability> countdown_;
};

// The desktop notice of a change of the alert state: the status line, the readings out of
// range with their limits; critical while any is out of range.
Notice AlertNotice(const AlertFlags& flags, const std::string& status, const CHardwareMonitor& m);
// The notice of a power-off countdown that began: the shown status, the readings out of range
// and how to stop it.
Notice PowerOffNotice(const AlertFlags& flags, const std::string& shownStatus,
                      const CHardwareMonitor& m);

}  // namespace kestrone
