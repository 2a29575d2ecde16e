/*
 * Turns two sources, the administrator's settings file and logind's answer, into a
 * PowerOffAvailability: a state and, where one is given, the reason in words. The two functions
 * share no state and do not call each other, so neither result takes the other into account. Doubt
 * goes against the power-off in both: an unreadable file, an unknown setting or an unknown answer
 * does not yield permission.
 */
#include "common/power_policy.h"

#include "config/profile_file.h"

namespace kestrone {

namespace {

using State = PowerOffAvailability::State;

constexpr size_t kMaxConfigBytes = 64 * 1024;

}  // namespace

PowerOffAvailability AdminPowerOff(IFiles& files, const std::string& path) {
    std::string text;
    if (!files.ReadFile(path, kMaxConfigBytes, &text)) {
        // Asked only after the read has failed, to tell a missing file, which forbids nothing,
        // from one that is there but unreadable.
        if (!files.Exists(path)) return {};
        return {State::kForbidden, "Power-off is forbidden: " + path +
                                       " is there but cannot be read as a plain file."};
    }
    std::string value;
    if (!CProfileFile::Lookup(text, "Power", "PowerOff", &value)) return {};
    std::string lower;
    // Folds ASCII letters only, whatever the locale, so Forbid and FORBID match; value keeps its
    // spelling for the message below.
    for (char c : value) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "allow" || lower.empty()) return {};
    if (lower == "forbid")
        return {State::kForbidden,
                "Power-off is forbidden by " + path + " ([Power] PowerOff=forbid)."};
    return {State::kForbidden, "Power-off is forbidden: " + path + " says PowerOff=" + value +
                                   ", neither allow nor forbid."};
}

PowerOffAvailability LogindPowerOff(const LogindAnswer& answer) {
    if (!answer.answered)
        return {State::kCannot, "The computer cannot be powered off: logind does not answer (" +
                                    answer.value + ")."};
    const std::string& v = answer.value;
    if (v == "yes") return {State::kAvailable, "logind can power the computer off."};
    if (v == "challenge")
        return {State::kCannot,
                "The computer cannot be powered off unattended: logind would ask for a "
                "password (CanPowerOff: challenge)."};
    if (v == "no")
        return {State::kCannot,
                "logind does not let this user power the computer off (CanPowerOff: no)."};
    if (v == "na")
        return {State::kCannot,
                "This computer cannot be powered off through logind (CanPowerOff: na)."};
    const std::string unknown = "The computer cannot be powered off: logind answers \"" + v + "\".";
    return {State::kCannot, unknown};
}

}  // namespace kestrone
