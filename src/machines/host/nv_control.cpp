/*
 * Opens a session with the NVIDIA X driver's NV-CONTROL interface through function pointers looked
 * up at run time. Open() loads the libraries, connects to the display, finds a screen of the
 * driver and probes clock control, stopping at the first step that fails; Query() and Set() then
 * work on the display and screen it left behind. Each failing step goes through Fail(), which
 * closes the display and keeps the explanation. The library handles outlast Close(), so a session
 * can be opened again without loading anew.
 */
#include "host/nv_control.h"

#include <link.h>

#include <cstdlib>
#include <cstring>

namespace kestrone {

namespace {

struct LibrarySearch {
    const char* prefix;
    std::string path;
};

// Callback of dl_iterate_phdr: 0 goes on to the next object, 1 stops at the first match. The main
// program is listed with an empty name and is skipped. With the prefix "libX11.so",
// "/usr/lib/libX11.so.6" matches but "libX11-xcb.so.1" does not.
int FindLibrary(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<LibrarySearch*>(data);
    const char* name = info->dlpi_name;
    if (!name || !*name) return 0;
    const char* base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    if (std::strncmp(base, search->prefix, std::strlen(search->prefix)) != 0) return 0;
    search->path = name;
    return 1;
}

std::string MappedLibrary(const char* prefix) {
    LibrarySearch search{prefix, {}};
    dl_iterate_phdr(FindLibrary, &search);
    return search.path;
}

// "/lib/x86_64-linux-gnu/libc.so.6" gives "/lib/x86_64-linux-gnu"; a name without a slash, or an
// empty one, gives an empty string.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An X error (BadMatch, BadValue) would otherwise end the process through Xlib's default
// handler; the calls that caused one report failure through their own result.
int IgnoreXError(void*, void*) {
    return 0;
}

template <typename F>
bool Resolve(DlLibraryLoader& loader, void* library, const char* name, F* target) {
    *target = reinterpret_cast<F>(loader.GetProcAddress(library, name));
    return *target != nullptr;
}

}  // namespace

NvControlPaths SystemNvControlPaths() {
    NvControlPaths paths;
    paths.x11Library = MappedLibrary("libX11.so");
    std::string folder = FolderOf(paths.x11Library);
    if (folder.empty()) {
        // A process without libX11 mapped: the system's library folder of the C library's
        // architecture (/usr/lib/x86_64-linux-gnu beside /lib/x86_64-linux-gnu).
        const std::string libc = FolderOf(MappedLibrary("libc.so"));
        // When no libc is found, rfind gives npos, and npos + 1 wraps to 0, so `arch` is simply
        // empty. Then the folder is "/usr/lib"; "lib64" gives "/usr/lib64", and "x86_64-linux-gnu"
        // gives "/usr/lib/x86_64-linux-gnu".
        const std::string arch = libc.substr(libc.rfind('/') + 1);
        folder = arch.empty() || arch == "lib" || arch == "lib64"
                     ? "/usr/" + (arch.empty() ? std::string("lib") : arch)
                     : "/usr/lib/" + arch;
        paths.x11Library = folder + "/libX11.so.6";
    }
    paths.nvCtrlLibrary = folder + "/libXNVCtrl.so.0";
    return paths;
}

NvControl::NvControl(NvControlPaths paths) : paths_(std::move(paths)) {}

NvControl::~NvControl() {
    // The display must be closed while libX11 is still loaded, since closeDisplay_ points into it;
    // libXNVCtrl goes before the libX11 it calls.
    Close();
    if (nv_) loader_.FreeLibrary(nv_);
    if (x11_) loader_.FreeLibrary(x11_);
}

// Serves the messages only: Open() passes null for an empty name and lets XOpenDisplay read
// DISPLAY itself.
std::string NvControl::DisplayText() const {
    if (!paths_.displayName.empty()) return paths_.displayName;
    const char* env = std::getenv("DISPLAY");
    return env && *env ? env : std::string();
}

bool NvControl::Load() {
    // loadState_ starts as kReady and changes only on failure, so later calls repeat the first
    // result. A library installed afterwards is not noticed by this object.
    if (loadTried_) return loadState_ == State::kReady;
    loadTried_ = true;
    x11_ = loader_.LoadLibrary(paths_.x11Library);
    if (!x11_ || !Resolve(loader_, x11_, "XOpenDisplay", &openDisplay_) ||
        !Resolve(loader_, x11_, "XCloseDisplay", &closeDisplay_) ||
        !Resolve(loader_, x11_, "XDefaultScreen", &defaultScreen_) ||
        !Resolve(loader_, x11_, "XScreenCount", &screenCount_)) {
        loadState_ = State::kNoX11;
        loadWhy_ = "clocks: the X library does not load (" +
                   (x11_ ? paths_.x11Library + " lacks the display calls" : loader_.LastError()) +
                   "): install the package libx11-6";
        return false;
    }
    // The result is ignored on purpose: without this function Open() just leaves the error handler
    // alone.
    Resolve(loader_, x11_, "XSetErrorHandler", &setErrorHandler_);
    nv_ = loader_.LoadLibrary(paths_.nvCtrlLibrary);
    if (!nv_) {
        loadState_ = State::kNoLibrary;
        loadWhy_ = "clocks: no NV-CONTROL library (" + loader_.LastError() +
                   "): install the package libxnvctrl0 to set clocks through the NVIDIA X driver";
        return false;
    }
    if (!Resolve(loader_, nv_, "XNVCTRLQueryExtension", &queryExtension_) ||
        !Resolve(loader_, nv_, "XNVCTRLIsNvScreen", &isNvScreen_) ||
        !Resolve(loader_, nv_, "XNVCTRLQueryAttribute", &queryAttribute_) ||
        !Resolve(loader_, nv_, "XNVCTRLSetAttributeAndGetStatus", &setAttribute_)) {
        loadState_ = State::kNoLibrary;
        loadWhy_ = "clocks: " + paths_.nvCtrlLibrary +
                   " is not the NV-CONTROL library (it lacks the XNVCTRL calls): install the "
                   "package libxnvctrl0";
        return false;
    }
    return true;
}

NvControl::State NvControl::Fail(State state, std::string why) {
    Close();
    why_ = std::move(why);
    return state;
}

NvControl::State NvControl::Open() {
    Close();
    why_.clear();
    if (!Load()) return Fail(loadState_, loadWhy_);
    const std::string name = DisplayText();
    display_ = openDisplay_(paths_.displayName.empty() ? nullptr : paths_.displayName.c_str());
    if (!display_)
        return Fail(State::kNoDisplay,
                    name.empty() ? "clocks: no X display to reach the NVIDIA X driver through "
                                   "(DISPLAY is not set): run the program in the X session"
                                 : "clocks: the X display " + name +
                                       " does not open: run the program in the X session");
    if (setErrorHandler_) {
        // The handler belongs to the whole process, not to this display, so the previous one is
        // kept for Close() to put back.
        oldErrorHandler_ = setErrorHandler_(IgnoreXError);
        errorHandlerSet_ = true;
    }
    int eventBase = 0, errorBase = 0;
    if (!queryExtension_(display_, &eventBase, &errorBase))
        return Fail(State::kNoExtension,
                    "clocks: the X server of display " + name +
                        " has no NV-CONTROL extension: the NVIDIA X driver (package "
                        "nvidia-driver or a legacy one, not nouveau) must drive the display");
    // The default screen first, then the others.
    const int count = screenCount_(display_), first = defaultScreen_(display_);
    // Cleared so that an earlier session's screen cannot pass for a find. With three screens and
    // default 1, the loop tries 1, 2, 0.
    screen_ = -1;
    for (int i = 0; i < count && screen_ < 0; ++i) {
        const int s = (first + i) % count;
        if (isNvScreen_(display_, s)) screen_ = s;
    }
    if (screen_ < 0)
        return Fail(State::kNoNvScreen,
                    "clocks: no screen of display " + name + " is driven by the NVIDIA X driver");
    int state = 0;
    // Only whether the driver answers matters here; the value itself, manual or not, is not looked
    // at.
    if (!Query(nvctrl::kOverclockingState, &state))
        return Fail(State::kClockControlOff,
                    "clocks: clock control is off in the NVIDIA X driver: add Option \"Coolbits\" "
                    "\"1\" to the Device section of xorg.conf and restart X");
    return State::kReady;
}

void NvControl::Close() {
    // Lets Open(), Fail() and the destructor call this without checking whether a session is open.
    if (!display_) return;
    if (errorHandlerSet_) setErrorHandler_(oldErrorHandler_);
    errorHandlerSet_ = false;
    oldErrorHandler_ = nullptr;
    closeDisplay_(display_);
    display_ = nullptr;
}

bool NvControl::Query(unsigned attribute, int* value) {
    // The 0 is the display mask: no particular monitor is addressed, only the screen.
    return display_ && queryAttribute_(display_, screen_, 0, attribute, value);
}

bool NvControl::Set(unsigned attribute, int value) {
    // The "AndGetStatus" call waits for the driver's verdict, which is what lets a refusal come
    // back as false.
    return display_ && setAttribute_(display_, screen_, 0, attribute, value);
}

}  // namespace kestrone
