/*
 * Does one update pass: it reads the clocks, polls the sensors, turns both into text and lamps,
 * and raises an alert when the set of out-of-range values differs from the one last reported. That
 * set is kept in the document, so a lasting fault is reported once and its end is reported as
 * well. The result object is reused, so the returned reference shows the new values after the next
 * call.
 */
#include "app/periodic_update.h"

#include "config/os_version.h"
#include "ports/ports.h"

namespace kestrone {

const UpdateResult& CPeriodicUpdate::Tick() {
    UpdateResult& r = result_;
    CHardwareMonitor& mon = doc_.m_Monitor;

    uint16_t core = 0, mem = 0;
    if (doc_.m_Adapter.GetCurrentClocks(core, mem)) {
        r.coreClock = ClockText(core);
        r.memoryClock = ClockText(mem);
        r.coreMHz = core;
        r.memoryMHz = mem;
    } else {
        // The numbers are cleared along with the text, so a failed read does not leave the
        // previous clocks behind.
        r.coreClock = r.memoryClock = "--\nMHz";
        r.coreMHz.reset();
        r.memoryMHz.reset();
    }

    mon.Poll();

    r.fanLevel = FanLevelText(mon.FAN[0].FanLevel);
    const TempItem& temp = mon.Temp[0];
    const VoltItem& agp = mon.Volt[0];
    const VoltItem& nv = mon.Volt[1];
    r.volt1 = VoltText(agp.Value);
    r.volt2 = VoltText(nv.Value);
    r.temperature = TemperatureText(temp.Value, GetLanguageCode());

    // A lamp needs its warning switched on, whereas the alert flags below follow the range check
    // alone.
    r.temperatureLamp = temp.OutOfRange && temp.EnableWarning;
    r.volt1Lamp = agp.OutOfRange && agp.EnableWarning;
    r.volt2Lamp = nv.OutOfRange && nv.EnableWarning;

    const AlertFlags now{agp.OutOfRange != 0, nv.OutOfRange != 0, temp.OutOfRange != 0};
    StatusText(now, r.status);
    r.alertLine.reset();
    r.logFailed = false;

    if (now == doc_.m_AlertState) return r;
    // A chip that does not answer gives no trustworthy change; report once it answers.
    if (!mon.IsChipResponding()) return r;
    // Stored only after the chip check, so a change seen while the chip is silent still counts as
    // new on the next pass.
    doc_.m_AlertState = now;

    const Ports& ports = Ports::Current();
    const LocalTime t = ports.clock ? ports.clock->GetLocalTime() : LocalTime{};
    r.alertLine = AlertLine(t, r.status, now, agp.Value, nv.Value, temp.Value);

    // The window says nothing about a log it cannot write; the flag lets the headless
    // monitor say it.
    ++counts_.alerts;
    if (doc_.m_bErrorLog) {
        r.logFailed = !doc_.m_ErrorLog.Append(*r.alertLine);
        ++(r.logFailed ? counts_.logWriteFailures : counts_.logRecordsWritten);
    }
    if (doc_.m_bEMailEnable && doc_.m_pMail) {
        std::string name = ports.os ? ports.os->GetComputerName() : std::string();
        if (name.size() > 255) name.resize(255);
        if (name.empty()) name = "unknown computer";
        doc_.m_pMail->Send("VGA Warning", doc_.m_strEMail, "VGA Hardware Alert: " + name,
                           *r.alertLine);
    }
    return r;
}

}  // namespace kestrone
