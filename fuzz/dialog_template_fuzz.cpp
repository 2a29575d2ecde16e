// Dialog templates read from a help package.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "skin/dialog_template.h"

// The input goes in as a length-bounded view with no terminator; templates and error text are
// dropped, so only a crash fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kestrone::DialogTemplate> out;
    std::string error;
    kestrone::ParseDialogTemplates(std::string_view(reinterpret_cast<const char*>(data), size),
                                   "fuzz.rc", out, error);
    return 0;
}
