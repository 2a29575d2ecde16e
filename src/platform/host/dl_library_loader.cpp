/*
 * Puts the dlfcn calls and standard error behind the loader and debug-output interfaces.
 */
#include "platform/host/dl_library_loader.h"

#include <dlfcn.h>

#include <cstdio>

namespace kestrone {

void StderrDebugOutput::OutputDebugString(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void* DlLibraryLoader::LoadLibrary(const std::string& absolutePath) {
    // Without a slash dlopen would search the library path, so such names get nullptr, like a
    // failed load.
    if (absolutePath.empty() || absolutePath[0] != '/') return nullptr;
    return ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* DlLibraryLoader::GetProcAddress(void* library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

void DlLibraryLoader::FreeLibrary(void* library) {
    if (library) ::dlclose(library);
}

}  // namespace kestrone
