#pragma once

#include <string>

namespace kestrone {

// The desktop shell: opening documents and copying files.
class IShell {
public:
    virtual ~IShell() = default;
    // Opens `file` with `verb` ("open"), passing `parameters`. "notepad.exe" stands for the
    // desktop's text viewer. Returns a value above 32 on success, as the shell call does.
    virtual int ShellExecute(const std::string& verb, const std::string& file,
                             const std::string& parameters) = 0;
    virtual bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) = 0;
};

}  // namespace kestrone
