#pragma once

#include <cstdint>
#include <string>

#include "ports/registry_store.h"

namespace kestrone {

// Registry access bound to one root key. Each call opens what it needs, does one thing and
// closes it again, so an object can live on the stack wherever a value is wanted. Failures
// are reported only as false; a failed read leaves the caller's value as it was (apart from
// the two text reads, which clear their buffer first).
class CRegistryKey {
public:
    // Unbound; uses the given store (none: every call fails).
    explicit CRegistryKey(IRegistryStore* store);

    void SetRoot(HKEY root);

    bool KeyExists(const std::string& path) const;
    bool ReadDword(const std::string& path, const std::string& name, uint32_t& out) const;
    bool ReadBinary(const std::string& path, const std::string& name, void* out,
                    uint32_t size) const;
    bool ReadString(const std::string& path, const std::string& name, char* buffer,
                    uint32_t size) const;
    std::string ReadString(const std::string& path, const std::string& name) const;

    bool WriteDword(const std::string& path, const std::string& name, uint32_t value);
    bool WriteBinary(const std::string& path, const std::string& name, const void* data,
                     uint32_t size);
    // REG_SZ of the text's length, without a terminating zero.
    bool WriteString(const std::string& path, const std::string& name, const std::string& text);
    bool WriteString(const std::string& path, const std::string& name, const void* data,
                     uint32_t size);
    bool WriteNumberString(const std::string& path, const std::string& name, int number);
    bool DeleteValue(const std::string& path, const std::string& name);
    // Name of the subkey at `index` into `buffer` (with its terminating zero); false past
    // the last subkey or when the name does not fit.
    bool EnumSubKey(const std::string& path, uint32_t index, char* buffer, uint32_t size) const;

private:
    // RegQueryValueExA: copies the value when it fits in `size` bytes.
    bool Query(const std::string& path, const std::string& name, void* out, uint32_t size) const;
    bool Set(const std::string& path, const std::string& name, uint32_t type, const void* data,
             uint32_t size);
    IRegistryStore* Store() const;

    IRegistryStore* store_ = nullptr;
    bool bound_ = false;
    HKEY root_ = HKEY_LOCAL_MACHINE;
};

}  // namespace kestrone
