// kestrone-tonegen: writes a short tone as a WAV file (16-bit mono PCM), so the program
// ships sounds of its own without a binary in the sources.
//
//   kestrone-tonegen OUTPUT.wav HZ:MS...
//
// Each HZ:MS plays a sine of HZ hertz for MS milliseconds; 0:MS is a pause. Every tone
// fades in and out over a few milliseconds, so its edges do not click.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
constexpr double kLevel = 0.35;  // of full scale: plainly heard beside the desktop's own sounds
constexpr double kFadeSeconds = 0.004;

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool ParseSegment(const char* text, double* hz, double* ms) {
    char* end = nullptr;
    *hz = std::strtod(text, &end);
    if (end == text || *end != ':' || *hz < 0 || *hz >= kRate / 2.0) return false;
    const char* msText = end + 1;
    *ms = std::strtod(msText, &end);
    return end != msText && *end == 0 && *ms > 0 && *ms <= 10000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kestrone-tonegen OUTPUT.wav HZ:MS...\n");
        return 2;
    }
    std::vector<int16_t> samples;
    const double pi = std::acos(-1.0);
    for (int i = 2; i < argc; ++i) {
        double hz = 0, ms = 0;
        if (!ParseSegment(argv[i], &hz, &ms)) {
            std::fprintf(stderr, "kestrone-tonegen: expected HZ:MS, got %s\n", argv[i]);
            return 2;
        }
        const auto count = static_cast<size_t>(ms * kRate / 1000.0);
        const double fade = kFadeSeconds * kRate;
        for (size_t n = 0; n < count; ++n) {
            const double edge = std::min({1.0, (n + 1) / fade, (count - n) / fade});
            const double v = hz > 0 ? kLevel * edge * std::sin(2 * pi * hz * n / kRate) : 0.0;
            samples.push_back(static_cast<int16_t>(std::lround(v * 32767)));
        }
    }
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "kestrone-tonegen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
