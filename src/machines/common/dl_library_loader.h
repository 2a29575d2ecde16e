#pragma once

#include <string>

#include "ports/debug_output.h"
#include "ports/library_loader.h"

namespace kestrone {

// dlopen by absolute path only; the library's own dependencies resolve as usual. The file is
// checked first: the dynamic loader maps the segments that the program headers name, and a
// segment past the end of a truncated file faults (SIGBUS) on first touch instead of failing.
class DlLibraryLoader final : public ILibraryLoader {
public:
    DlLibraryLoader() = default;
    // A machine whose program folder is shared and read-only puts its own library in place of
    // one the program looks for there: loading `replaced` loads `replacement`.
    DlLibraryLoader(std::string replaced, std::string replacement)
        : replaced_(std::move(replaced)), replacement_(std::move(replacement)) {}

    void* LoadLibrary(const std::string& absolutePath) override;
    void* GetProcAddress(void* library, const char* name) override;
    void FreeLibrary(void* library) override;
    std::string LastError() const override { return lastError_; }

private:
    std::string lastError_;
    std::string replaced_, replacement_;
};

// Whether `path` is a regular file holding a complete shared object of this process's ELF
// class and byte order: the headers and every segment the loader maps lie within the file.
// False with the reason otherwise.
bool CheckSharedObjectFile(const std::string& path, std::string* why);

// OutputDebugStringA: standard error, as it stands.
class StderrDebugOutput final : public IDebugOutput {
public:
    void OutputDebugString(const char* text) override;
};

}  // namespace kestrone
