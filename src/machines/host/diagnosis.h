#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/first_start.h"
#include "host/host_display.h"
#include "ports/files.h"

namespace kestrone {

// What `kestrone-monitor --machine=host --diagnose` says about this computer: what the program
// found and what it needs, a line a topic. Like sensors-detect it only looks: it writes no
// device, no store and no configuration (a start would; it says "would write"), and it holds
// the bus lock only while it asks the chip for its id.

struct DiagnosisLine {
    enum class Level {
        kGood,     // found as the program needs it
        kNote,     // a start would provide it, or a part of the program goes without it
        kMissing,  // the program cannot watch the card without it
    };
    std::string topic;
    std::string text;
    Level level = Level::kGood;
};

struct Diagnosis {
    std::vector<DiagnosisLine> lines;
    bool CanRun() const;
    // The lines, topics aligned, and a last line saying whether the program can run.
    std::string Text() const;
};

// A service of the desktop or the system: whether it answers, and what it said or why not.
struct ServiceAnswer {
    bool answers = false;
    std::string detail;
};

// What the diagnosis asks of the session and the system: the real ones in
// SystemDiagnosisServices(), stand-ins in tests.
struct DiagnosisServices {
    std::function<DisplayServer()> display;
    std::function<ServiceAnswer()> notifications;  // org.freedesktop.Notifications has an owner
    std::function<ServiceAnswer()> sound;          // the sound service takes a connection
    std::function<ServiceAnswer()> powerOff;       // logind's CanPowerOff ("yes", "no", ...)
    std::function<ServiceAnswer()> clockControl;   // NV-CONTROL ready; else what is missing
};
DiagnosisServices SystemDiagnosisServices();

struct DiagnosisPlaces {
    HostCardPlaces card;       // as the start looks at the card (systemFolder included)
    std::string storeFile;     // the host store, which may not exist yet
    std::string identityFile;
    std::string powerConfig;  // the administrator's file that may forbid the power-off
};

Diagnosis Diagnose(const DiagnosisPlaces& places, const DiagnosisServices& services);

// The checks one by one, each a line or a few.
std::vector<DiagnosisLine> DiagnoseDisplay(const DisplayServer& server);
// What stands between a lasting alarm and the power-off: the administrator's file
// `powerConfig`, then logind's answer.
DiagnosisLine DiagnosePowerOff(IFiles& files, const std::string& powerConfig,
                               const ServiceAnswer& logind);

}  // namespace kestrone
