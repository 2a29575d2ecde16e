#pragma once

#include <cstdint>
#include <string>

#include "common/dl_library_loader.h"

namespace kestrone {

// The NV-CONTROL attributes of the NVIDIA X driver's clock control (NVCtrl.h). The driver
// offers them once Coolbits bit 0 is set; the drivers of today's cards no longer answer them.
// Clock values are packed: core MHz in the upper 16 bits, memory MHz in the lower.
namespace nvctrl {
inline constexpr unsigned kOverclockingState = 88;  // 0 none, 1 manual
inline constexpr unsigned k2DClockFreqs = 89;
inline constexpr unsigned k3DClockFreqs = 90;
inline constexpr unsigned kDefault2DClockFreqs = 91;
inline constexpr unsigned kDefault3DClockFreqs = 92;
inline constexpr unsigned kCurrentClockFreqs = 93;
inline constexpr int kOverclockingManual = 1;

constexpr int Pack(uint16_t core, uint16_t mem) {
    return static_cast<int>(uint32_t{core} << 16 | mem);
}
constexpr uint16_t CoreOf(int packed) {
    return static_cast<uint16_t>(static_cast<uint32_t>(packed) >> 16);
}
constexpr uint16_t MemoryOf(int packed) {
    return static_cast<uint16_t>(static_cast<uint32_t>(packed) & 0xFFFF);
}
}  // namespace nvctrl

// Where the two libraries of a session come from, and which display it talks to.
struct NvControlPaths {
    std::string x11Library;     // for XOpenDisplay
    std::string nvCtrlLibrary;  // libXNVCtrl
    std::string displayName;    // as XOpenDisplay takes it; empty for $DISPLAY
};
// The libX11 this process has mapped, and libXNVCtrl.so.0 in the same folder (where the
// libxnvctrl0 package puts it).
NvControlPaths SystemNvControlPaths();

// A session with the NVIDIA X driver's control interface, both libraries loaded at run time
// so that the program starts without them. Open() says what is missing; the libraries stay
// loaded for the object's life, the display connection only until Close().
class NvControl {
public:
    enum class State {
        kReady,
        kNoX11,            // libX11 does not load
        kNoLibrary,        // libXNVCtrl does not load or lacks its functions
        kNoDisplay,        // no X display opens
        kNoExtension,      // the X server has no NV-CONTROL (not the NVIDIA X driver)
        kNoNvScreen,       // no screen is the NVIDIA driver's
        kClockControlOff,  // Coolbits bit 0 not set
    };

    explicit NvControl(NvControlPaths paths);
    ~NvControl();
    NvControl(const NvControl&) = delete;
    NvControl& operator=(const NvControl&) = delete;

    // Loads the libraries (once), opens the display and finds the NVIDIA screen with clock
    // control. Anything but kReady leaves the display closed.
    State Open();
    void Close();
    // What is missing and how to have it, in one line; empty when ready.
    const std::string& Why() const { return why_; }

    // On the open session's screen; false when the driver does not answer or refuses.
    bool Query(unsigned attribute, int* value);
    bool Set(unsigned attribute, int value);

private:
    bool Load();
    State Fail(State state, std::string why);
    std::string DisplayText() const;

    NvControlPaths paths_;
    DlLibraryLoader loader_;
    void* x11_ = nullptr;
    void* nv_ = nullptr;
    bool loadTried_ = false;
    State loadState_ = State::kReady;
    std::string loadWhy_;
    std::string why_;

    void* display_ = nullptr;  // Display*
    int screen_ = 0;
    using ErrorHandler = int (*)(void*, void*);  // XErrorHandler
    ErrorHandler oldErrorHandler_ = nullptr;
    bool errorHandlerSet_ = false;

    void* (*openDisplay_)(const char*) = nullptr;
    int (*closeDisplay_)(void*) = nullptr;
    int (*defaultScreen_)(void*) = nullptr;
    int (*screenCount_)(void*) = nullptr;
    ErrorHandler (*setErrorHandler_)(ErrorHandler) = nullptr;  // optional
    int (*queryExtension_)(void*, int*, int*) = nullptr;
    int (*isNvScreen_)(void*, int) = nullptr;
    int (*queryAttribute_)(void*, int, unsigned, unsigned, int*) = nullptr;
    int (*setAttribute_)(void*, int, unsigned, unsigned, int) = nullptr;
};

}  // namespace kestrone
