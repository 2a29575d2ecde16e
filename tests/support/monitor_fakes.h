#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ports/debug_output.h"
#include "ports/library_loader.h"
#include "ports/notifier.h"
#include "ports/power.h"
#include "support/test_machine.h"

namespace kestrone::test {

class RecordingPower final : public IPower {
public:
    bool MessageBeep(uint32_t type) override {
        beeps.push_back(type);
        return true;
    }
    bool EnableShutdownPrivilege() override {
        events.push_back("privilege");
        return true;
    }
    bool ExitWindowsEx(uint32_t flags, uint32_t reason) override;
    PowerOffAvailability CanPowerOff() override {
        ++availabilityAsked;
        return availability;
    }

    std::vector<uint32_t> beeps;
    // "privilege" and "exit 0x0C" in the order they happened.
    std::vector<std::string> events;
    PowerOffAvailability availability;
    int availabilityAsked = 0;
};

class RecordingNotifier final : public INotifier {
public:
    void Notify(const Notice& notice) override { notices.push_back(notice); }
    std::vector<Notice> notices;
};

class RecordingDebugOutput final : public IDebugOutput {
public:
    void OutputDebugString(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// Libraries that exist only in the test: a path answers with the entry points of a resolver.
class FakeLibraryLoader final : public ILibraryLoader {
public:
    using Resolver = std::function<void*(const char* name)>;
    void Provide(const std::string& path, Resolver resolver) {
        libraries_[path] = std::move(resolver);
    }

    void* LoadLibrary(const std::string& absolutePath) override;
    void* GetProcAddress(void* library, const char* name) override;
    void FreeLibrary(void* library) override;

    std::set<std::string> hidden;      // entry points that the libraries lack
    std::vector<std::string> loads;    // every path asked for
    std::vector<std::string> lookups;  // every entry point asked for
    int frees = 0;

private:
    std::map<std::string, Resolver> libraries_;
};

// One call of nvuI2CAccess32 as the bus library saw it.
struct BusCall {
    uint32_t handle, command, data, flags;
};

// A card bus library that records every call and answers as the test says. Only one may
// live at a time (its entry points are plain functions).
class RecordingBusLibrary {
public:
    RecordingBusLibrary();
    ~RecordingBusLibrary();
    RecordingBusLibrary(const RecordingBusLibrary&) = delete;
    RecordingBusLibrary& operator=(const RecordingBusLibrary&) = delete;

    void* Symbol(const char* name) const;
    uint32_t Access(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t flags);

    // The calls since the last Clear, one word each: "open/40", "close", "send:5C/45",
    // "recv/42", separated by spaces.
    std::string Trace() const;
    void Clear() { calls.clear(); }

    uint32_t initResult = 1;
    uint32_t handleValue = 0x00C0FFEE;
    int initCalls = 0;
    int gpioCalls = 0;
    std::vector<BusCall> calls;
    // Status of the call with that index in `calls` (0 when absent).
    std::map<size_t, uint32_t> statusAt;
    // Bytes that receives hand out, in order; 0x00 when none are left.
    std::vector<uint8_t> receive;
    size_t received = 0;
};

// A test machine with the monitor's ports too: power, debug output and a library loader
// whose libraries the test provides.
class MonitorMachine : public TestMachine {
public:
    MonitorMachine();
    ~MonitorMachine();

    static constexpr const char* kLibrary = "/opt/kestrone/libnvgpio.so";

    Ports monitorPorts() const;

    RecordingPower power;
    RecordingDebugOutput debug;
    FakeLibraryLoader loader;

private:
    std::unique_ptr<ScopedPorts> monitorScope_;
};

// The simulated card bus library as built into the program folder.
std::string BuiltSimBusLibrary();

}  // namespace kestrone::test
