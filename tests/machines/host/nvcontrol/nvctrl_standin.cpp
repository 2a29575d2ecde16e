// A stand-in for libX11 and libXNVCtrl as far as the clock control uses them: the same
// functions, over a card described in a small file instead of an X server. The display name
// given to XOpenDisplay is that file's path; every call reads it again and a change writes it
// back, so a test sets the card up and reads what was applied.
//
//   display=1          0: no display opens
//   extension=1        0: the X server has no NV-CONTROL
//   screens=1          screens of the display; nvscreen names the NVIDIA one (-1: none)
//   coolbits=1         0: the clock attributes are unavailable, as without Coolbits bit 0
//   state=0            NV_CTRL_GPU_OVERCLOCKING_STATE; clocks are set only in manual (1)
//   default2d=250,400  default3d=300,500  clocks2d=...  clocks3d=...   (core,memory MHz)
//   reject=0           1: the driver's own test refuses every new clock
//   sets=0             counts the clocks set

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct StandInDisplay {
    std::string file;
};

using State = std::map<std::string, std::string>;

State Read(const std::string& file) {
    State state;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return state;
}

void Write(const std::string& file, const State& state) {
    std::ofstream out(file, std::ios::trunc);
    for (const auto& [key, value] : state) out << key << '=' << value << '\n';
}

int Number(const State& s, const char* key, int def) {
    auto it = s.find(key);
    return it == s.end() ? def : std::atoi(it->second.c_str());
}

// "core,memory" packed as the driver packs it; 0 when missing.
int Packed(const State& s, const char* key) {
    auto it = s.find(key);
    if (it == s.end()) return 0;
    unsigned core = 0, mem = 0;
    if (std::sscanf(it->second.c_str(), "%u,%u", &core, &mem) != 2) return 0;
    return static_cast<int>((core & 0xFFFF) << 16 | (mem & 0xFFFF));
}

std::string Unpacked(int value) {
    const unsigned v = static_cast<unsigned>(value);
    return std::to_string(v >> 16) + "," + std::to_string(v & 0xFFFF);
}

const std::string& FileOf(void* display) {
    return static_cast<StandInDisplay*>(display)->file;
}

using ErrorHandler = int (*)(void*, void*);
ErrorHandler g_handler = nullptr;

}  // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT void* XOpenDisplay(const char* name) {
    if (!name) return nullptr;
    const State s = Read(name);
    if (s.empty() || Number(s, "display", 1) != 1) return nullptr;
    return new StandInDisplay{name};
}

STANDIN_EXPORT int XCloseDisplay(void* display) {
    delete static_cast<StandInDisplay*>(display);
    return 0;
}

STANDIN_EXPORT int XDefaultScreen(void*) {
    return 0;
}

STANDIN_EXPORT int XScreenCount(void* display) {
    return Number(Read(FileOf(display)), "screens", 1);
}

STANDIN_EXPORT ErrorHandler XSetErrorHandler(ErrorHandler handler) {
    ErrorHandler old = g_handler;
    g_handler = handler;
    return old;
}

STANDIN_EXPORT int XNVCTRLQueryExtension(void* display, int* eventBase, int* errorBase) {
    if (eventBase) *eventBase = 0;
    if (errorBase) *errorBase = 0;
    return Number(Read(FileOf(display)), "extension", 1) == 1;
}

STANDIN_EXPORT int XNVCTRLIsNvScreen(void* display, int screen) {
    const State s = Read(FileOf(display));
    return Number(s, "extension", 1) == 1 && screen == Number(s, "nvscreen", 0);
}

STANDIN_EXPORT int XNVCTRLQueryAttribute(void* display, int screen, unsigned, unsigned attribute,
                                         int* value) {
    const State s = Read(FileOf(display));
    if (!XNVCTRLIsNvScreen(display, screen)) return 0;
    const bool coolbits = Number(s, "coolbits", 1) == 1;
    switch (attribute) {
        case 88:
            if (!coolbits) return 0;
            *value = Number(s, "state", 0);
            return 1;
        case 89:
        case 90:
        case 91:
        case 92: {
            if (!coolbits) return 0;
            static const char* const kKeys[] = {"clocks2d", "clocks3d", "default2d", "default3d"};
            *value = Packed(s, kKeys[attribute - 89]);
            return 1;
        }
        case 93:
            *value = Packed(s, "clocks3d");
            return 1;
        default:
            return 0;
    }
}

STANDIN_EXPORT int XNVCTRLSetAttributeAndGetStatus(void* display, int screen, unsigned,
                                                   unsigned attribute, int value) {
    State s = Read(FileOf(display));
    if (!XNVCTRLIsNvScreen(display, screen) || Number(s, "coolbits", 1) != 1) return 0;
    if (attribute == 88) {
        if (value != 0 && value != 1) return 0;
        s["state"] = std::to_string(value);
    } else if (attribute == 89 || attribute == 90) {
        if (Number(s, "state", 0) != 1 || Number(s, "reject", 0) == 1) return 0;
        s[attribute == 89 ? "clocks2d" : "clocks3d"] = Unpacked(value);
        s["sets"] = std::to_string(Number(s, "sets", 0) + 1);
    } else {
        return 0;
    }
    Write(FileOf(display), s);
    return 1;
}
