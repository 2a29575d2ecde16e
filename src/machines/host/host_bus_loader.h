#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ports/library_loader.h"

namespace kestrone {

// What the real machine's start-up concluded about the card's monitor bus: the adapter where
// the chip named itself (an nvgpio.ini value: by name, or a device file), or none; and how to
// look for it again while it is missing. It overrides whatever nvgpio.ini names, so an
// adapter named by hand that is not the card's, or holds another chip, is never opened.
struct HostBusDecision {
    bool decided = false;
    std::string monitorAdapter;
    std::function<std::string()> finder;  // the adapter now, empty while it is nowhere
};

// The library loader of the real machine: the loader it wraps, and when the program loads the
// card bus library (`busLibrary`, the path the program asks for), the decision handed to it.
class HostBusLoader final : public ILibraryLoader {
public:
    HostBusLoader(std::unique_ptr<ILibraryLoader> inner, std::string busLibrary,
                  std::shared_ptr<HostBusDecision> decision)
        : inner_(std::move(inner)),
          busLibrary_(std::move(busLibrary)),
          decision_(std::move(decision)) {}
    ~HostBusLoader() override;

    void* LoadLibrary(const std::string& absolutePath) override;
    void* GetProcAddress(void* library, const char* name) override {
        return inner_->GetProcAddress(library, name);
    }
    void FreeLibrary(void* library) override;
    std::string LastError() const override { return inner_->LastError(); }

private:
    std::unique_ptr<ILibraryLoader> inner_;
    std::string busLibrary_;
    std::shared_ptr<HostBusDecision> decision_;
    void* handed_ = nullptr;
};

}  // namespace kestrone
