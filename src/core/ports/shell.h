#pragma once

#include <string>

namespace kestrone {

struct Ports;

// ShellExecute's answer when the desktop's opener itself cannot be started, so nothing can
// be opened at all (SE_ERR_NOASSOC).
inline constexpr int kShellNoOpener = 31;

// The desktop shell: opening documents and copying files.
class IShell {
public:
    virtual ~IShell() = default;
    // Opens `file` with `verb` ("open"), passing `parameters`. "notepad.exe" stands for the
    // desktop's text viewer. Returns a value above 32 on success, as the shell call does.
    virtual int ShellExecute(const std::string& verb, const std::string& file,
                             const std::string& parameters) = 0;
    virtual bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) = 0;
    // Why ShellExecute answered `result` (32 or less), in words for the user, naming what is
    // missing; empty when this shell cannot tell.
    virtual std::string FailureReason(int result) const {
        (void)result;
        return {};
    }
};

// After an open of `target` that answered `result`: a message box (through the current
// messages port of `ports`) saying that and why it failed, nothing when it opened. True
// when it opened.
bool SayIfNotOpened(const Ports& ports, int result, const std::string& target);

}  // namespace kestrone
