#pragma once

#include <string>

#include "platform/debug_output.h"
#include "platform/library_loader.h"

namespace kestrone {

// dlopen by absolute path only; the library's own dependencies resolve as usual.
class DlLibraryLoader final : public ILibraryLoader {
public:
    void* LoadLibrary(const std::string& absolutePath) override;
    void* GetProcAddress(void* library, const char* name) override;
    void FreeLibrary(void* library) override;
};

// OutputDebugStringA: standard error, as it stands.
class StderrDebugOutput final : public IDebugOutput {
public:
    void OutputDebugString(const char* text) override;
};

}  // namespace kestrone
