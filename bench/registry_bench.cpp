// The store as the program uses it: warm reads of one settings value, the burst of writes
// that one settings save makes, and the export of a large key.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/store/reg_text.h"
#include "common/store/sqlite_store.h"
#include "config/registry_key.h"

using namespace kestrone;

namespace {

struct Store {
    std::string dir;
    std::unique_ptr<SqliteStore> store;
    Store() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestrone-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        std::string error;
        store = SqliteStore::Open(dir + "/registry.db", SqliteStore::Mode::CreateIfMissing, &error);
    }
    ~Store() {
        store.reset();
        std::filesystem::remove_all(dir);
    }
};

const std::string kSave = "Software\\Dravo\\Ostrevan\\C0DE\\save";

void BM_ReadDword(benchmark::State& state) {
    Store s;
    CRegistryKey key(s.store.get());
    key.SetRoot(HKEY_LOCAL_MACHINE);
    key.WriteDword(kSave + "\\Temp1", "HiLimit", 90);
    uint32_t v = 0;
    for (auto _ : state) {
        key.ReadDword(kSave + "\\Temp1", "HiLimit", v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ReadDword);

// 40 writes spread over the item subkeys, as one save of the monitor's settings does.
void BM_SaveBurst40(benchmark::State& state) {
    Store s;
    CRegistryKey key(s.store.get());
    key.SetRoot(HKEY_LOCAL_MACHINE);
    const char* items[] = {"FAN1", "FAN2", "FAN3", "Temp1", "Volt1", "Volt2", "Volt3", "Volt4"};
    uint8_t blob[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            std::string path = kSave + "\\" + items[i % 8];
            if (i % 2)
                key.WriteDword(path, "Value" + std::to_string(i), n++);
            else
                key.WriteBinary(path, "Blob" + std::to_string(i), blob, sizeof blob);
        }
    }
}
BENCHMARK(BM_SaveBurst40)->Unit(benchmark::kMillisecond);

// Exporting a key that holds 20,000 values (goal: under a second).
void BM_ExportKeyWith20000Values(benchmark::State& state) {
    Store s;
    s.store->Transaction([&](IRegistryStore& st) {
        for (uint32_t i = 0; i < 20000; ++i)
            st.SetValue(HKEY_LOCAL_MACHINE, "Software\\Big", "Value" + std::to_string(i), REG_DWORD,
                        reinterpret_cast<const uint8_t*>(&i), 4);
        return true;
    });
    for (auto _ : state) {
        std::string text, error;
        if (!ExportRegText(*s.store, HKEY_LOCAL_MACHINE, "Software\\Big", &text, &error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ExportKeyWith20000Values)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
