#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/registry_types.h"

namespace kestrone {

struct RegValue {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
    bool operator==(const RegValue&) const = default;
};

// The system store: a registry with hierarchical keys under a few roots. Key and value
// names compare without regard to case and keep the case they were created with. Paths
// are relative to the root, components separated by "\"; an empty path is the root itself.
// The unnamed (default) value has the empty name. Every call is one atomic operation.
class IRegistryStore {
public:
    virtual ~IRegistryStore() = default;

    virtual bool KeyExists(HKEY root, std::string_view path) = 0;
    // Creates the key and any missing keys along the path.
    virtual bool CreateKey(HKEY root, std::string_view path) = 0;
    // Removes the key with all its subkeys and values; false when it does not exist.
    virtual bool DeleteKey(HKEY root, std::string_view path) = 0;

    virtual std::optional<RegValue> GetValue(HKEY root, std::string_view path,
                                             std::string_view name) = 0;
    // Creates the key path as needed. An existing value keeps its place and name case.
    virtual bool SetValue(HKEY root, std::string_view path, std::string_view name,
                          uint32_t type, const uint8_t* data, size_t size) = 0;
    virtual bool DeleteValue(HKEY root, std::string_view path, std::string_view name) = 0;

    // Subkeys in the registry's order (names compared in upper case); nullopt past the end.
    virtual std::optional<std::string> EnumSubKey(HKEY root, std::string_view path,
                                                  uint32_t index) = 0;
    // Values in the order they were first written; nullopt past the end.
    virtual std::optional<std::pair<std::string, RegValue>> EnumValue(HKEY root,
                                                                     std::string_view path,
                                                                     uint32_t index) = 0;
    // Every value of a key in enumeration order, in one pass (an enumeration by index reads
    // the key again for every value). False on a fault, which LastError names.
    virtual bool ListValues(HKEY root, std::string_view path,
                            std::vector<std::pair<std::string, RegValue>>* out) {
        out->clear();
        for (uint32_t i = 0;; ++i) {
            auto v = EnumValue(root, path, i);
            if (!v) return LastError().empty();
            out->push_back(std::move(*v));
        }
    }

    // Runs `body` as one transaction: everything it did is kept when it returns true,
    // nothing when it returns false or an operation inside it failed.
    virtual bool Transaction(const std::function<bool(IRegistryStore&)>& body) = 0;

    // The last failure in words, naming the store file; empty after success.
    virtual std::string LastError() const = 0;
    // Why a store that should take changes was opened for reading only (a full disk, say);
    // empty while it takes them.
    virtual std::string ReadOnlyReason() const { return {}; }
};

}  // namespace kestrone
