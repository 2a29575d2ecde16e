/*
 * Reads and writes registry values through a store, under a single root key. Each access takes the
 * store from Store(), which hands out nothing until SetRoot has been called, so SetRoot must come
 * first. The typed reads end in Query and the typed writes in Set, which keeps the size check and
 * the handling of a missing store in one place for each direction.
 */
#include "config/registry_key.h"

#include <cstdio>
#include <cstring>

namespace kestrone {

CRegistryKey::CRegistryKey(IRegistryStore* store) : store_(store) {}

void CRegistryKey::SetRoot(HKEY root) {
    root_ = root;
    bound_ = true;
}

IRegistryStore* CRegistryKey::Store() const {
    // root_ has a default, but no access uses it until SetRoot sets bound_.
    return bound_ ? store_ : nullptr;
}

bool CRegistryKey::KeyExists(const std::string& path) const {
    IRegistryStore* s = Store();
    return s && s->KeyExists(root_, path);
}

bool CRegistryKey::Query(const std::string& path, const std::string& name, void* out,
                         uint32_t size) const {
    IRegistryStore* s = Store();
    if (!s) return false;
    auto value = s->GetValue(root_, path, name);
    // A value larger than size fails as a whole instead of being cut. A shorter one succeeds and
    // changes only the leading bytes: a 2-byte value read by ReadDword leaves the other two bytes
    // of out as they were. The stored type isn't compared.
    if (!value || value->data.size() > size) return false;
    if (!value->data.empty()) std::memcpy(out, value->data.data(), value->data.size());
    return true;
}

bool CRegistryKey::ReadDword(const std::string& path, const std::string& name,
                             uint32_t& out) const {
    return Query(path, name, &out, sizeof out);
}

bool CRegistryKey::ReadBinary(const std::string& path, const std::string& name, void* out,
                              uint32_t size) const {
    return Query(path, name, out, size);
}

bool CRegistryKey::ReadString(const std::string& path, const std::string& name, char* buffer,
                              uint32_t size) const {
    if (!Store()) return false;
    // Zero-filling terminates a text stored without its zero, provided it is shorter than size;
    // one of exactly size bytes leaves no terminator.
    std::memset(buffer, 0, size);
    return Query(path, name, buffer, size);
}

std::string CRegistryKey::ReadString(const std::string& path, const std::string& name) const {
    char buffer[1024];
    if (!ReadString(path, name, buffer, sizeof buffer)) return {};
    // The bound covers a value of exactly 1024 bytes, which need not contain a zero.
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

bool CRegistryKey::Set(const std::string& path, const std::string& name, uint32_t type,
                       const void* data, uint32_t size) {
    IRegistryStore* s = Store();
    return s && s->SetValue(root_, path, name, type, static_cast<const uint8_t*>(data), size);
}

bool CRegistryKey::WriteDword(const std::string& path, const std::string& name, uint32_t value) {
    return Set(path, name, REG_DWORD, &value, sizeof value);
}

bool CRegistryKey::WriteBinary(const std::string& path, const std::string& name,
                               const void* data, uint32_t size) {
    return Set(path, name, REG_BINARY, data, size);
}

bool CRegistryKey::WriteString(const std::string& path, const std::string& name,
                               const std::string& text) {
    return Set(path, name, REG_SZ, text.data(), static_cast<uint32_t>(text.size()));
}

bool CRegistryKey::WriteString(const std::string& path, const std::string& name,
                               const void* data, uint32_t size) {
    return Set(path, name, REG_SZ, data, size);
}

bool CRegistryKey::WriteNumberString(const std::string& path, const std::string& name,
                                     int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    return WriteString(path, name, std::string(text));
}

bool CRegistryKey::DeleteValue(const std::string& path, const std::string& name) {
    IRegistryStore* s = Store();
    return s && s->DeleteValue(root_, path, name);
}

bool CRegistryKey::EnumSubKey(const std::string& path, uint32_t index, char* buffer,
                              uint32_t size) const {
    IRegistryStore* s = Store();
    if (!s) return false;
    auto name = s->EnumSubKey(root_, path, index);
    // The extra byte is for the terminating zero: a 7-character name needs a size of 8. A loop
    // that stops at the first false also stops at a name too long for its buffer.
    if (!name || name->size() + 1 > size) return false;
    std::memcpy(buffer, name->c_str(), name->size() + 1);
    return true;
}

}  // namespace kestrone
