// Driver files from a Windows partition: any bytes give a version block or "no resource".
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "adapter/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto block = kestrone::FindVersionResource(std::string_view(reinterpret_cast<const char*>(data), size));
    if (block) {
        std::vector<uint8_t> value;
        bool text = false;
        kestrone::QueryVersionValue(*block, "\\VarFileInfo\\Translation", &value, &text);
        kestrone::QueryVersionValue(*block, "\\StringFileInfo\\040904b0\\FileVersion", &value, &text);
        kestrone::QueryVersionValue(*block, "\\", &value, &text);
    }
    return 0;
}
