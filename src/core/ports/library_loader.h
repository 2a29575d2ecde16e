#pragma once

#include <string>

namespace kestrone {

// Loads a shared library and finds its entry points (LoadLibraryA, GetProcAddress,
// FreeLibrary). Only absolute paths are loaded, so no search path ever decides which
// file runs.
class ILibraryLoader {
public:
    virtual ~ILibraryLoader() = default;
    // nullptr when the path is not absolute or the library does not load.
    virtual void* LoadLibrary(const std::string& absolutePath) = 0;
    // nullptr when the library has no such entry point.
    virtual void* GetProcAddress(void* library, const char* name) = 0;
    virtual void FreeLibrary(void* library) = 0;
    // Why the last LoadLibrary gave nullptr, in one line; empty when there is nothing to say.
    virtual std::string LastError() const { return {}; }
};

}  // namespace kestrone
