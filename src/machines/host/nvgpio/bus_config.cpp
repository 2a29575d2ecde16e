/*
 * Finds, reads and updates the nvgpio.ini files that say which adapter device serves which port.
 * BridgeConfigFiles() lists the candidates in order of precedence and ReadBridgeConfig() merges
 * them slot by slot, the earlier file winning. RememberAdapter() changes one port's line in a
 * given file and keeps the other lines, writing a temporary file and renaming it over the old one
 * so that a failure leaves the old content in place. Environment values come through a passed-in
 * function.
 */
#include "host/nvgpio/bus_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "common/host_files.h"
#include "ports/nvgpio.h"

namespace kestrone::nvgpio_host {

namespace {

// Far above any hand-written port list.
constexpr size_t kMaxConfig = 64 * 1024;

// Through the files port: only a plain file, opened without waiting, so a FIFO or a device
// named nvgpio.ini cannot hold up the start (or the library's first transfer) for good.
bool ReadText(const std::string& path, std::string* text) {
    return PlainFiles().ReadFile(path, kMaxConfig, text);
}

// Only the low byte counts: 0x50 and 0x150 both give "0x50".
std::string PortKey(uint32_t port) {
    char key[8];
    std::snprintf(key, sizeof key, "0x%02X", port & 0xFF);
    return key;
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
    // cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trimmed(const std::string& s) {
    // '\r' is trimmed too, so lines of a file with CRLF endings compare like others.
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

std::string ProcessEnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> BridgeConfigFiles(const std::string& libraryFolder,
                                           const Environment& env) {
    std::vector<std::string> files;
    if (!libraryFolder.empty()) files.push_back(libraryFolder + "/nvgpio.ini");
    const std::string dirs = env("CONFIGURATION_DIRECTORY");
    // The variable may hold several folders separated by colons, and only the first is used:
    // "/etc/a:/etc/b" gives "/etc/a/nvgpio.ini".
    if (!dirs.empty() && dirs[0] == '/')
        files.push_back(dirs.substr(0, dirs.find(':')) + "/nvgpio.ini");
    const std::string user = UserBridgeConfigFile(env);
    if (!user.empty()) files.push_back(user);
    return files;
}

std::string UserBridgeConfigFile(const Environment& env) {
    const std::string xdg = env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME decides instead.
    if (!xdg.empty() && xdg[0] == '/') return xdg + "/kestrone/nvgpio.ini";
    const std::string home = env("HOME");
    if (!home.empty()) return home + "/.config/kestrone/nvgpio.ini";
    return {};
}

BridgeConfig ReadBridgeConfig(const std::vector<std::string>& files) {
    BridgeConfig merged;
    for (const std::string& path : files) {
        std::string text;
        if (!ReadText(path, &text)) continue;
        const BridgeConfig one = ParseBridgeConfig(text);
        // If the first file fills slot 0 and the second fills slots 0 and 1, the result has slot 0
        // of the first and slot 1 of the second.
        for (int slot = 0; slot < 3; ++slot)
            if (merged.devices[slot].empty()) merged.devices[slot] = one.devices[slot];
    }
    return merged;
}

bool RememberAdapter(const std::string& path, uint32_t port, const std::string& device,
                     const std::string& comment, std::string* error) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // A line break would let a name add lines of its own to the file, so it is refused before
    // anything is read or written.
    if (device.find_first_of("\r\n") != std::string::npos ||
        comment.find_first_of("\r\n") != std::string::npos)
        return fail("a line break in an adapter's name");
    std::string old;
    const bool existed = ReadText(path, &old);
    // Whatever stands there and cannot be read is not replaced by a file of one line.
    if (!existed && PlainFiles().Exists(path))
        return fail(path + " is not a plain file of at most " + std::to_string(kMaxConfig / 1024) +
                    " KiB: left as it is");

    // The port's line goes where its old line was, else at the end of [Ports], else in a new
    // [Ports] at the end.
    const std::string key = Lower(PortKey(port));
    const std::string line = PortKey(port) + "=" + device;
    std::vector<std::string> lines;
    {
        std::stringstream in(old);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    bool inPorts = false, placed = false;
    // Index of the header that ends the latest [Ports] section, or npos while such a section is
    // still open or none was seen. With several [Ports] sections, a new line therefore goes into
    // the last.
    size_t portsEnd = std::string::npos;
    for (size_t i = 0; i < lines.size() && !placed; ++i) {
        const std::string t = Trimmed(lines[i]);
        if (!t.empty() && t[0] == '[') {
            if (inPorts) portsEnd = i;
            // For "[Ports]" the bracket is at 6, so five characters from 1 on are taken: "Ports".
            inPorts = Lower(t.substr(1, t.find(']') - 1)) == "ports";
            if (inPorts) portsEnd = std::string::npos;
            continue;
        }
        if (!inPorts || t.empty() || t[0] == ';' || t[0] == '#') continue;
        const size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string name = Lower(Trimmed(t.substr(0, eq)));
        // A bare "0" is taken as another spelling of port 0x00, so its line is replaced rather
        // than doubled.
        if (name == "0") name = "0x00";
        if (name == key) {
            // `comment` is not written in this case; a comment already above the line stays.
            lines[i] = line;
            placed = true;
        }
    }
    if (!placed) {
        // The section ran to the end of the file, so no later header marked its end.
        if (portsEnd == std::string::npos && inPorts) portsEnd = lines.size();
        if (portsEnd != std::string::npos) {
            // After the section's last non-blank line.
            size_t at = portsEnd;
            while (at > 0 && Trimmed(lines[at - 1]).empty()) --at;
            // With [Ports] at 0, an entry at 1, a blank at 2 and the next header at 3, `at` goes
            // from 3 to 2 and the blank still separates the sections.
            lines.insert(lines.begin() + static_cast<long>(at), {"; " + comment, line});
        } else {
            if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.push_back("");
            lines.insert(lines.end(), {"[Ports]", "; " + comment, line});
        }
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\n";

    const fs::path target(path);
    if (!existed) {
        // Missing folders are made the user's alone, as the XDG rules ask.
        fs::path made;
        // Creates the parents one level at a time; EEXIST is the normal case for those already
        // there.
        for (const fs::path& part : target.parent_path()) {
            made /= part;
            if (part.empty() || made == made.root_path()) continue;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
                return fail("cannot create " + made.string() + ": " + std::strerror(errno));
        }
    }
    // In the same folder as the target, because rename replaces a file in one step only within a
    // file system. A leftover from an interrupted run is truncated.
    const std::string temporary = path + ".new";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail("cannot write " + temporary + ": " + std::strerror(errno));
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, since close and unlink may overwrite errno before the message is made.
            const int e = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return fail("cannot write " + temporary + ": " + std::strerror(e));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. The file is closed even when the sync failed, and the sync's error is then
    // the one reported.
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    if (::close(fd) != 0 || !synced) {
        const int e = synced ? errno : syncError;
        ::unlink(temporary.c_str());
        return fail("cannot write " + temporary + ": " + std::strerror(e));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(temporary.c_str());
        return fail("cannot replace " + path + ": " + std::strerror(e));
    }
    return true;
}

}  // namespace kestrone::nvgpio_host
