/*
 * Wraps another library loader and, once the bus library is loaded, hands it the adapter decided
 * at the start and a way to look for one again. Exports the library lacks are skipped.
 */
#include "host/host_bus_loader.h"

#include <cstdint>

#include "ports/nvgpio.h"

namespace kestrone {

namespace {

using UseAdapterFn = void (*)(uint32_t port, const char* value);
using FinderFn = const char* (*)(uint32_t port);
using SetFinderFn = void (*)(FinderFn finder);

// The library takes a plain function; one bus library is loaded per process.
std::function<std::string()> g_finder;
// Owns the text behind the pointer FindMonitorBus returns, which holds until the next call.
std::string g_found;

const char* FindMonitorBus(uint32_t port) {
    g_found = port == nvgpio::kPortSecondary && g_finder ? g_finder() : std::string();
    return g_found.c_str();
}

}  // namespace

HostBusLoader::~HostBusLoader() {
    if (handed_) g_finder = nullptr;
}

void* HostBusLoader::LoadLibrary(const std::string& absolutePath) {
    void* library = inner_->LoadLibrary(absolutePath);
    // The path must equal busLibrary_ exactly; other libraries pass through untouched.
    if (!library || absolutePath != busLibrary_ || !decision_ || !decision_->decided)
        return library;
    if (auto use =
            reinterpret_cast<UseAdapterFn>(inner_->GetProcAddress(library, "nvgpioHostUseAdapter")))
        use(nvgpio::kPortSecondary, decision_->monitorAdapter.c_str());
    if (auto set =
            reinterpret_cast<SetFinderFn>(inner_->GetProcAddress(library, "nvgpioHostSetFinder"))) {
        // Stored before the library gets the callback, which reads it.
        g_finder = decision_->finder;
        set(g_finder ? &FindMonitorBus : nullptr);
    }
    handed_ = library;
    return library;
}

void HostBusLoader::FreeLibrary(void* library) {
    if (library == handed_) {
        // Dropped before the unload; a later callback would return empty text.
        g_finder = nullptr;
        handed_ = nullptr;
    }
    inner_->FreeLibrary(library);
}

}  // namespace kestrone
