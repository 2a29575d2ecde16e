#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrone {

// What a MessageBeep type sounds like: an event of the desktop's sound theme, and a tone of
// the program's own (<sounds folder>/<tone>.wav) where the theme has none.
struct BeepSound {
    const char* event;        // sound-theme event id
    const char* tone;         // file name without ".wav"; "kestrone-<tone>" in the sample cache
    const char* description;  // what the desktop's mixer shows while it plays
};
const BeepSound& SoundForBeep(uint32_t type);

// The beeps of both machines, through the desktop's sound service (libcanberra's PulseAudio
// back-end, which PipeWire serves as well). Beep() only hands the type to a thread of its
// own, so a slow or missing service never holds up the update that beeps. libcanberra is
// loaded and the service reached at the first beep; each sound is uploaded to the service's
// sample cache once and played from there. Without a service the beeps are dropped after
// one line through `report`; the service is looked for again now and then, quietly.
class DesktopSound {
public:
    using Report = std::function<void(const std::string&)>;
    DesktopSound(std::string soundsFolder, Report report);
    ~DesktopSound();
    DesktopSound(const DesktopSound&) = delete;
    DesktopSound& operator=(const DesktopSound&) = delete;

    void Beep(uint32_t type);
    // Returns once every beep asked for so far has been played or dropped.
    void Flush();

    // Whether the desktop's sound service would take the first beep's connection, found
    // without connecting (which writes the sound library's files) and without playing
    // anything: empty when it would, else why not.
    static std::string ServiceProblem();

private:
    struct Canberra;
    void Run();
    void Play(uint32_t type);
    bool Connect();
    void Disconnect();
    void Say(const std::string& line);

    const std::string soundsFolder_;
    const Report report_;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<uint32_t> pending_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;

    // The worker's own.
    Canberra* canberra_ = nullptr;
    void* context_ = nullptr;  // ca_context
    bool reported_ = false;
    bool givenUp_ = false;  // nothing to retry: the library or its back-end is missing
    int64_t retryAt_ = 0;   // steady-clock milliseconds
    uint32_t useTone_ = 0;  // bit per sound: the theme lacks it
    uint32_t silent_ = 0;   // bit per sound: neither the theme nor the tone plays
};

}  // namespace kestrone
