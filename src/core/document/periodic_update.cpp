#include "document/periodic_update.h"

#include <cstdio>

#include "config/os_version.h"

namespace kestrone {

int64_t CPeriodicUpdate::NowMillis(IClock* clock) {
    // A clock that counts a suspend: after a night asleep the old points are a night old
    // and the hour of the graph shows the gap.
    return clock ? clock->SinceBootMillis() : 0;
}

Notice AlertNotice(const AlertFlags& flags, const std::string& status, const CHardwareMonitor& m) {
    Notice n;
    n.summary = status;
    n.urgency = flags == AlertFlags{} ? Notice::Urgency::kNormal : Notice::Urgency::kCritical;
    char line[128];
    auto add = [&](const char* text) {
        if (!n.body.empty()) n.body += '\n';
        n.body += text;
    };
    if (flags.temperature) {
        const TempItem& t = m.Temp[0];
        std::snprintf(line, sizeof line,
                      "Temperature %.0f \xC2\xB0"
                      "C (limits %.0f to %.0f \xC2\xB0"
                      "C)",
                      t.Value, t.LoLimit, t.HiLimit);
        add(line);
    }
    const char* names[] = {"AGP VDDQ", "NVVDD"};
    const bool volts[] = {flags.agpVddq, flags.nvvdd};
    for (int k = 0; k < 2; ++k) {
        if (!volts[k]) continue;
        const VoltItem& v = m.Volt[k];
        std::snprintf(line, sizeof line, "%s %.2f V (limits %.2f to %.2f V)", names[k], v.Value,
                      v.LoLimit, v.HiLimit);
        add(line);
    }
    if (n.body.empty()) add("All readings are within their limits again.");
    return n;
}

Notice PowerOffNotice(const AlertFlags& flags, const std::string& shownStatus,
                      const CHardwareMonitor& m) {
    Notice n = AlertNotice(flags, shownStatus, m);
    n.urgency = Notice::Urgency::kCritical;
    n.body +=
        "\nTo keep the computer on, untick \"System Shutdown\" on the reading's warning "
        "page.";
    return n;
}

const UpdateResult& CPeriodicUpdate::Tick() {
    UpdateResult& r = result_;
    CHardwareMonitor& mon = doc_.m_Monitor;

    uint16_t core = 0, mem = 0;
    const bool clocks = doc_.m_Adapter.GetCurrentClocks(core, mem);
    if (clocks) {
        r.coreClock = ClockText(core);
        r.memoryClock = ClockText(mem);
        r.coreMHz = core;
        r.memoryMHz = mem;
    } else {
        r.coreClock = r.memoryClock = "--\nMHz";
        r.coreMHz.reset();
        r.memoryMHz.reset();
    }

    const Ports& ports = doc_.GetPorts();
    doc_.m_PendingSaves.RetryIfDue(NowMillis(ports.clock));
    r.saveProblem = doc_.SaveProblem();
    mon.Poll();
    r.chipNews = mon.TakeChipNews();
    history_.RecordPoll(NowMillis(ports.clock), mon, clocks ? core : 0, clocks ? mem : 0);

    r.fanLevel = FanLevelText(mon.FAN[0].FanLevel);
    const TempItem& temp = mon.Temp[0];
    const VoltItem& agp = mon.Volt[0];
    const VoltItem& nv = mon.Volt[1];
    // A silent chip reads 0xFF everywhere (255 °C, 2.04 V): no readings, no lamps, and the
    // status line says why.
    const bool chip = mon.IsChipResponding();
    r.fanSpeeds.clear();
    for (int k = 1; k < 3; ++k) {
        if (!chip || !mon.FAN[k].Enable) continue;
        if (!r.fanSpeeds.empty()) r.fanSpeeds += ", ";
        r.fanSpeeds += FanSpeedText(k + 1, mon.FAN[k].Value);
    }
    r.volt1 = chip && agp.Enable ? VoltText(agp.Value) : kNoVoltText;
    r.volt2 = chip && nv.Enable ? VoltText(nv.Value) : kNoVoltText;
    const std::string language = GetLanguageCode(ports.os);
    r.temperature =
        chip && temp.Enable ? TemperatureText(temp.Value, language) : NoTemperatureText(language);

    auto out = [chip](const auto& item) { return chip && AlarmsOutOfRange(item); };
    r.temperatureLamp = out(temp) && temp.EnableWarning;
    r.volt1Lamp = out(agp) && agp.EnableWarning;
    r.volt2Lamp = out(nv) && nv.EnableWarning;

    const AlertFlags now{out(agp), out(nv), out(temp)};
    r.abnormal = now;
    if (chip)
        StatusText(now, r.status);
    else
        r.status = mon.ChipIdentity().outcome == ChipIdentification::Outcome::kForeign
                       ? kChipUnknownStatus
                       : kChipSilentStatus;
    r.alertLine.reset();
    r.logFailed = false;

    // The power port is asked once a countdown, when it begins: a countdown shown for a
    // power-off that will not happen would be a false alarm. A silent chip does not end the
    // countdown, so its answer again announces none anew.
    const int left = mon.ShutdownSecondsLeft();
    bool countdownBegins = false;
    if (left < 0 && mon.IsChipResponding()) {
        countdown_.reset();
    } else if (left >= 0 && !countdown_) {
        countdown_ = ports.power ? ports.power->CanPowerOff()
                                 : PowerOffAvailability{PowerOffAvailability::State::kCannot, ""};
        countdownBegins = countdown_->Available();
    }
    r.powerOffIn = left >= 0 && countdown_ && countdown_->Available() ? left : -1;
    ShownStatusText(r.powerOffIn, r.status, r.shownStatus);

    // A chip that does not answer gives no trustworthy change; report once it answers.
    if (now == doc_.m_AlertState || !mon.IsChipResponding()) {
        if (countdownBegins && ports.notifier)
            ports.notifier->Notify(PowerOffNotice(now, r.shownStatus, mon));
        return r;
    }
    doc_.m_AlertState = now;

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
    // The countdown's notice says all the alert's would, and replaces it on the desktop.
    if (ports.notifier)
        ports.notifier->Notify(countdownBegins ? PowerOffNotice(now, r.shownStatus, mon)
                                               : AlertNotice(now, r.status, mon));
    return r;
}

}  // namespace kestrone
