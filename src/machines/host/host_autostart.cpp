/*
 * Keeps a desktop entry in the session's autostart folder in step with another autostart setting
 * that it wraps. Set and Clear change the wrapped setting first and stop if that fails, then write
 * or remove the entry; Read looks at the entry alone. The path is worked out from the environment
 * at each call, so they meet at the same file only while XDG_CONFIG_HOME and HOME stay the same.
 */
#include "host/host_autostart.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace kestrone {

namespace {

// An empty argument needs quotes, or it would vanish between the spaces of the Exec line.
bool NeedsQuotes(const std::string& arg) {
    if (arg.empty()) return true;
    for (char c : arg)
        if (std::string_view(" \t\n\"'\\<>~|&;$*?#()`").find(c) != std::string_view::npos)
            return true;
    return false;
}

bool WriteEntry(IFiles* files, const std::vector<std::string>& argv) {
    const std::string path = AutostartEntryPath();
    if (path.empty() || argv.empty() || !files) return false;
    std::error_code ec;
    // The error is not looked at, since the write below decides the result.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Kestrone\n"
        "Comment=Watches the graphics card's hardware monitor\n"
        "Exec=" +
        DesktopExecValue(argv) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    return files->ReplaceFile(path, entry);
}

// True when no entry is left.
bool RemoveEntry() {
    const std::string path = AutostartEntryPath();
    if (path.empty()) return true;
    std::error_code ec;
    // Removing a file that is not there sets no error, so clearing twice succeeds.
    std::filesystem::remove(path, ec);
    // symlink_status does not follow links, so a dangling link still counts as an entry, here as
    // in Read.
    return !ec && !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

std::string AutostartEntryPath() {
    std::string base;
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME, as if it were unset.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/autostart/kestrone.desktop";
}

std::string DesktopExecValue(const std::vector<std::string>& argv) {
    std::string quoted;
    for (const std::string& arg : argv) {
        if (!quoted.empty()) quoted += ' ';
        if (!NeedsQuotes(arg)) {
            quoted += arg;
            continue;
        }
        quoted += '"';
        for (char c : arg) {
            // The backslash added here is doubled by the second pass: a$b becomes "a\$b" in
            // quotes, then "a\\$b" in the file. A reader undoes the two layers in the opposite
            // order, so the passes cannot be swapped.
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // Field codes start with "%"; the string escapes come last, over the quoted text.
    std::string out;
    for (char c : quoted) {
        switch (c) {
            case '%':
                out += "%%";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool HostAutostart::Read() const {
    const std::string path = AutostartEntryPath();
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool HostAutostart::Set(const std::string& commandLine, std::string* error) {
    // The command line goes only to the wrapped setting; the entry gets its own arguments below. A
    // failure here leaves the entry as it was.
    if (windows_ && !windows_->Set(commandLine, error)) return false;
    // Our own options go before the command line the window examines, so the session starts
    // this machine rather than the simulated one.
    const std::string program = os_ ? os_->GetExecutablePath() : std::string();
    if (WriteEntry(files_, {program, "--machine=host", "-M"})) return true;
    if (error) *error = "Cannot write the autostart entry " + AutostartEntryPath();
    return false;
}

bool HostAutostart::Clear(std::string* error) {
    if (windows_ && !windows_->Clear(error)) return false;
    if (RemoveEntry()) return true;
    if (error) *error = "Cannot remove the autostart entry " + AutostartEntryPath();
    return false;
}

}  // namespace kestrone
