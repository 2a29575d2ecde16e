#include "monitor/hardware_monitor.h"

#include "monitor/chip_units.h"
#include "monitor/monitor_settings.h"

namespace kestrone {

using chip_units::CountsToVolts;
using chip_units::HasDivider;
using chip_units::ToRegister;
using chip_units::VoltsToRegister;

CHardwareMonitor::CHardwareMonitor(const Ports& ports, const std::string& busLibrary)
    : m_Bus(ports, busLibrary),
      ports_(ports),
      smartFan_([this](uint8_t reg, uint8_t duty) { return Write(reg, duty); }) {
    BeepAlarm = false;
    FAN[0].FanLevel = 2.0;
}

// ---------------------------------------------------------------------------- settings

bool CHardwareMonitor::LoadSettings(HKEY root, const std::string& path) {
    return CMonitorSettings(ports_.store).Load(root, path, *this);
}

bool CHardwareMonitor::SaveSettings(HKEY root, const std::string& path) {
    return CMonitorSettings(ports_.store).Save(root, path, *this);
}

bool CHardwareMonitor::SaveNow() {
    return !m_strPath.empty() && SaveSettings(m_Root, m_strPath);
}

bool CHardwareMonitor::LoadDefaults(HKEY root, const std::string& path) {
    return CMonitorSettings(ports_.store).LoadDefaults(root, path, *this);
}

int CHardwareMonitor::ReloadSettings(HKEY root, const std::string& sourcePath) {
    const uint8_t chipBefore = ChipID;
    if (LoadSettings(root, sourcePath)) return kResultNoSource;
    // Another address is another chip: it names itself before anything reaches it.
    if (ChipID != chipBefore && chipState_ != ChipState::kUntried) chipState_ = ChipState::kLost;
    // Before Initialize there is no settings key to save to (it would land in the root).
    if (!m_strPath.empty()) SaveSettings(root, m_strPath);
    return 0;
}

// ------------------------------------------------------------------ reading and limits

namespace {

constexpr int64_t kRetryUnknownChipMs = 60'000;

}  // namespace

int64_t CHardwareMonitor::NowMs() const {
    return ports_.clock ? ports_.clock->SinceBootMillis() : 0;
}

bool CHardwareMonitor::IdentifyChip() {
    lastIdentifyMs_ = NowMs();
    const ChipState before = chipState_;
    chipIdentity_ = kestrone::IdentifyChip(
        [this](uint8_t reg, uint8_t* value) {
            uint8_t index = reg;
            return m_Bus.ReadBytes(ChipID, 1, &index, 1, value) == 0;
        },
        static_cast<uint8_t>(ChipID >> 1), customRule_);
    chipState_ = chipIdentity_.Identified()   ? ChipState::kTaken
                 : before == ChipState::kLost ? ChipState::kLost
                                              : ChipState::kRefused;
    if (chipState_ == ChipState::kTaken && before != ChipState::kUntried)
        chipNews_.push_back("the card's monitor chip answers again: " + chipIdentity_.Describe());
    if (chipState_ == ChipState::kRefused && before == ChipState::kUntried)
        chipNews_.push_back("the card's monitor chip: " + chipIdentity_.Describe() +
                            (chipIdentity_.outcome == ChipIdentification::Outcome::kForeign
                                 ? "; nothing is written to it and its readings are not shown"
                                 : "") +
                            "; asking again once a minute");
    return chipState_ == ChipState::kTaken;
}

bool CHardwareMonitor::ChipTaken() {
    if (chipState_ == ChipState::kUntried) IdentifyChip();
    return chipState_ == ChipState::kTaken;
}

void CHardwareMonitor::RetryChip() {
    if (chipState_ == ChipState::kTaken || chipState_ == ChipState::kUntried) return;
    if (chipState_ == ChipState::kRefused && NowMs() - lastIdentifyMs_ < kRetryUnknownChipMs)
        return;
    // A chip taken now never had its limits programmed, or may have been reset meanwhile.
    if (IdentifyChip() && initialized_) ApplyLimits();
}

std::vector<std::string> CHardwareMonitor::TakeChipNews() {
    std::vector<std::string> news;
    news.swap(chipNews_);
    return news;
}

uint8_t CHardwareMonitor::ReadRegister(uint8_t index) {
    m_RegIndex = index;
    // A transfer that fails leaves the byte alone: it then reads as a missing reading
    // rather than as the previous register's value.
    m_Data = 0xFF;
    // Another chip's readings are not the card's.
    if (!ChipTaken()) {
        lastReadAnswered_ = false;
        readsAnswered_ = false;
        return m_Data;
    }
    // Whether the chip answered is the transfer's to say: 0xFF is also a full-scale reading.
    lastReadAnswered_ = m_Bus.ReadBytes(ChipID, 1, &m_RegIndex, 1, &m_Data) == 0;
    if (!lastReadAnswered_) readsAnswered_ = false;
    return m_Data;
}

uint16_t CHardwareMonitor::Write(uint8_t index, uint8_t value) {
    if (!ChipTaken()) return CCardBus::kNotDone;
    m_RegIndex = index;
    m_Data = value;
    return m_Bus.WriteBytes(ChipID, 1, &m_RegIndex, 1, &m_Data);
}

int CHardwareMonitor::WriteRegister(uint8_t index, uint8_t value) {
    Write(index, value);
    return 0;
}

int CHardwareMonitor::ReadFan(FanItem* item) {
    const uint8_t count = ReadRegister(item->Addr);
    if (count == 0xFF) {
        item->Value = 0;
        return 0;
    }
    if (FanDiv == 0 || item->SmartFAN || count == 0) return 0;
    item->Value = chip_units::CountToRpm(count, FanDiv);
    return 0;
}

int CHardwareMonitor::SetFanLimit(FanItem* item, double rpm) {
    item->LoLimit = rpm;
    if (FanDiv == 0 || rpm == 0) return 0;  // no count for that limit
    uint8_t count = 0;
    if (ToRegister(chip_units::RpmToCount(rpm, FanDiv), &count))
        WriteRegister(item->LoLimitAddr, count);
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
    // A board whose chip is not in the table names the register and value that identify it.
    customRule_ = ReadCustomChipRule(ports_.store, root, path);
    // Every start asks the chip anew, before the first write.
    chipState_ = ChipState::kUntried;
    IdentifyChip();
    ApplyLimits();
    LoadDefaults(root, path);
    m_TimerStart = Counter();
    m_TimerNow = Counter();
    m_Frequency = ports_.clock ? ports_.clock->QueryPerformanceFrequency() : 1;
    if (m_Frequency <= 0) m_Frequency = 1;
    ChipResponding = true;
    ShutdownDelay = 30;
    initialized_ = true;
    return 0;
}

namespace {

// Over the high limit wins when a reading crosses both (limits set the wrong way round).
template <class Item>
void CompareWithLimits(Item* item, int32_t lowStatus, int32_t highStatus) {
    item->OutOfRange = item->Value < item->LoLimit || item->Value > item->HiLimit;
    item->Status = item->Value > item->HiLimit   ? highStatus
                   : item->Value < item->LoLimit ? lowStatus
                                                 : kStatusOk;
}

}  // namespace

void CHardwareMonitor::PollTemp(TempItem* item) {
    if (!item->Enable) {
        item->Value = 0;
        item->Status = kStatusDisabled;
        return;
    }
    ReadTemp(item);
    CompareWithLimits(item, kStatusTempLow, kStatusTempHigh);
}

void CHardwareMonitor::PollVolt(VoltItem* item) {
    item->Enable = true;
    ReadVolt(item);
    CompareWithLimits(item, kStatusVoltLow, kStatusVoltHigh);
}

int CHardwareMonitor::Poll() {
    RetryChip();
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
    // A chip that fell silent is asked who it is before anything is written to it again.
    if (!readsAnswered_ && chipState_ == ChipState::kTaken) {
        chipState_ = ChipState::kLost;
        chipNews_.push_back("the card's monitor chip at " + ChipAddressText(ChipID >> 1) +
                            " stopped answering; nothing is written to it until it names "
                            "itself again");
    }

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
    auto alarms = [](const auto& item) { return AlarmsOutOfRange(item) && item.Beep; };
    BeepAlarm = alarms(Volt[0]) || alarms(Volt[1]) || alarms(Temp[0]);
    return BeepAlarm;
}

void CHardwareMonitor::SoundAlarm() {
    if (BeepAlarm && ChipResponding && ports_.power) ports_.power->MessageBeep(MB_ICONASTERISK);
}

bool CHardwareMonitor::CheckShutdownTimer() {
    // Only a reading of this poll may power the machine off.
    auto condition = [](const auto& item) { return AlarmsOutOfRange(item) && item.ShotDown; };
    shutdownCondition_ = condition(Temp[0]) || condition(Volt[0]) || condition(Volt[1]);
    if (!shutdownCondition_) {
        m_TimerStart = Counter();
        shutdownRequested_ = false;
        return false;
    }
    m_TimerNow = Counter();
    if (!ChipResponding || shutdownRequested_) return false;
    return ShutdownSecondsCounted() > ShutdownDelay;
}

int64_t CHardwareMonitor::ShutdownSecondsCounted() const {
    // Milliseconds on the monotonic counter, rounded to whole seconds: the polls come a
    // second apart give or take the timer's jitter, so the 31st poll with the condition is
    // the one that asks, neither the 30th nor the 32nd.
    const int64_t ticks = m_TimerNow - m_TimerStart;
    const int64_t ms = ticks / m_Frequency * 1000 + (ticks % m_Frequency) * 1000 / m_Frequency;
    return (ms + 500) / 1000;
}

int CHardwareMonitor::ShutdownSecondsLeft() const {
    if (!shutdownCondition_ || !ChipResponding || shutdownRequested_ || !RequestsPowerOff())
        return -1;
    const int64_t left = int64_t{ShutdownDelay} + 1 - ShutdownSecondsCounted();
    return left < 0 ? 0 : static_cast<int>(left);
}

bool CHardwareMonitor::RequestsPowerOff() const {
    if (!ports_.os || !ports_.power) return false;
    const uint32_t major = ports_.os->GetVersion() & 0xFF;
    return major == 4 || major == 5;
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

bool CHardwareMonitor::Finalize() {
    if (finalized_) return finalSaved_;
    finalized_ = true;
    // A chip that fell silent on the last poll may answer now; it still names itself first.
    if (chipState_ == ChipState::kLost) IdentifyChip();
    // The fan first: the save may wait for a store another program holds, and the card
    // must not cook meanwhile.
    WriteRegister(kFanDutyRegister, 0xFF);
    if (!m_strPath.empty()) finalSaved_ = SaveSettings(m_Root, m_strPath);
    m_Bus.Close();
    return finalSaved_;
}

// ------------------------------------------------------------------------- smart fan

int CHardwareMonitor::UpdateSmartFan(FanItem* fan, TempItem* temp, uint8_t reg) {
    ReadTemp(temp);
    smartFan_.Step(fan, temp->Value, reg);
    return 0;
}

int CHardwareMonitor::SetSmartFan(FanItem* fan, double hiTemp, double loTemp, bool on) {
    return smartFan_.Set(fan, hiTemp, loTemp, on);
}

int CHardwareMonitor::RestoreFanDefaults(FanItem* fan) {
    return smartFan_.RestoreDefaults(fan);
}

}  // namespace kestrone
