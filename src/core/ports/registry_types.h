#pragma once

#include <cstdint>
#include <string_view>

namespace kestrone {

// Registry root keys, with the numeric handles Windows gives them so that exported
// files and diagnostics read the same as on the original platform.
enum class HKEY : uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
    DynData = 0x80000006u,
};

inline constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::LocalMachine;
inline constexpr HKEY HKEY_DYN_DATA = HKEY::DynData;

// Value types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

// Roots the system store holds.
inline constexpr HKEY kStoreRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_DYN_DATA};

// "HKEY_LOCAL_MACHINE" for HKEY_LOCAL_MACHINE; empty for a root the store does not hold.
std::string_view RootName(HKEY root);
// Accepts the full names and the short forms HKLM, HKCU, HKDD, without regard to case.
bool ParseRootName(std::string_view text, HKEY* root);

}  // namespace kestrone
