#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/host_commands.h"
#include "host/nv_control.h"
#include "ports/command_runner.h"
#include "ports/device_list.h"
#include "ports/registry_store.h"

namespace kestrone {

// The real machine's counterpart of the display driver's control-panel component, over the
// NVIDIA X driver's NV-CONTROL interface. A start of the component ("rundll32.exe" with
// NvCpl.dll,NvStartup or the old driver's parameters) runs at once: it keeps the tweak
// values the card code reads in step with the card ("Homer", the default clocks "Bart" and
// "Bart3D"), applies the user's 3D clocks ("Krusty3D") when they lie within 70-130 % of the
// defaults, tells the card code's state load the clocks the card is set to, and reports the
// 3D clocks read back from the card after every start ("Running3D"). Where the
// interface or clock control is missing, the start fails (the readouts stay "--") and what
// is missing is said in one line, once. Other starts go to the plain host runner.
class NvControlDriver final : public ICommandRunner {
public:
    using Report = std::function<void(const std::string&)>;
    // The full name of the per-device tweak key (HKEY_CURRENT_USER\...\Hardware); empty
    // when the machine has no NVIDIA display controller.
    using KeyFinder = std::function<std::string()>;

    NvControlDriver(IRegistryStore* store, KeyFinder hardwareKey, NvControlPaths paths,
                    Report report);

    intptr_t ShellExecute(const std::string& verb, const std::string& file,
                          const std::string& parameters, const std::string& directory,
                          int show) override;

    // The key "Homer" the component creates when the store has none.
    static constexpr uint32_t kHomer = 0x2F6B1D35;

private:
    bool Run();
    // True when the store holds clocks of the user's ("Krusty3D"): applied, or refused.
    bool ApplyUserClocks(const std::string& path, HKEY root, uint32_t homer, uint16_t device,
                         int defaults);
    void Say(const std::string& line);

    IRegistryStore* store_;
    KeyFinder hardwareKey_;
    std::string fullKey_;
    NvControl control_;
    Report report_;
    HostCommandRunner others_;
    std::string said_;
};

// The per-device tweak key of the first NVIDIA display controller in `devices`, as the
// card code names it; empty when there is none.
std::string NvidiaHardwareKey(IDeviceList* devices);

}  // namespace kestrone
