/*
 * Keeps one process-wide set of ports and translates between registry roots and their names.
 */
#include "ports/ports.h"

#include <cctype>

namespace kestrone {

namespace {
Ports g_ports;
}

const Ports& Ports::Current() { return g_ports; }
// Copies the pointers, not the objects behind them, so those must outlive their use through
// Current().
void Ports::Install(const Ports& ports) { g_ports = ports; }

std::string_view RootName(HKEY root) {
    switch (root) {
        case HKEY::ClassesRoot: return "HKEY_CLASSES_ROOT";
        case HKEY::CurrentUser: return "HKEY_CURRENT_USER";
        case HKEY::LocalMachine: return "HKEY_LOCAL_MACHINE";
        case HKEY::Users: return "HKEY_USERS";
        case HKEY::DynData: return "HKEY_DYN_DATA";
    }
    // A value outside the five roots gives an empty view.
    return {};
}

bool ParseRootName(std::string_view text, HKEY* root) {
    // Narrower than RootName: HKEY_USERS and HKEY_CLASSES_ROOT are not accepted here.
    static constexpr struct {
        std::string_view full, brief;
        HKEY root;
    } kNames[] = {
        {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
        {"HKEY_DYN_DATA", "HKDD", HKEY_DYN_DATA},
    };
    // Compares without regard to case, so "hklm" matches; the casts matter because toupper is
    // undefined for most negative char values.
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(a[i])) !=
                std::toupper(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    for (const auto& n : kNames) {
        if (same(text, n.full) || same(text, n.brief)) {
            *root = n.root;
            return true;
        }
    }
    // `root` is left untouched when no name matches.
    return false;
}

}  // namespace kestrone
