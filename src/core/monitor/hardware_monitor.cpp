#include "monitor/hardware_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "config/registry_key.h"

namespace kestrone {

namespace {

constexpr double kCountVolts = 0.008;   // one chip count
constexpr double kCountsPerVolt = 125;  // 1 / 0.008
constexpr double kTachClock = 1350000.0;
constexpr double kHysteresis = 2.0;
constexpr int kNameSize = 256;  // 255 characters and the terminating zero

// The integer part of a value that is to be stored; false when it has none.
bool IntegerPart(double value, int64_t* out) {
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return false;
    *out = static_cast<int64_t>(value);
    return true;
}

// The integer part of a count computed from volts. The conversions divide by 0.008 and
// multiply by it again, so a count loaded and saved unchanged may come back as 92.99999999
// instead of 93; within a hair of a whole number the whole number is meant.
bool CountPart(double value, int64_t* out) {
    if (!std::isfinite(value)) return false;
    double nearest = std::round(value);
    if (std::fabs(value - nearest) < 1e-9 * std::max(1.0, std::fabs(value))) value = nearest;
    return IntegerPart(value, out);
}

// Whether the item's divider gives a voltage at all.
bool HasDivider(const VoltItem& v) {
    return v.R2 != 0 && static_cast<int64_t>(v.R1) + v.R2 != 0;
}

double DividerSum(const VoltItem& v) {
    return static_cast<double>(static_cast<int64_t>(v.R1) + v.R2);
}

// Stored counts to volts (0 without a usable divider).
double CountsToVolts(double raw, const VoltItem& v) {
    if (!HasDivider(v)) return 0;
    return ((raw * DividerSum(v)) * kCountVolts) / v.R2;
}

// Volts to stored counts; false without a usable divider.
bool VoltsToCounts(double volts, const VoltItem& v, int64_t* out) {
    if (!HasDivider(v)) return false;
    return CountPart(((v.R2 * volts) * kCountsPerVolt) / DividerSum(v), out);
}

// A limit in volts to the limit register's counts; false without a usable divider.
bool VoltsToRegister(double volts, const VoltItem& v, uint8_t* out) {
    if (!HasDivider(v)) return false;
    int64_t counts = 0;
    if (!CountPart(((v.R2 * volts) / DividerSum(v)) * kCountsPerVolt, &counts)) return false;
    *out = static_cast<uint8_t>(counts & 0xFF);
    return true;
}

bool ToRegister(double value, uint8_t* out) {
    int64_t n = 0;
    if (!IntegerPart(value, &n)) return false;
    *out = static_cast<uint8_t>(n & 0xFF);
    return true;
}

const char* const kFanNames[3] = {"FAN1", "FAN2", "FAN3"};
const char* const kVoltNames[3] = {"Volt1", "Volt2", "Volt3"};

// Reads of one item key. A value that is missing reads as 0 (a flag as false).
class ItemReader {
public:
    ItemReader(const CRegistryKey& key, const std::string& path) : key_(key), path_(path) {}
    double Number(const char* name) const { return static_cast<double>(Dword(name)); }
    uint8_t Byte(const char* name) const { return static_cast<uint8_t>(Dword(name) & 0xFF); }
    int32_t Int(const char* name) const { return static_cast<int32_t>(Dword(name)); }
    bool Flag(const char* name) const {
        uint8_t b = 0;
        key_.ReadBinary(path_, name, &b, 1);
        return b != 0;
    }
    uint32_t Dword(const char* name) const {
        uint32_t v = 0;
        key_.ReadDword(path_, name, v);
        return v;
    }

private:
    const CRegistryKey& key_;
    const std::string& path_;
};

// Writes of one item key; write failures are ignored.
class ItemWriter {
public:
    ItemWriter(CRegistryKey& key, const std::string& path) : key_(key), path_(path) {}
    void Flag(const char* name, bool on) {
        uint8_t b = on ? 1 : 0;
        key_.WriteBinary(path_, name, &b, 1);
    }
    void Number(const char* name, double value) {
        int64_t n = 0;
        if (IntegerPart(value, &n)) key_.WriteDword(path_, name, static_cast<uint32_t>(n));
    }
    void Byte(const char* name, uint8_t value) { key_.WriteDword(path_, name, value); }
    void Volts(const char* name, double volts, const VoltItem& v) {
        int64_t n = 0;
        if (VoltsToCounts(volts, v, &n)) key_.WriteDword(path_, name, static_cast<uint32_t>(n));
    }

private:
    CRegistryKey& key_;
    const std::string& path_;
};

}  // namespace

CHardwareMonitor::CHardwareMonitor()
    : CHardwareMonitor(Ports::Current(), ProgramFolderBusLibrary(Ports::Current())) {}

CHardwareMonitor::CHardwareMonitor(const Ports& ports, const std::string& busLibrary)
    : m_Bus(ports, busLibrary), ports_(ports) {
    BeepAlarm = false;
    FAN[0].FanLevel = 2.0;
}

// ---------------------------------------------------------------------------- settings

void CHardwareMonitor::LoadItem(const CRegistryKey& key, const std::string& itemPath,
                                const char* name) {
    ItemReader r(key, itemPath);
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(name, kFanNames[i]) != 0) continue;
        FanItem& f = FAN[i];
        f.Addr = r.Byte("Addr");
        // FAN3 has no Enable in the settings: it is never read.
        if (i < 2) f.Enable = r.Flag("Enable");
        f.EnableWarning = r.Flag("EnableWarning");
        f.ShotDown = r.Flag("ShotDown");
        if (i == 0) f.SmartFAN = r.Flag("SmartFAN");
        f.Beep = r.Flag("Beep");
        f.LoLimitAddr = r.Byte("LoLimitAddr");
        f.LoBound = r.Number("LoBound");
        f.LoLimit = r.Number("LoLimit");
        f.HiTemp = r.Number("HiTemp");
        f.LoTemp = r.Number("LoTemp");
        if (i == 0) {
            f.HiSpeed = r.Byte("HiSpeed");
            f.MidSpeed = r.Byte("MidSpeed");
            f.LoSpeed = r.Byte("LoSpeed");
        }
        return;
    }
    if (std::strcmp(name, "Temp1") == 0) {
        TempItem& t = Temp[0];
        t.Addr = r.Byte("Addr");
        t.Enable = r.Flag("Enable");
        t.EnableWarning = r.Flag("EnableWarning");
        t.ShotDown = r.Flag("ShotDown");
        t.Beep = r.Flag("Beep");
        t.LoLimitAddr = r.Byte("LoLimitAddr");
        t.HiLimitAddr = r.Byte("HiLimitAddr");
        t.LoBound = r.Number("LoBound");
        t.HiBound = r.Number("HiBound");
        t.LoLimit = r.Number("LoLimit");
        t.HiLimit = r.Number("HiLimit");
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(name, kVoltNames[i]) != 0) continue;
        VoltItem& v = Volt[i];
        v.Addr = r.Byte("Addr");
        v.Enable = r.Flag("Enable");
        v.EnableWarning = r.Flag("EnableWarning");
        v.ShotDown = r.Flag("ShotDown");
        v.Beep = r.Flag("Beep");
        v.LoLimitAddr = r.Byte("LoLimitAddr");
        v.HiLimitAddr = r.Byte("HiLimitAddr");
        v.R1 = r.Int("R1");
        v.R2 = r.Int("R2");
        v.LoBound = CountsToVolts(r.Number("LoBound"), v);
        v.HiBound = CountsToVolts(r.Number("HiBound"), v);
        v.LoLimit = CountsToVolts(r.Number("LoLimit"), v);
        v.HiLimit = CountsToVolts(r.Number("HiLimit"), v);
        return;
    }
}

bool CHardwareMonitor::LoadSettings(HKEY root, const std::string& path) {
    CRegistryKey key(ports_.store);
    key.SetRoot(root);
    if (!key.KeyExists(path)) return true;
    ItemReader top(key, path);
    ChipID = top.Byte("ChipID");
    FanDiv = top.Byte("FanDiv");
    FanDivAddr = top.Byte("FanDivAddr");
    Time = top.Dword("Time");
    char name[kNameSize];
    for (uint32_t index = 0; key.EnumSubKey(path, index, name, sizeof name); ++index)
        LoadItem(key, path + "\\" + name, name);
    return false;
}

void CHardwareMonitor::SaveItem(CRegistryKey& key, const std::string& itemPath, const char* name) {
    ItemWriter w(key, itemPath);
    if (std::strcmp(name, "FAN1") == 0) {
        const FanItem& f = FAN[0];
        w.Flag("Enable", f.Enable);
        w.Flag("EnableWarning", f.EnableWarning);
        w.Flag("ShotDown", f.ShotDown);
        w.Flag("SmartFAN", f.SmartFAN);
        w.Flag("Beep", f.Beep);
        w.Number("LoLimit", f.LoLimit);
        w.Number("HiTemp", f.HiTemp);
        w.Number("LoTemp", f.LoTemp);
        w.Byte("HiSpeed", f.HiSpeed);
        w.Byte("MidSpeed", f.MidSpeed);
        w.Byte("LoSpeed", f.LoSpeed);
    } else if (std::strcmp(name, "Temp1") == 0) {
        const TempItem& t = Temp[0];
        w.Flag("Enable", t.Enable);
        w.Flag("EnableWarning", t.EnableWarning);
        w.Flag("Beep", t.Beep);
        w.Flag("ShotDown", t.ShotDown);
        w.Number("LoLimit", t.LoLimit);
        w.Number("HiLimit", t.HiLimit);
    } else {
        for (int i = 0; i < 2; ++i) {
            if (std::strcmp(name, kVoltNames[i]) != 0) continue;
            const VoltItem& v = Volt[i];
            w.Flag("Enable", v.Enable);
            w.Flag("EnableWarning", v.EnableWarning);
            w.Flag("Beep", v.Beep);
            w.Flag("ShotDown", v.ShotDown);
            // Without a usable divider the stored counts stay as they are.
            w.Volts("LoLimit", v.LoLimit, v);
            w.Volts("HiLimit", v.HiLimit, v);
        }
    }
}

bool CHardwareMonitor::SaveSettings(HKEY root, const std::string& path) {
    auto save = [&](IRegistryStore* store) {
        CRegistryKey key(store);
        key.SetRoot(root);
        key.WriteDword(path, "Time", Time);
        if (!key.KeyExists(path)) return false;
        char name[kNameSize];
        for (uint32_t index = 0; key.EnumSubKey(path, index, name, sizeof name); ++index)
            SaveItem(key, path + "\\" + name, name);
        return true;
    };
    // All items or none: a save cut short by a crash or a power cut must not leave some
    // limits new and others old.
    if (!ports_.store) return save(nullptr);
    bool saved = false;
    ports_.store->Transaction([&](IRegistryStore& store) { return saved = save(&store); });
    return saved;
}

bool CHardwareMonitor::SaveNow() {
    return !m_strPath.empty() && SaveSettings(m_Root, m_strPath);
}

bool CHardwareMonitor::LoadDefaults(HKEY root, const std::string& path) {
    if (path.size() < 5) return false;
    // The settings path without "\save", then "\Default".
    const std::string defaults = path.substr(0, path.size() - 5) + "\\Default";
    CRegistryKey key(ports_.store);
    key.SetRoot(root);
    if (!key.KeyExists(defaults)) return false;
    char name[kNameSize];
    for (uint32_t index = 0; key.EnumSubKey(defaults, index, name, sizeof name); ++index) {
        const std::string itemPath = defaults + "\\" + name;
        ItemReader r(key, itemPath);
        for (int i = 0; i < 3; ++i) {
            if (std::strcmp(name, kFanNames[i]) == 0) {
                FAN[i].DefHiTemp = r.Number("HiTemp");
                FAN[i].DefLoTemp = r.Number("LoTemp");
            }
            if (std::strcmp(name, kVoltNames[i]) == 0) {
                Volt[i].DefLoLimit = CountsToVolts(r.Number("LoLimit"), Volt[i]);
                Volt[i].DefHiLimit = CountsToVolts(r.Number("HiLimit"), Volt[i]);
            }
        }
        if (std::strcmp(name, "Temp1") == 0) {
            Temp[0].DefLoLimit = r.Number("LoLimit");
            Temp[0].DefHiLimit = r.Number("HiLimit");
        }
    }
    return true;
}

int CHardwareMonitor::ReloadSettings(HKEY root, const std::string& sourcePath) {
    if (LoadSettings(root, sourcePath)) return kResultNoSource;
    // Before Initialize there is no settings key to save to (it would land in the root).
    if (!m_strPath.empty()) SaveSettings(root, m_strPath);
    return 0;
}

// ------------------------------------------------------------------ reading and limits

uint8_t CHardwareMonitor::ReadRegister(uint8_t index) {
    m_RegIndex = index;
    // A transfer that fails leaves the byte alone: it then reads as a missing reading
    // rather than as the previous register's value.
    m_Data = 0xFF;
    // Whether the chip answered is the transfer's to say: 0xFF is also a full-scale reading.
    lastReadAnswered_ = m_Bus.ReadBytes(ChipID, 1, &m_RegIndex, 1, &m_Data) == 0;
    if (!lastReadAnswered_) readsAnswered_ = false;
    return m_Data;
}

uint16_t CHardwareMonitor::Write(uint8_t index, uint8_t value) {
    m_RegIndex = index;
    m_Data = value;
    return m_Bus.WriteBytes(ChipID, 1, &m_RegIndex, 1, &m_Data);
}

int CHardwareMonitor::WriteRegister(uint8_t index, uint8_t value) {
    Write(index, value);
    return 0;
}

void CHardwareMonitor::WriteDuty(uint8_t reg, uint8_t duty) {
    dutyRegister_ = reg;
    dutyWanted_ = duty;
    dutyPending_ = Write(reg, duty) != 0;
}

int CHardwareMonitor::ReadFan(FanItem* item) {
    const uint8_t count = ReadRegister(item->Addr);
    if (count == 0xFF) {
        item->Value = 0;
        return 0;
    }
    if (FanDiv == 0 || item->SmartFAN || count == 0) return 0;
    item->Value = (kTachClock / count) / FanDiv;
    return 0;
}

int CHardwareMonitor::SetFanLimit(FanItem* item, double rpm) {
    item->LoLimit = rpm;
    if (FanDiv == 0 || rpm == 0) return 0;  // no count for that limit
    uint8_t count = 0;
    if (ToRegister((kTachClock / rpm) / FanDiv, &count)) WriteRegister(item->LoLimitAddr, count);
    return 0;
}

int CHardwareMonitor::ReadTemp(TempItem* item) {
    const uint8_t t = ReadRegister(item->Addr);
    item->Value = t;
    if (t >= 0x80 || t > item->HiLimit || t < item->LoLimit) {
        item->OutOfRange = true;
        return kResultTempOutOfRange;
    }
    item->OutOfRange = false;
    return 0;
}

int CHardwareMonitor::ProgramTempLimits(TempItem* item, double hi, double lo) {
    item->LoLimit = lo;
    if (hi > item->HiBound || hi < 0 || lo < item->LoBound || lo < 0) {
        item->OutOfRange = true;
        return kResultTempRefused;
    }
    item->HiLimit = hi;
    uint8_t reg = 0;
    if (ToRegister(hi, &reg)) WriteRegister(item->HiLimitAddr, reg);
    item->LoLimit = lo;
    if (ToRegister(lo, &reg)) WriteRegister(item->LoLimitAddr, reg);
    return 0;
}

int CHardwareMonitor::ReadVolt(VoltItem* item) {
    const uint8_t raw = ReadRegister(item->Addr);
    ChipResponding = lastReadAnswered_ || !item->Enable;
    if (!HasDivider(*item)) return kResultNoDivider;
    item->Value = CountsToVolts(raw, *item);
    return 0;
}

int CHardwareMonitor::ProgramVoltLimits(VoltItem* item, double hi, double lo) {
    if (hi > item->HiBound || lo < item->LoBound) return kResultVoltRefused;
    item->HiLimit = hi;
    item->LoLimit = lo;
    uint8_t reg = 0;
    if (VoltsToRegister(hi, *item, &reg)) WriteRegister(item->HiLimitAddr, reg);
    item->OutOfRange = item->Value > item->HiLimit || item->Value < item->LoLimit;
    if (VoltsToRegister(lo, *item, &reg)) WriteRegister(item->LoLimitAddr, reg);
    return 0;
}

void CHardwareMonitor::ApplyLimits() {
    for (int k = 0; k < 3; ++k) {
        if (FAN[k].Enable) SetFanLimit(&FAN[k], FAN[k].LoLimit);
        if (Temp[k].Enable) ProgramTempLimits(&Temp[k], Temp[k].HiLimit, Temp[k].LoLimit);
        Volt[k].Enable = true;
        ProgramVoltLimits(&Volt[k], Volt[k].HiLimit, Volt[k].LoLimit);
    }
}

int CHardwareMonitor::SetTempLimits(TempItem* item, double hi, double lo, bool warn, bool beep,
                                    bool shut) {
    item->LoLimit = lo;
    item->EnableWarning = warn;
    item->ShotDown = shut;
    item->Beep = beep;
    item->HiLimit = hi;
    return ProgramTempLimits(item, hi, lo);
}

int CHardwareMonitor::SetVoltLimits(VoltItem* item, double hi, double lo, bool warn, bool beep,
                                    bool shut) {
    item->LoLimit = lo;
    item->EnableWarning = warn;
    item->ShotDown = shut;
    item->Beep = beep;
    item->HiLimit = hi;
    return ProgramVoltLimits(item, hi, lo);
}

int CHardwareMonitor::RestoreTempDefaults(TempItem* item) {
    item->Beep = item->EnableWarning = item->ShotDown = true;
    item->HiLimit = item->DefHiLimit;
    item->LoLimit = item->DefLoLimit;
    return SetTempLimits(item, item->DefHiLimit, item->DefLoLimit, true, true, true);
}

int CHardwareMonitor::RestoreVoltDefaults(VoltItem* item) {
    item->Beep = item->EnableWarning = item->ShotDown = true;
    item->HiLimit = item->DefHiLimit;
    item->LoLimit = item->DefLoLimit;
    return SetVoltLimits(item, item->DefHiLimit, item->DefLoLimit, true, true, true);
}

// ---------------------------------------------------------------- life cycle and poll

int64_t CHardwareMonitor::Counter() const {
    return ports_.clock ? ports_.clock->QueryPerformanceCounter() : 0;
}

int CHardwareMonitor::Initialize(HKEY root, const std::string& path) {
    m_Root = root;
    m_strPath = path;
    for (auto& f : FAN) f.Enable = false;
    for (auto& t : Temp) t.Enable = false;
    for (auto& v : Volt) v.Enable = false;
    if (LoadSettings(root, path)) return kResultNoSettings;
    ApplyLimits();
    LoadDefaults(root, path);
    m_TimerStart = Counter();
    m_TimerNow = Counter();
    m_Frequency = ports_.clock ? ports_.clock->QueryPerformanceFrequency() : 1;
    if (m_Frequency <= 0) m_Frequency = 1;
    ChipResponding = true;
    ShutdownDelay = 30;
    return 0;
}

void CHardwareMonitor::PollTemp(TempItem* item) {
    if (!item->Enable) {
        item->Value = 0;
        item->Status = kStatusDisabled;
        return;
    }
    ReadTemp(item);
    item->OutOfRange = false;
    item->Status = kStatusOk;
    if (item->Value < item->LoLimit) {
        item->Status = kStatusTempLow;
        item->OutOfRange = true;
    }
    if (item->Value > item->HiLimit) {
        item->Status = kStatusTempHigh;
        item->OutOfRange = true;
    }
}

void CHardwareMonitor::PollVolt(VoltItem* item) {
    item->Enable = true;
    ReadVolt(item);
    item->OutOfRange = false;
    item->Status = kStatusOk;
    if (item->Value < item->LoLimit) {
        item->Status = kStatusVoltLow;
        item->OutOfRange = true;
    }
    if (item->Value > item->HiLimit) {
        item->Status = kStatusVoltHigh;
        item->OutOfRange = true;
    }
}

int CHardwareMonitor::Poll() {
    readsAnswered_ = true;
    // FAN1, Temp1, Volt1.
    FanItem& fan1 = FAN[0];
    if (fan1.Enable) {
        if (fan1.SmartFAN)
            UpdateSmartFan(&fan1, &Temp[0], kFanDutyRegister);
        else
            SetSmartFan(&fan1, fan1.HiTemp, fan1.LoTemp, false);
    } else {
        fan1.Value = 0;
        fan1.Status = kStatusDisabled;
    }
    PollTemp(&Temp[0]);
    PollVolt(&Volt[0]);
    // FAN2, Temp2, Volt2.
    if (FAN[1].Enable)
        ReadFan(&FAN[1]);
    else
        FAN[1].Value = 0;
    PollTemp(&Temp[1]);
    PollVolt(&Volt[1]);
    // FAN3, Temp3, Volt3.
    if (FAN[2].Enable)
        ReadFan(&FAN[2]);
    else
        FAN[2].Value = 0;
    if (Temp[2].Enable)
        ReadTemp(&Temp[2]);
    else
        Temp[2].Value = 0;
    PollVolt(&Volt[2]);
    // Volt4 to Volt7 are never read.
    for (int k = 3; k < 7; ++k)
        if (!Volt[k].Enable) Volt[k].Value = 0;
    // The chip answers when every read of this poll reached it; a reading of 0xFF that the
    // chip sent is a reading (full scale), not a silent chip.
    ChipResponding = readsAnswered_;

    CheckBeepAlarm();
    SoundAlarm();
    // One request per lasting condition: a request made is not made again until a poll
    // finds the condition gone.
    if (CheckShutdownTimer() && ShutdownWindows() == kResultShutdown) {
        shutdownRequested_ = true;
        return kResultShutdown;
    }
    return 0;
}

bool CHardwareMonitor::CheckBeepAlarm() {
    auto alarms = [](const auto& item) { return item.Enable && item.OutOfRange && item.Beep; };
    BeepAlarm = alarms(Volt[0]) || alarms(Volt[1]) || alarms(Temp[0]);
    return BeepAlarm;
}

void CHardwareMonitor::SoundAlarm() {
    if (BeepAlarm && ChipResponding && ports_.power) ports_.power->MessageBeep(MB_ICONASTERISK);
}

bool CHardwareMonitor::CheckShutdownTimer() {
    // Only a reading of this poll may power the machine off: a disabled item keeps the
    // flag of its last reading (or of a refused limit) and is not watched.
    auto condition = [](const auto& item) {
        return item.Enable && item.OutOfRange && item.ShotDown;
    };
    if (!condition(Temp[0]) && !condition(Volt[0]) && !condition(Volt[1])) {
        m_TimerStart = Counter();
        shutdownRequested_ = false;
        return false;
    }
    m_TimerNow = Counter();
    if (!ChipResponding || shutdownRequested_) return false;
    // Milliseconds on the monotonic counter, rounded to whole seconds: the polls come a
    // second apart give or take the timer's jitter, so the 31st poll with the condition is
    // the one that asks, neither the 30th nor the 32nd.
    const int64_t ticks = m_TimerNow - m_TimerStart;
    const int64_t ms = ticks / m_Frequency * 1000 + (ticks % m_Frequency) * 1000 / m_Frequency;
    return (ms + 500) / 1000 > ShutdownDelay;
}

int CHardwareMonitor::ShutdownWindows() {
    if (!ports_.os || !ports_.power) return 0;
    const uint32_t major = ports_.os->GetVersion() & 0xFF;
    if (major == 4) {
        ports_.power->ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE | EWX_POWEROFF, 0);
        return kResultShutdown;
    }
    if (major == 5) {
        ports_.power->EnableShutdownPrivilege();
        ports_.power->ExitWindowsEx(EWX_FORCE | EWX_POWEROFF, 0);
        return kResultShutdown;
    }
    return 0;
}

void CHardwareMonitor::Finalize() {
    if (finalized_) return;
    finalized_ = true;
    // The fan first: the save may wait for a store another program holds, and the card
    // must not cook meanwhile.
    WriteRegister(kFanDutyRegister, 0xFF);
    if (!m_strPath.empty()) SaveSettings(m_Root, m_strPath);
    m_Bus.Close();
}

// ------------------------------------------------------------------------- smart fan

int CHardwareMonitor::UpdateSmartFan(FanItem* fan, TempItem* temp, uint8_t reg) {
    ReadTemp(temp);
    const double t = temp->Value;
    const double lo = fan->LoTemp;
    const double hi = fan->HiTemp;
    const double level = fan->FanLevel;
    if (t < lo) {
        if (t < lo - kHysteresis && level != 0.0) {
            fan->FanLevel = 0.0;
            WriteDuty(reg, fan->LoSpeed);
            return 0;
        }
    } else if (t > hi) {
        if (t > hi + kHysteresis && level != 2.0) {
            fan->FanLevel = 2.0;
            WriteDuty(reg, fan->HiSpeed);
            return 0;
        }
    } else if (((t > lo + kHysteresis && level == 0.0) || (t < hi - kHysteresis && level == 2.0)) &&
               level != 1.0) {
        fan->FanLevel = 1.0;
        WriteDuty(reg, fan->MidSpeed);
        return 0;
    }
    // The level stays; a duty the chip did not take (it was silent) is written again, so the
    // fan runs as the level says once the chip answers.
    if (dutyPending_) WriteDuty(dutyRegister_, dutyWanted_);
    return 0;
}

int CHardwareMonitor::SetSmartFan(FanItem* fan, double hiTemp, double loTemp, bool on) {
    fan->HiTemp = hiTemp;
    fan->LoTemp = loTemp;
    fan->SmartFAN = on;
    if (on) return 0;
    WriteDuty(kFanDutyRegister, 0xFF);
    fan->FanLevel = 2.0;
    return kResultSmartFanOff;
}

int CHardwareMonitor::RestoreFanDefaults(FanItem* fan) {
    fan->EnableWarning = fan->Beep = fan->ShotDown = true;
    fan->HiTemp = fan->DefHiTemp;
    fan->LoTemp = fan->DefLoTemp;
    return SetSmartFan(fan, fan->DefHiTemp, fan->DefLoTemp, fan->Enable);
}

}  // namespace kestrone
