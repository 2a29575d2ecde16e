#include "monitor/monitor_settings.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "config/registry_key.h"
#include "monitor/chip_units.h"

namespace kestrone {

namespace {

constexpr int kNameSize = 256;  // 255 characters and the terminating zero

// Which records of a kind a row applies to: bit i for the item stored under the (i+1)th name.
constexpr uint8_t kNone = 0;
constexpr uint8_t k1 = 1;
constexpr uint8_t k12 = 3;
constexpr uint8_t kAll = 7;

// One stored value of a record: its value name, its member, the records it is loaded into
// and saved from, and the member the same value of the Default key fills. The stored type
// follows the member: a flag is one binary byte, anything else a DWORD; a byte keeps the low
// eight bits, a double the integer part (for a voltage, the counts through the item's
// divider). A value missing from the tree loads as 0 (a flag as false); one that has no
// integer part is not saved.
template <class Record>
struct Stored {
    using Member = std::variant<bool Record::*, uint8_t Record::*, int32_t Record::*,
                                uint32_t Record::*, double Record::*>;
    const char* name;
    Member member;
    uint8_t loaded;
    uint8_t saved;
    double Record::*factory = nullptr;
};

// The chip-wide values, in the settings key itself.
const Stored<MonitorItems> kChipValues[] = {
    {"ChipID", &MonitorItems::ChipID, k1, kNone},
    {"FanDiv", &MonitorItems::FanDiv, k1, kNone},
    {"FanDivAddr", &MonitorItems::FanDivAddr, k1, kNone},
    {"Time", &MonitorItems::Time, k1, k1},
};

// Rows in the order a save writes them.
const Stored<FanItem> kFanValues[] = {
    {"Addr", &FanItem::Addr, kAll, kNone},
    {"Enable", &FanItem::Enable, k12, k1},  // FAN3's is never read
    {"EnableWarning", &FanItem::EnableWarning, kAll, k1},
    {"ShotDown", &FanItem::ShotDown, kAll, k1},
    {"SmartFAN", &FanItem::SmartFAN, k1, k1},
    {"Beep", &FanItem::Beep, kAll, k1},
    {"LoLimitAddr", &FanItem::LoLimitAddr, kAll, kNone},
    {"LoBound", &FanItem::LoBound, kAll, kNone},
    {"LoLimit", &FanItem::LoLimit, kAll, k1},
    {"HiTemp", &FanItem::HiTemp, kAll, k1, &FanItem::DefHiTemp},
    {"LoTemp", &FanItem::LoTemp, kAll, k1, &FanItem::DefLoTemp},
    {"HiSpeed", &FanItem::HiSpeed, k1, k1},
    {"MidSpeed", &FanItem::MidSpeed, k1, k1},
    {"LoSpeed", &FanItem::LoSpeed, k1, k1},
};

const Stored<TempItem> kTempValues[] = {
    {"Addr", &TempItem::Addr, k1, kNone},
    {"Enable", &TempItem::Enable, k1, k1},
    {"EnableWarning", &TempItem::EnableWarning, k1, k1},
    {"Beep", &TempItem::Beep, k1, k1},
    {"ShotDown", &TempItem::ShotDown, k1, k1},
    {"LoLimitAddr", &TempItem::LoLimitAddr, k1, kNone},
    {"HiLimitAddr", &TempItem::HiLimitAddr, k1, kNone},
    {"LoBound", &TempItem::LoBound, k1, kNone},
    {"HiBound", &TempItem::HiBound, k1, kNone},
    {"LoLimit", &TempItem::LoLimit, k1, k1, &TempItem::DefLoLimit},
    {"HiLimit", &TempItem::HiLimit, k1, k1, &TempItem::DefHiLimit},
};

// The divider comes before the voltages that load through it.
const Stored<VoltItem> kVoltValues[] = {
    {"Addr", &VoltItem::Addr, kAll, kNone},
    {"Enable", &VoltItem::Enable, kAll, k12},
    {"EnableWarning", &VoltItem::EnableWarning, kAll, k12},
    {"Beep", &VoltItem::Beep, kAll, k12},
    {"ShotDown", &VoltItem::ShotDown, kAll, k12},
    {"LoLimitAddr", &VoltItem::LoLimitAddr, kAll, kNone},
    {"HiLimitAddr", &VoltItem::HiLimitAddr, kAll, kNone},
    {"R1", &VoltItem::R1, kAll, kNone},
    {"R2", &VoltItem::R2, kAll, kNone},
    {"LoBound", &VoltItem::LoBound, kAll, kNone},
    {"HiBound", &VoltItem::HiBound, kAll, kNone},
    {"LoLimit", &VoltItem::LoLimit, kAll, k12, &VoltItem::DefLoLimit},
    {"HiLimit", &VoltItem::HiLimit, kAll, k12, &VoltItem::DefHiLimit},
};

const char* const kFanKeys[] = {"FAN1", "FAN2", "FAN3"};
const char* const kTempKeys[] = {"Temp1"};
const char* const kVoltKeys[] = {"Volt1", "Volt2", "Volt3"};

std::span<const Stored<MonitorItems>> ValuesOf(const MonitorItems&) {
    return kChipValues;
}
std::span<const Stored<FanItem>> ValuesOf(const FanItem&) {
    return kFanValues;
}
std::span<const Stored<TempItem>> ValuesOf(const TempItem&) {
    return kTempValues;
}
std::span<const Stored<VoltItem>> ValuesOf(const VoltItem&) {
    return kVoltValues;
}

// A stored number as the member's double: volts for a voltage item.
template <class Record>
double FromStored(uint32_t raw, const Record& record) {
    if constexpr (std::is_same_v<Record, VoltItem>)
        return chip_units::CountsToVolts(static_cast<double>(raw), record);
    else
        return static_cast<double>(raw);
}

// A member's double as the stored number; false when there is none to store.
template <class Record>
bool ToStored(double value, const Record& record, int64_t* out) {
    if constexpr (std::is_same_v<Record, VoltItem>)
        return chip_units::VoltsToCounts(value, record, out);
    else
        return chip_units::IntegerPart(value, out);
}

uint32_t ReadNumber(const CRegistryKey& key, const std::string& path, const char* name) {
    uint32_t raw = 0;
    key.ReadDword(path, name, raw);
    return raw;
}

template <class Record>
void LoadRecord(const CRegistryKey& key, const std::string& path, uint8_t which, Record& record) {
    for (const auto& row : ValuesOf(record)) {
        if (!(row.loaded & which)) continue;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    uint8_t b = 0;
                    key.ReadBinary(path, row.name, &b, 1);
                    record.*member = b != 0;
                } else if constexpr (std::is_same_v<T, double>) {
                    record.*member = FromStored(ReadNumber(key, path, row.name), record);
                } else {
                    record.*member = static_cast<T>(ReadNumber(key, path, row.name));
                }
            },
            row.member);
    }
}

// Write failures are ignored.
template <class Record>
void SaveRecord(CRegistryKey& key, const std::string& path, uint8_t which, const Record& record) {
    for (const auto& row : ValuesOf(record)) {
        if (!(row.saved & which)) continue;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    const uint8_t b = record.*member ? 1 : 0;
                    key.WriteBinary(path, row.name, &b, 1);
                } else if constexpr (std::is_same_v<T, double>) {
                    // A voltage without a usable divider keeps its stored counts.
                    int64_t n = 0;
                    if (ToStored(record.*member, record, &n))
                        key.WriteDword(path, row.name, static_cast<uint32_t>(n));
                } else {
                    key.WriteDword(path, row.name, static_cast<uint32_t>(record.*member));
                }
            },
            row.member);
    }
}

template <class Record>
void LoadFactory(const CRegistryKey& key, const std::string& path, uint8_t which, Record& record) {
    for (const auto& row : ValuesOf(record))
        if (row.factory && (row.loaded & which))
            record.*row.factory = FromStored(ReadNumber(key, path, row.name), record);
}

template <class Record, size_t N, class F>
bool Find(const char* const (&keys)[N], Record* records, std::string_view name, F& f) {
    for (size_t i = 0; i < N; ++i) {
        if (name != keys[i]) continue;
        f(records[i], static_cast<uint8_t>(1u << i));
        return true;
    }
    return false;
}

// Calls f(record, bit) for the item stored in the subkey `name`, if the settings keep one.
template <class Items, class F>
void WithItem(Items& items, std::string_view name, F&& f) {
    if (Find(kFanKeys, items.FAN, name, f)) return;
    if (Find(kTempKeys, items.Temp, name, f)) return;
    Find(kVoltKeys, items.Volt, name, f);
}

// Calls f(subkey path, subkey name) for every subkey of `path`.
template <class F>
void ForEachSubKey(const CRegistryKey& key, const std::string& path, F&& f) {
    char name[kNameSize];
    for (uint32_t index = 0; key.EnumSubKey(path, index, name, sizeof name); ++index)
        f(path + "\\" + name, std::string_view(name));
}

}  // namespace

bool CMonitorSettings::Load(HKEY root, const std::string& path, MonitorItems& items) const {
    CRegistryKey key(store_);
    key.SetRoot(root);
    if (!key.KeyExists(path)) return true;
    LoadRecord(key, path, k1, items);
    ForEachSubKey(key, path, [&](const std::string& itemPath, std::string_view name) {
        WithItem(items, name,
                 [&](auto& record, uint8_t bit) { LoadRecord(key, itemPath, bit, record); });
    });
    return false;
}

bool CMonitorSettings::Save(HKEY root, const std::string& path, const MonitorItems& items) const {
    auto save = [&](IRegistryStore* store) {
        CRegistryKey key(store);
        key.SetRoot(root);
        SaveRecord(key, path, k1, items);
        if (!key.KeyExists(path)) return false;
        ForEachSubKey(key, path, [&](const std::string& itemPath, std::string_view name) {
            WithItem(items, name, [&](const auto& record, uint8_t bit) {
                SaveRecord(key, itemPath, bit, record);
            });
        });
        return true;
    };
    // All items or none: a save cut short by a crash or a power cut must not leave some
    // limits new and others old.
    if (!store_) return save(nullptr);
    bool saved = false;
    // Saved only when the transaction also commits: a full disk fails the commit alone.
    return store_->Transaction([&](IRegistryStore& store) { return saved = save(&store); }) &&
           saved;
}

bool CMonitorSettings::LoadDefaults(HKEY root, const std::string& path, MonitorItems& items) const {
    if (path.size() < 5) return false;
    // The settings path without "\save", then "\Default".
    const std::string defaults = path.substr(0, path.size() - 5) + "\\Default";
    CRegistryKey key(store_);
    key.SetRoot(root);
    if (!key.KeyExists(defaults)) return false;
    ForEachSubKey(key, defaults, [&](const std::string& itemPath, std::string_view name) {
        WithItem(items, name,
                 [&](auto& record, uint8_t bit) { LoadFactory(key, itemPath, bit, record); });
    });
    return true;
}

}  // namespace kestrone
