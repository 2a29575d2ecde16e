// Registry files imported end to end into a store on disk: a refused file changes nothing,
// an accepted one exports to text that parses again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/store/reg_text.h"
#include "common/store/sqlite_store.h"

namespace {

// Gives each input existing content that a refused import could damage.
constexpr const char* kBaseline =
    "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Base]\n\"Kept\"=dword:00000001\n";

// Opened once in LLVMFuzzerInitialize and kept for the life of the process; inputs share it, so
// each must leave it at the baseline.
kestrone::SqliteStore* store = nullptr;

void Reset() {
    using namespace kestrone;
    for (HKEY root : kStoreRoots) {
        // Index 0 is asked for each time because a deletion moves the remaining children down;
        // counting up would skip some.
        while (auto child = store->EnumSubKey(root, "", 0))
            if (!store->DeleteKey(root, *child)) std::abort();
    }
    RegTextError error;
    if (!ImportRegText(*store, kBaseline, &error)) std::abort();
}

std::string Export() {
    std::string text, error;
    if (!kestrone::ExportRegText(*store, &text, &error)) std::abort();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/kestrone-fuzz-XXXXXX";
    // mkdtemp writes the final name over the X's, so the path must be a writable array.
    if (!::mkdtemp(folder)) std::abort();
    std::string error;
    store = kestrone::SqliteStore::Open(std::string(folder) + "/registry.db",
                                        kestrone::SqliteStore::Mode::CreateIfMissing, &error)
                .release();
    if (!store) std::abort();
    Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrone;
    const std::string before = Export();
    RegTextError error;
    if (!ImportRegText(*store, std::string(reinterpret_cast<const char*>(data), size), &error)) {
        // The export is compared with the one taken before the import, so a half-applied file
        // traps.
        if (error.line < 1 || error.message.empty() || Export() != before) __builtin_trap();
        return 0;
    }
    std::vector<RegOp> ops;
    if (!ParseRegText(Export(), &ops, &error)) __builtin_trap();
    // Only an accepted import changes the store, so the refused path returns without this.
    Reset();
    return 0;
}
