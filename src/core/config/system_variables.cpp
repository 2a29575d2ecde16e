/*
 * Expands the angle-bracket variables in configuration text. Expand scans once from left to right,
 * collecting characters into the output or, between brackets, into a token that GetVariable turns
 * into text. Inserted values are not scanned again.
 */
#include "config/system_variables.h"

#include "config/os_version.h"
#include "ports/os_identity.h"

namespace kestrone {

std::string ProgramFolder(const std::string& moduleFileName) {
    size_t sep = moduleFileName.find_last_of("\\/");
    // The separator is dropped: "C:\app\x.exe" gives "C:\app".
    if (sep != std::string::npos) return moduleFileName.substr(0, sep);
    size_t colon = moduleFileName.rfind(':');
    if (colon != std::string::npos) return moduleFileName.substr(0, colon + 1);
    return {};
}

std::string CSystemVariables::GetVariable(const std::string& name) const {
    if (name == "WinDir") {
        std::string dir = os_ ? os_->GetWindowsDirectory() : std::string();
        return dir.size() < 256 ? dir : dir.substr(0, 255);
    }
    if (name == "Path") return os_ ? ProgramFolder(os_->GetModuleFileName()) : std::string();
    if (name == "Lang") return GetLanguageCode(os_);
    if (name == "DetectOS") {
        const COSVersion v(os_);
        if (v.isWin95()) return "Win95";
        if (v.isWin98()) return "Win98";
        if (v.isWinME()) return "WinME";
        if (v.isWin2000()) return "Win2000";
        if (v.isNT4()) return "WinNT4";
        if (v.isWinXP()) return "WinXP";
        return {};
    }
    // Names match by exact case; an unknown one expands to nothing and is no syntax error.
    return {};
}

std::string CSystemVariables::Expand(const std::string& s) const {
    std::string out, token;
    bool open = false;
    auto syntaxError = [&] {
        if (os_) os_->SetLastError(kExpandSyntaxError);
        return out;
    };
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        if (s[i] == '<') {
            if (open) return syntaxError();
            open = true;
            token.clear();
            ++i;
        }
        if (i < n && s[i] == '>') {
            if (!open) return syntaxError();
            out += GetVariable(token);
            open = false;
            ++i;
            // With Lang as ENU, "<Lang><Path>" returns "ENU<Path" and a syntax error: the second
            // "<" is copied as text, so the last ">" finds no open token.
            if (i < n) out += s[i++];  // the character after a token is always literal
            continue;
        }
        if (i < n) (open ? token : out) += s[i++];
    }
    // An unclosed token is discarded: "a<Lang" returns "a".
    if (open) return syntaxError();
    return out;
}

}  // namespace kestrone
