#pragma once

#include <functional>
#include <string>
#include <type_traits>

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

// A system library the program runs without: opened by its soname, as the dynamic linker would
// have opened it at start, but only when its feature is first used, so a run that never
// uses the feature never maps it (nor what it brings along, such as a TLS stack).
class OptionalLibrary {
public:
    // `feature` says what is off without the library: "the metrics endpoint".
    OptionalLibrary(const char* soname, const char* feature) : soname_(soname), feature_(feature) {}
    ~OptionalLibrary() = default;  // never closed: its threads or handlers may outlive us
    OptionalLibrary(const OptionalLibrary&) = delete;
    OptionalLibrary& operator=(const OptionalLibrary&) = delete;

    // Opens the library on the first call. False once it is missing or lacks an entry point
    // bound so far.
    bool Open();
    // Fills `fn` with the entry point `name` (of the type the library's header declares);
    // false, and the library counted missing, when it has none.
    template <class Fn>
    bool Bind(Fn*& fn, const char* name) {
        static_assert(std::is_function_v<Fn>);
        fn = reinterpret_cast<Fn*>(Symbol(name));
        return fn != nullptr;
    }
    // One line naming the library, why it did not load, and the feature that is off.
    const std::string& Missing() const { return missing_; }

private:
    void* Symbol(const char* name);

    const char* soname_;
    const char* feature_;
    void* handle_ = nullptr;
    bool tried_ = false;
    std::string missing_;
};

// How optional libraries are opened: dlopen by soname unless a test replaces it. nullptr with
// the reason in `why` when the library cannot be opened.
using LibraryOpener = std::function<void*(const char* soname, std::string* why)>;
void* OpenSystemLibrary(const char* soname, std::string* why);

// For tests: while it lives, optional libraries open through `opener` (as a machine without
// some of them would).
class ScopedLibraryOpener {
public:
    explicit ScopedLibraryOpener(LibraryOpener opener);
    ~ScopedLibraryOpener();
    ScopedLibraryOpener(const ScopedLibraryOpener&) = delete;
    ScopedLibraryOpener& operator=(const ScopedLibraryOpener&) = delete;

private:
    LibraryOpener previous_;
};

// OutputDebugStringA: standard error, each line under the program's name.
class StderrDebugOutput final : public IDebugOutput {
public:
    void OutputDebugString(const char* text) override;
};

}  // namespace kestrone
