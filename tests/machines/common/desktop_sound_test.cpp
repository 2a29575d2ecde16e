// The beeps' sounds as they ship, and the desktop sound without a sound service. The sound
// heard through a real server is the end-to-end test tests/programs/kestrone-monitor/alarm_sound_test.sh.
#include "common/desktop_sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ports/user_messages.h"
#include "support/temp_dir.h"

namespace kestrone {
namespace {

uint32_t Le(const std::string& bytes, size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// Seconds of sound in a 16-bit PCM WAV file; 0 when it is not one.
double WavSeconds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") ||
        Le(b, 20, 2) != 1 || Le(b, 34, 2) != 16 || b.compare(36, 4, "data"))
        return 0;
    const uint32_t bytesPerSecond = Le(b, 28, 4), data = Le(b, 40, 4);
    if (!bytesPerSecond || 44 + data != b.size()) return 0;
    return static_cast<double>(data) / bytesPerSecond;
}

// Every type the program may beep with has its own theme event and its own tone, and the
// tone ships in the program folder, shorter than the second between two alarm beeps.
TEST(DesktopSound, EveryBeepTypeHasItsOwnSoundAndShippedTone) {
    std::set<std::string> events, tones;
    for (uint32_t type : {MB_ICONASTERISK, MB_ICONEXCLAMATION, MB_ICONHAND, MB_OK}) {
        const BeepSound& sound = SoundForBeep(type);
        events.insert(sound.event);
        tones.insert(sound.tone);
        const std::string file =
            std::string(KESTRONE_TEST_PROGRAM_DIR) + "/sounds/" + sound.tone + ".wav";
        const double seconds = WavSeconds(file);
        EXPECT_GT(seconds, 0.1) << file;
        EXPECT_LT(seconds, 0.6) << file;
    }
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(tones.size(), 4u);
    EXPECT_STREQ(SoundForBeep(MB_ICONASTERISK).event, "dialog-warning");
    EXPECT_STREQ(SoundForBeep(0xFFFFFFFF).event, "bell");
}

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(DesktopSound, WithoutAServiceBeepsAreDroppedAfterOneLine) {
    test::TempDir dir;
    ScopedEnv server("PULSE_SERVER", "unix:" + dir.file("no-sound-server"));
    ::unsetenv("CANBERRA_DRIVER");
    std::vector<std::string> lines;
    DesktopSound sound(dir.path(), [&](const std::string& line) { lines.push_back(line); });
    for (int poll = 0; poll < 5; ++poll) {
        sound.Beep(MB_ICONASTERISK);
        sound.Beep(MB_ICONHAND);
        sound.Flush();
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no sound service"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace kestrone
