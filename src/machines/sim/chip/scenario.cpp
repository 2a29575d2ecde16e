/*
 * Turns INI-like text into the scenario the simulated chip runs on. LoadScenarioFile reads the
 * text through the files port and hands it to ParseScenario, which goes line by line: load points,
 * faults, rails and the chip type have branches of their own, and what remains is looked up in a
 * table of numeric settings. The first bad line ends the parse with a message, and the caller's
 * scenario is replaced only once the whole text is accepted.
 */
#include "sim/chip/scenario.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "common/host_files.h"
#include "sim/chip/chip_models.h"

namespace kestrone::simchip {

namespace {

std::string Trim(std::string s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Accepts the text only if all of it is a number, so "5V" fails. "0x2D" is read as hexadecimal and
// gives 45, while "010" is decimal 10. On failure *out keeps its value, which lets callers pass a
// field that already holds its default.
bool Number(const std::string& text, double* out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    double v = (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
                   ? static_cast<double>(std::strtoul(t.c_str(), &end, 16))
                   : std::strtod(t.c_str(), &end);
    if (!end || *end != '\0') return false;
    *out = v;
    return true;
}

// An empty part between commas is kept as an empty string, which Number then rejects; a trailing
// comma adds no part, so "a,b," gives two.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ',')) parts.push_back(Trim(part));
    return parts;
}

bool ParseSensor(const std::string& name, Sensor* out) {
    static constexpr struct {
        const char* name;
        Sensor sensor;
    } kNames[] = {{"temp1", Sensor::Temp1}, {"volt1", Sensor::Volt1}, {"volt2", Sensor::Volt2},
                  {"volt3", Sensor::Volt3}, {"fan1", Sensor::Fan1},   {"fan2", Sensor::Fan2},
                  {"fan3", Sensor::Fan3},   {"all", Sensor::All}};
    for (const auto& n : kNames)
        if (Lower(name) == n.name) return *out = n.sensor, true;
    return false;
}

bool ParseKind(const std::string& name, FaultKind* out) {
    static constexpr struct {
        const char* name;
        FaultKind kind;
    } kNames[] = {{"noresponse", FaultKind::NoResponse},
                  {"stuck", FaultKind::Stuck},
                  {"spike", FaultKind::Spike},
                  {"drift", FaultKind::Drift}};
    for (const auto& n : kNames)
        if (Lower(name) == n.name) return *out = n.kind, true;
    return false;
}

}  // namespace

bool ParseScenario(const std::string& text, Scenario* out, std::string* error) {
    Scenario s;
    // Points from the text replace the default load curve instead of adding to it.
    s.load.clear();
    std::string section;
    std::stringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Returns false so that a caller can report and leave in one statement. Checks made after the
    // loop carry the number of the last line read.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        size_t semi = raw.find(';');
        std::string line = Trim(semi == std::string::npos ? raw : raw.substr(0, semi));
        if (line.empty()) continue;
        // A lone "[" is refused as unclosed because its last character is not ']', so the substr
        // below has at least two characters to work with.
        if (line.front() == '[') {
            if (line.back() != ']') return fail("unclosed section");
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("no '='");
        std::string key = Lower(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        double v = 0;
        // Here the key is itself a time in seconds: "30=0.8" sets load 0.8 at 30 s. "loop" has to
        // be tested first, as it would fail as a number.
        if (section == "load") {
            if (key == "loop") {
                if (!Number(value, &s.loopSeconds)) return fail("bad number");
                continue;
            }
            LoadPoint p;
            if (!Number(key, &p.seconds) || !Number(value, &p.load)) return fail("bad load point");
            p.load = std::clamp(p.load, 0.0, 1.0);
            s.load.push_back(p);
            continue;
        }
        if (section == "faults") {
            Fault f;
            double start = 0, duration = 0;
            auto parts = Split(value);
            if (!Number(key, &start) || parts.size() < 3 || parts.size() > 4 ||
                !ParseKind(parts[0], &f.kind) || !ParseSensor(parts[1], &f.sensor) ||
                !Number(parts[2], &duration) || (parts.size() == 4 && !Number(parts[3], &f.amount)))
                return fail("a fault is start=kind,sensor,duration[,amount]");
            // "60=stuck,temp1,30" runs from 60000 to 90000 ms: the third part is a duration, not
            // an end time. Without a fourth part the amount keeps its default.
            f.startMs = static_cast<int64_t>(start * 1000);
            f.endMs = f.startMs + static_cast<int64_t>(duration * 1000);
            s.faults.push_back(f);
            continue;
        }
        // Only the three rail keys are taken here; "noise" in the same section falls through to
        // the table below.
        if (section == "voltages" && (key == "volt1" || key == "volt2" || key == "volt3")) {
            auto parts = Split(value);
            Rail r;
            if (parts.size() != 4 || !Number(parts[0], &r.volts) || !Number(parts[1], &r.r1) ||
                !Number(parts[2], &r.r2) || !Number(parts[3], &r.droop) || r.r2 <= 0 || r.r1 < 0)
                return fail("a rail is volts,R1,R2,droop with R2 > 0");
            // The digit in the key picks the rail: "volt2" gives '2' - '1' = 1.
            s.rails[key[4] - '1'] = r;
            continue;
        }
        if (section == "chip" && key == "type") {
            if (!FindChipModel(value)) return fail("unknown chip type " + value);
            s.type = value;
            continue;
        }
        // The value is checked before the key is looked up, so an unknown key with a text value is
        // reported as a bad number.
        if (!Number(value, &v)) return fail("bad number for " + key);
        struct Field {
            const char* section;
            const char* key;
            double* target;
        };
        // The table points at doubles, so the settings of narrower types pass through these
        // locals. They start from the current values because all of them are written back below
        // after each such line, whichever key it set.
        double port = s.port, address = s.address, seed = s.seed, duty = s.duty,
               divisor = s.fanDivisor, noise = s.noise;
        const Field fields[] = {
            {"chip", "port", &port},
            {"chip", "address", &address},
            {"chip", "seed", &seed},
            {"chip", "fandivisor", &divisor},
            {"thermal", "ambient", &s.ambient},
            {"thermal", "temperature", &s.temperature},
            {"thermal", "idlerise", &s.idleRise},
            {"thermal", "loadrise", &s.loadRise},
            {"thermal", "fancooling", &s.fanCooling},
            {"thermal", "timeconstant", &s.timeConstant},
            {"fans", "fan1minrpm", &s.fan1MinRpm},
            {"fans", "fan1maxrpm", &s.fan1MaxRpm},
            {"fans", "fan2rpm", &s.fan2Rpm},
            {"fans", "fan3rpm", &s.fan3Rpm},
            {"fans", "duty", &duty},
            {"voltages", "noise", &noise},
        };
        bool known = false;
        for (const Field& f : fields) {
            if (section == f.section && key == f.key) {
                *f.target = v;
                known = true;
            }
        }
        if (!known) return fail("unknown key [" + section + "] " + key);
        s.port = static_cast<uint32_t>(port);
        s.address = static_cast<uint8_t>(address);
        s.seed = static_cast<uint32_t>(seed);
        // Out-of-range duty and noise are pulled to the nearest limit instead of failing the
        // parse: duty 300 becomes 255, noise 25 becomes 20.
        s.duty = static_cast<uint8_t>(std::clamp(duty, 0.0, 255.0));
        s.fanDivisor = static_cast<uint8_t>(divisor);
        s.noise = static_cast<int>(std::clamp(noise, 0.0, 20.0));
    }
    if (s.timeConstant <= 0) return fail("TimeConstant must be positive");
    // Without load points the chip runs at a constant load of 0.1, so the list is never empty on
    // success.
    if (s.load.empty()) s.load.push_back({0, 0.1});
    // Points may be written in any order; those with equal times keep the order of the text.
    std::stable_sort(s.load.begin(), s.load.end(),
                     [](const LoadPoint& a, const LoadPoint& b) { return a.seconds < b.seconds; });
    *out = std::move(s);
    return true;
}

bool LoadScenarioFile(const std::string& path, Scenario* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    // Through the files port: a plain file of a sensible size, opened without waiting, so a
    // FIFO, a device or an endless file in its place neither hangs the program nor fills it.
    IFiles& files = PlainFiles();
    std::string text;
    // The reason is worked out only after the read has failed. The last message is left for a
    // plain file within the size limit that still could not be read.
    if (!files.ReadFile(path, kMaxScenarioBytes, &text)) {
        if (!files.Exists(path)) return fail("cannot be read");
        const int64_t size = files.PlainFileSize(path);
        if (size < 0) return fail("not a plain file");
        if (size > static_cast<int64_t>(kMaxScenarioBytes))
            return fail("larger than " + std::to_string(kMaxScenarioBytes) + " bytes");
        return fail("cannot be read");
    }
    if (!ParseScenario(text, out, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace kestrone::simchip
