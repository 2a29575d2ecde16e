// Registry files: parsing must end with operations or a fault, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/store/reg_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kestrone::RegOp> ops;
    kestrone::RegTextError error;
    if (!kestrone::ParseRegText(std::string(reinterpret_cast<const char*>(data), size), &ops,
                                &error) &&
        (error.line < 1 || error.message.empty() || !ops.empty()))
        __builtin_trap();  // a fault must name its line and leave nothing to apply
    return 0;
}
