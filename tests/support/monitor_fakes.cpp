/*
 * Records what the monitor code does to power, libraries and the card bus, and answers from values
 * the test sets. A loaded library is a resolver that maps entry point names to functions; for the
 * bus library those are plain functions, which reach the live recorder through one global pointer.
 * MonitorMachine installs the fakes on top of the ports of its base.
 */
#include "support/monitor_fakes.h"

#include <cstdio>
#include <cstring>

#include "ports/nvgpio.h"

namespace kestrone::test {

bool RecordingPower::ExitWindowsEx(uint32_t flags, uint32_t /*reason*/) {
    char text[32];
    std::snprintf(text, sizeof text, "exit 0x%02X", flags);
    events.push_back(text);
    return true;
}

void* FakeLibraryLoader::LoadLibrary(const std::string& absolutePath) {
    loads.push_back(absolutePath);
    auto it = libraries_.find(absolutePath);
    // The handle is the address of the map's value. Map nodes do not move, so it stays valid while
    // more libraries are provided.
    return it == libraries_.end() ? nullptr : &it->second;
}

void* FakeLibraryLoader::GetProcAddress(void* library, const char* name) {
    // Recorded before the checks, so refused lookups show up too.
    lookups.push_back(name);
    if (!library || hidden.count(name)) return nullptr;
    return (*static_cast<Resolver*>(library))(name);
}

void FakeLibraryLoader::FreeLibrary(void* /*library*/) {
    ++frees;
}

namespace {

RecordingBusLibrary* g_recording = nullptr;

uint32_t RecInit(uint16_t) {
    ++g_recording->initCalls;
    return g_recording->initResult;
}
uint32_t RecAccess(uint32_t* handle, uint32_t command, uint32_t* data, uint32_t flags) {
    return g_recording->Access(handle, command, data, flags);
}
uint32_t RecGPIO(uint32_t*, uint32_t, uint32_t*, uint32_t) {
    ++g_recording->gpioCalls;
    return 0;
}

}  // namespace

RecordingBusLibrary::RecordingBusLibrary() {
    g_recording = this;
}
RecordingBusLibrary::~RecordingBusLibrary() {
    // Clears the pointer only if it is still this object's.
    if (g_recording == this) g_recording = nullptr;
}

void* RecordingBusLibrary::Symbol(const char* name) const {
    // The static_cast makes the compiler check the signature before the type is lost in void*.
    if (std::strcmp(name, nvgpio::kInitName) == 0)
        return reinterpret_cast<void*>(static_cast<nvgpio::I2CInitFn>(&RecInit));
    if (std::strcmp(name, nvgpio::kAccessName) == 0)
        return reinterpret_cast<void*>(static_cast<nvgpio::I2CAccess32Fn>(&RecAccess));
    if (std::strcmp(name, nvgpio::kGPIOName) == 0)
        return reinterpret_cast<void*>(static_cast<nvgpio::GPIOAccess32Fn>(&RecGPIO));
    return nullptr;
}

uint32_t RecordingBusLibrary::Access(uint32_t* handle, uint32_t command, uint32_t* data,
                                     uint32_t flags) {
    // Recorded before the outputs are written, so an open shows the handle that came in and a
    // receive the data that came in.
    calls.push_back({*handle, command, *data, flags});
    if (command == nvgpio::kOpen) *handle = handleValue;
    // The position in `receive` survives Clear, which empties only the calls.
    if (command == nvgpio::kReceive) *data = received < receive.size() ? receive[received++] : 0;
    // Indexes count from the last Clear: statusAt[2] = 5 makes the third call return 5. The handle
    // or data has been filled in by then, whatever the status.
    auto it = statusAt.find(calls.size() - 1);
    return it == statusAt.end() ? 0 : it->second;
}

std::string RecordingBusLibrary::Trace() const {
    std::string out;
    char word[32];
    for (const BusCall& c : calls) {
        switch (c.command) {
            case nvgpio::kOpen:
                std::snprintf(word, sizeof word, "open/%02X", c.flags);
                break;
            case nvgpio::kClose:
                std::snprintf(word, sizeof word, "close");
                break;
            case nvgpio::kSend:
                std::snprintf(word, sizeof word, "send:%02X/%02X", c.data, c.flags);
                break;
            case nvgpio::kReceive:
                std::snprintf(word, sizeof word, "recv/%02X", c.flags);
                break;
            default:
                std::snprintf(word, sizeof word, "cmd%u", c.command);
        }
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

MonitorMachine::MonitorMachine() {
    // Built last, when the fakes exist. As the last member it is also destroyed first, before the
    // fakes its ports point to.
    monitorScope_ = std::make_unique<ScopedPorts>(monitorPorts());
}

MonitorMachine::~MonitorMachine() = default;

Ports MonitorMachine::monitorPorts() const {
    Ports p = ports();
    // Ports takes mutable pointers, while this method is const.
    p.power = const_cast<RecordingPower*>(&power);
    p.debug = const_cast<RecordingDebugOutput*>(&debug);
    p.libraries = const_cast<FakeLibraryLoader*>(&loader);
    return p;
}

std::string BuiltSimBusLibrary() {
    return ProgramPath(nvgpio::kLibraryFile);
}

}  // namespace kestrone::test
