/*
 * Opens shared libraries at run time along two paths. Optional system libraries go by soname
 * through OptionalLibrary, whose first Open() runs OpenSystemLibrary or a process-wide replacement
 * that ScopedLibraryOpener installs under a mutex; the outcome is remembered, and a failure
 * becomes one line naming the feature that is off. Libraries named by absolute path go through
 * DlLibraryLoader, which has CheckSharedObjectFile compare the ELF headers with the file size
 * before dlopen maps anything.
 */
#include "common/dl_library_loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/journal.h"

namespace kestrone {

namespace {

std::mutex g_openerMutex;
LibraryOpener g_opener;  // empty: OpenSystemLibrary

}  // namespace

void* OpenSystemLibrary(const char* soname, std::string* why) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once into a local: dlerror() clears its message, so a second call would return
        // null.
        const char* error = ::dlerror();
        *why = error ? error : "does not load";
    }
    return handle;
}

ScopedLibraryOpener::ScopedLibraryOpener(LibraryOpener opener) {
    std::lock_guard lock(g_openerMutex);
    // The earlier opener is kept for the destructor to put back, so nested scopes must end in
    // reverse order of their creation.
    previous_ = std::exchange(g_opener, std::move(opener));
}

ScopedLibraryOpener::~ScopedLibraryOpener() {
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(previous_);
}

bool OptionalLibrary::Open() {
    // A failure is final: neither a later call nor another opener installed afterwards tries
    // again.
    if (tried_) return handle_ != nullptr;
    tried_ = true;
    LibraryOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        // Copied so that the opener runs without the lock; one that installs a ScopedLibraryOpener
        // itself would otherwise deadlock.
        opener = g_opener;
    }
    std::string why;
    handle_ = opener ? opener(soname_, &why) : OpenSystemLibrary(soname_, &why);
    if (!handle_) {
        // dlerror() starts with the soname already when the file is not found.
        if (why.rfind(soname_, 0) == 0) why = why.substr(std::strlen(soname_));
        while (!why.empty() && (why.front() == ':' || why.front() == ' ')) why.erase(0, 1);
        missing_ =
            std::string(soname_) + " cannot be loaded (" + why + "): " + feature_ + " is off";
    }
    return handle_ != nullptr;
}

void* OptionalLibrary::Symbol(const char* name) {
    if (!Open()) return nullptr;
    void* symbol = ::dlsym(handle_, name);
    if (!symbol) {
        // A library too old for us is as good as none.
        missing_ = std::string(soname_) + " lacks " + name + ": " + feature_ + " is off";
        // Makes Open() return false from now on, so later lookups stop there and missing_ keeps
        // naming the first absent entry point.
        handle_ = nullptr;
    }
    return symbol;
}

void StderrDebugOutput::OutputDebugString(const char* text) {
    SayOnStandardError(kJournalWarning, text);
}

bool CheckSharedObjectFile(const std::string& path, std::string* why) {
    using Ehdr = ElfW(Ehdr);
    using Phdr = ElfW(Phdr);
    // Without waiting: a FIFO in the library's place would hold the open for good.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // pread may return fewer bytes than asked, so this loops until the buffer is full; end of file
    // counts as failure and an interrupted read is repeated.
    auto readAt = [fd](void* buffer, size_t length, uint64_t offset) {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, length - done,
                                      static_cast<off_t>(offset + done));
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    };
    Ehdr eh{};
    if (size < sizeof eh || !readAt(&eh, sizeof eh, 0)) {
        *why = "too short for an ELF header (the file is truncated)";
        return false;
    }
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        *why = "not an ELF file";
        return false;
    }
    const unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    const unsigned char ownData =
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    if (eh.e_ident[EI_CLASS] != ownClass || eh.e_ident[EI_DATA] != ownData) {
        *why = "an ELF file for another kind of machine";
        return false;
    }
    // The loop below steps by sizeof(Phdr), so entries of another size would be misread. PN_XNUM
    // means the real count is stored elsewhere, which is not followed here.
    if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0 || eh.e_phnum == PN_XNUM) {
        *why = "no usable program headers";
        return false;
    }
    const uint64_t tableEnd = uint64_t{eh.e_phoff} + uint64_t{eh.e_phnum} * sizeof(Phdr);
    // The offset is tested by itself because a huge e_phoff could wrap tableEnd round to a small
    // number.
    if (eh.e_phoff > size || tableEnd > size) {
        *why = "program headers past the end of the file (the file is truncated)";
        return false;
    }
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Phdr ph{};
        if (!readAt(&ph, sizeof ph, eh.e_phoff + uint64_t{i} * sizeof ph)) {
            *why = "unreadable program header";
            return false;
        }
        if (ph.p_type != PT_LOAD && ph.p_type != PT_DYNAMIC && ph.p_type != PT_INTERP &&
            ph.p_type != PT_NOTE && ph.p_type != PT_GNU_PROPERTY)
            continue;
        const uint64_t offset = ph.p_offset, length = ph.p_filesz;
        // Subtracting after the offset test cannot wrap, where offset + length could. With size
        // 4096 and offset 4000, a length of 96 passes and 97 is refused.
        if (offset > size || length > size - offset) {
            *why = "a segment ends past the end of the file (the file is truncated)";
            return false;
        }
    }
    return true;
}

void* DlLibraryLoader::LoadLibrary(const std::string& requested) {
    lastError_.clear();
    // An empty replaced_ means no substitution, so an empty request is not mistaken for a match.
    const std::string& absolutePath =
        !replaced_.empty() && requested == replaced_ ? replacement_ : requested;
    // dlopen searches the system's library folders for a name without a slash.
    if (absolutePath.empty() || absolutePath[0] != '/') {
        lastError_ = "not an absolute path: " + absolutePath;
        return nullptr;
    }
    std::string why;
    if (!CheckSharedObjectFile(absolutePath, &why)) {
        lastError_ = absolutePath + ": " + why;
        return nullptr;
    }
    void* library = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = ::dlerror();
        lastError_ = error ? error : absolutePath + ": does not load";
    }
    return library;
}

void* DlLibraryLoader::GetProcAddress(void* library, const char* name) {
    // glibc's dlsym takes a null handle as RTLD_DEFAULT and would search the libraries already
    // loaded globally.
    return library ? ::dlsym(library, name) : nullptr;
}

void DlLibraryLoader::FreeLibrary(void* library) {
    if (library) ::dlclose(library);
}

}  // namespace kestrone
