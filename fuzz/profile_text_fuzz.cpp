// Installation and skin files: lookups and variable expansion on any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/profile_file.h"
#include "config/system_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string value;
    for (const char* key : {"Kestrone", "SupportModelSID", "Background", "HtmlViewPos"}) {
        if (kestrone::CProfileFile::Lookup(text, "IniInfo", key, &value)) {
            // A value longer than kProfileValueMax traps, so the limit on what Lookup hands back
            // is checked for each key found.
            if (value.size() > kestrone::kProfileValueMax) __builtin_trap();
            kestrone::CSystemVariables(nullptr).Expand(value);
        }
    }
    // The whole text is expanded as well, so expansion also meets lengths above the lookup limit.
    kestrone::CSystemVariables(nullptr).Expand(text);
    return 0;
}
