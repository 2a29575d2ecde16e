#include "common/desktop_sound.h"

#include <canberra.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <type_traits>
#include <utility>

#include "common/dl_library_loader.h"
#include "common/host_files.h"
#include "ports/user_messages.h"

namespace kestrone {

namespace {

// Distinct for every type the program may ask for. The alarm (MB_ICONASTERISK, once a
// second while a reading is out of its limits) is the theme's warning, well under a
// second long in the themes, so the beeps of consecutive polls stay apart.
constexpr BeepSound kSounds[] = {
    {"dialog-warning", "alarm", "Card alarm"},
    {"window-attention", "attention", "Exclamation"},
    {"dialog-error", "error", "Critical stop"},
    {"bell", "beep", "Beep"},
};

constexpr int64_t kRetryMs = 60 * 1000;
// The program's tones are a few kilobytes each.
constexpr int64_t kMaxToneBytes = 4 << 20;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The service is gone or cannot be reached, as opposed to one sound that cannot play.
bool ServiceFault(int error) {
    return error == CA_ERROR_DISCONNECTED || error == CA_ERROR_STATE ||
           error == CA_ERROR_NOTAVAILABLE || error == CA_ERROR_NODRIVER;
}

}  // namespace

const BeepSound& SoundForBeep(uint32_t type) {
    switch (type) {
        case MB_ICONASTERISK:
            return kSounds[0];
        case MB_ICONEXCLAMATION:
            return kSounds[1];
        case MB_ICONHAND:
            return kSounds[2];
        default:
            return kSounds[3];
    }
}

// libcanberra, loaded at the first beep: a machine that never beeps (a server) needs none.
struct DesktopSound::Canberra {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;
    decltype(&ca_context_set_driver) setDriver = nullptr;
    decltype(&ca_context_change_props_full) changeProps = nullptr;
    decltype(&ca_context_open) open = nullptr;
    decltype(&ca_context_play_full) play = nullptr;
    decltype(&ca_proplist_create) propsCreate = nullptr;
    decltype(&ca_proplist_destroy) propsDestroy = nullptr;
    decltype(&ca_proplist_sets) propsSet = nullptr;
    decltype(&ca_strerror) strerror = nullptr;
    OptionalLibrary library{"libcanberra.so.0", "the alarm beep"};

    // Empty when loaded, else the line that says what is missing.
    std::string Load() {
        OptionalLibrary& l = library;
        const bool all = l.Bind(create, "ca_context_create") &&
                         l.Bind(destroy, "ca_context_destroy") &&
                         l.Bind(setDriver, "ca_context_set_driver") &&
                         l.Bind(changeProps, "ca_context_change_props_full") &&
                         l.Bind(open, "ca_context_open") && l.Bind(play, "ca_context_play_full") &&
                         l.Bind(propsCreate, "ca_proplist_create") &&
                         l.Bind(propsDestroy, "ca_proplist_destroy") &&
                         l.Bind(propsSet, "ca_proplist_sets") && l.Bind(strerror, "ca_strerror");
        return all ? std::string() : l.Missing();
    }

    // A property list from key, value pairs; nullptr when it cannot be made.
    ca_proplist* Props(std::initializer_list<std::pair<const char*, const char*>> values) {
        ca_proplist* props = nullptr;
        if (propsCreate(&props) != CA_SUCCESS) return nullptr;
        for (const auto& [key, value] : values) propsSet(props, key, value);
        return props;
    }
};

DesktopSound::DesktopSound(std::string soundsFolder, Report report)
    : soundsFolder_(std::move(soundsFolder)), report_(std::move(report)) {}

DesktopSound::~DesktopSound() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    delete canberra_;  // the library stays loaded: its back-end may still hold threads
}

void DesktopSound::Beep(uint32_t type) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        // A beep still waiting for its turn stands for any later one of the same kind.
        for (uint32_t waiting : pending_)
            if (&SoundForBeep(waiting) == &SoundForBeep(type)) return;
        pending_.push_back(type);
        if (!worker_.joinable()) {
            // The thread, and the sound service's threads it starts, take no signals: the
            // programs wait for theirs in their own loops.
            sigset_t all, old;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, &old);
            try {
                worker_ = std::thread(&DesktopSound::Run, this);
            } catch (const std::system_error&) {
                pending_.clear();  // no thread to play it: this beep is lost, the next tries
            }
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
        }
    }
    wake_.notify_one();
}

void DesktopSound::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stop_ || (pending_.empty() && !busy_); });
}

void DesktopSound::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        if (stop_) break;
        const uint32_t type = pending_.front();
        pending_.pop_front();
        busy_ = true;
        lock.unlock();
        Play(type);
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
    idle_.notify_all();
    lock.unlock();
    Disconnect();
}

void DesktopSound::Say(const std::string& line) {
    if (report_) report_(line);
}

bool DesktopSound::Connect() {
    if (!canberra_) {
        canberra_ = new Canberra;
        const std::string why = canberra_->Load();
        if (!why.empty()) {
            givenUp_ = true;
            Say(why);
            return false;
        }
    }
    Canberra& ca = *canberra_;
    ca_context* context = nullptr;
    int error = ca.create(&context);
    // The desktop's sound service, never the sound card behind its back; CANBERRA_DRIVER
    // still chooses another back-end.
    if (error == CA_SUCCESS && !std::getenv("CANBERRA_DRIVER"))
        error = ca.setDriver(context, "pulse");
    if (error == CA_SUCCESS) {
        if (ca_proplist* props = ca.Props({{CA_PROP_APPLICATION_NAME, "Kestrone"},
                                           {CA_PROP_APPLICATION_ID, "org.kestrone.Kestrone"},
                                           {CA_PROP_APPLICATION_ICON_NAME, "kestrone"}})) {
            ca.changeProps(context, props);
            ca.propsDestroy(props);
        }
        error = ca.open(context);
    }
    if (error == CA_SUCCESS) {
        context_ = context;
        return true;
    }
    if (context) ca.destroy(context);
    retryAt_ = NowMs() + kRetryMs;
    if (error == CA_ERROR_NODRIVER) givenUp_ = true;
    if (!reported_) {
        reported_ = true;
        Say(error == CA_ERROR_NODRIVER
                ? std::string("no sound: libcanberra's PulseAudio back-end "
                              "(libcanberra-pulse) is not installed; the alarm beep is not heard")
                : std::string("no sound service (") + ca.strerror(error) +
                      "); the alarm beep is not heard");
    }
    return false;
}

namespace {

// Where the sound service listens: PULSE_SERVER's first address when it is a local socket,
// else the runtime folder's socket. Empty with `network` set for a server over the network,
// empty alone when nothing says where it would be.
std::string SoundServiceSocket(bool* network) {
    *network = false;
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        std::string first(server);
        first = first.substr(0, first.find(' '));
        if (first.rfind("unix:", 0) == 0) return first.substr(5);
        if (!first.empty() && first[0] == '/') return first;
        *network = true;
        return {};
    }
    if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime)
        return std::string(runtime) + "/native";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/pulse/native";
    return {};
}

// Whether something takes a connection at the socket; a knock writes nothing.
bool Answers(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// libcanberra's PulseAudio back-end beside the library, where libcanberra loads it from.
bool PulseBackendInstalled(void* symbol) {
    Dl_info info{};
    if (!::dladdr(symbol, &info) || !info.dli_fname) return true;  // cannot tell: assume so
    std::string folder(info.dli_fname);
    folder.erase(folder.find_last_of('/') + 1);
    return ::access((folder + "libcanberra-0.30/libcanberra-pulse.so").c_str(), F_OK) == 0;
}

}  // namespace

std::string DesktopSound::ServiceProblem() {
    Canberra ca;  // the library stays loaded: its back-end may still hold threads
    if (std::string why = ca.Load(); !why.empty()) return "libcanberra does not load (" + why + ")";
    // A connection, as the first beep makes one, has the sound library write its cookie and
    // runtime folder: a look that must write nothing only knocks on the service's socket.
    if (const char* driver = std::getenv("CANBERRA_DRIVER"); driver && *driver)
        return {};  // someone chose another back-end
    if (!PulseBackendInstalled(reinterpret_cast<void*>(ca.create)))
        return "libcanberra's PulseAudio back-end (libcanberra-pulse) is not installed";
    bool network = false;
    const std::string socket = SoundServiceSocket(&network);
    if (network) return {};  // a server over the network is not knocked on
    if (socket.empty())
        return "no sound service (PulseAudio, or PipeWire's pipewire-pulse): neither "
               "PULSE_SERVER nor XDG_RUNTIME_DIR says where it would listen";
    if (!Answers(socket))
        return "no sound service (PulseAudio, or PipeWire's pipewire-pulse): nothing listens at " +
               socket;
    return {};
}

void DesktopSound::Disconnect() {
    if (context_) canberra_->destroy(static_cast<ca_context*>(context_));
    context_ = nullptr;
}

void DesktopSound::Play(uint32_t type) {
    if (givenUp_) return;
    if (!context_ && (NowMs() < retryAt_ || !Connect())) return;
    const BeepSound& sound = SoundForBeep(type);
    const uint32_t bit = 1u << (&sound - kSounds);
    if (silent_ & bit) return;
    Canberra& ca = *canberra_;
    auto* context = static_cast<ca_context*>(context_);
    auto play = [&](ca_proplist* props) -> int {
        if (!props) return CA_ERROR_OOM;
        const int error = ca.play(context, type, props, nullptr, nullptr);
        ca.propsDestroy(props);
        return error;
    };

    int error = CA_ERROR_NOTFOUND;
    if (!(useTone_ & bit)) {
        error = play(ca.Props({{CA_PROP_EVENT_ID, sound.event},
                               {CA_PROP_EVENT_DESCRIPTION, sound.description},
                               {CA_PROP_CANBERRA_CACHE_CONTROL, "permanent"}}));
        if (error == CA_SUCCESS) return;
        if (!ServiceFault(error)) useTone_ |= bit;
    }
    const std::string file = soundsFolder_ + "/" + sound.tone + ".wav";
    if (useTone_ & bit) {
        // libcanberra reads the tone as it comes: a pipe or an endless file in its place would
        // hold this thread, and the program's end that waits for it, for good.
        const int64_t size = PlainFiles().PlainFileSize(file);
        error = CA_ERROR_NOTFOUND;
        if (size > 0 && size <= kMaxToneBytes) {
            const std::string cacheName = std::string("kestrone-") + sound.tone;
            error = play(ca.Props({{CA_PROP_EVENT_ID, cacheName.c_str()},
                                   {CA_PROP_MEDIA_FILENAME, file.c_str()},
                                   {CA_PROP_EVENT_DESCRIPTION, sound.description},
                                   {CA_PROP_CANBERRA_CACHE_CONTROL, "permanent"}}));
            if (error == CA_SUCCESS) return;
        }
    }
    if (ServiceFault(error)) {
        // The service went away (a desktop restarting its sound server): found again at
        // the next beep, or said once when it is not there.
        Disconnect();
        retryAt_ = 0;
        return;
    }
    silent_ |= bit;
    Say(std::string("no sound for \"") + sound.description + "\": neither the sound theme's \"" +
        sound.event + "\" nor " + file + " plays (" + ca.strerror(error) + ")");
}

}  // namespace kestrone
