/*
 * Wraps a registry store so that a test can intercept chosen calls and leave the rest alone. Each
 * method hands its arguments to the inner store and returns that store's answer unchanged, errors
 * included.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ports/registry_store.h"

namespace kestrone::test {

// Passes every call to another store; a test overrides the calls it wants to watch.
class ForwardingStore : public IRegistryStore {
public:
    // The pointer is kept, not owned: the inner store must be non-null and outlive this object.
    explicit ForwardingStore(IRegistryStore* inner) : inner_(inner) {}
    bool KeyExists(HKEY r, std::string_view p) override { return inner_->KeyExists(r, p); }
    bool CreateKey(HKEY r, std::string_view p) override { return inner_->CreateKey(r, p); }
    bool DeleteKey(HKEY r, std::string_view p) override { return inner_->DeleteKey(r, p); }
    std::optional<RegValue> GetValue(HKEY r, std::string_view p, std::string_view n) override {
        return inner_->GetValue(r, p, n);
    }
    bool SetValue(HKEY r, std::string_view p, std::string_view n, uint32_t t, const uint8_t* d,
                  size_t s) override {
        return inner_->SetValue(r, p, n, t, d, s);
    }
    bool DeleteValue(HKEY r, std::string_view p, std::string_view n) override {
        return inner_->DeleteValue(r, p, n);
    }
    std::optional<std::string> EnumSubKey(HKEY r, std::string_view p, uint32_t i) override {
        return inner_->EnumSubKey(r, p, i);
    }
    std::optional<std::pair<std::string, RegValue>> EnumValue(HKEY r, std::string_view p,
                                                              uint32_t i) override {
        return inner_->EnumValue(r, p, i);
    }
    // The body gets whichever store the inner one passes to it, so calls made on that argument do
    // not go through the overrides of this wrapper. A test that watches calls inside a transaction
    // must override this as well and wrap the argument.
    bool Transaction(const std::function<bool(IRegistryStore&)>& body) override {
        return inner_->Transaction(body);
    }
    std::string LastError() const override { return inner_->LastError(); }
    std::string ReadOnlyReason() const override { return inner_->ReadOnlyReason(); }

protected:
    IRegistryStore* inner_;
};

}  // namespace kestrone::test
