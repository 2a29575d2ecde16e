#include "adapter/card_clocks.h"

#include <cstdio>
#include <string>

#include "adapter/vga_card.h"
#include "config/profile_file.h"

namespace kestrone {

std::string ClocksNotTakenText(const ClocksNotTaken& c) {
    char text[96];
    std::snprintf(text, sizeof text, "The card runs at %u/%u MHz: it did not take %u/%u MHz.",
                  unsigned{c.runCore}, unsigned{c.runMemory}, unsigned{c.askedCore},
                  unsigned{c.askedMemory});
    return text;
}

CCardClocks::CCardClocks(const Ports& ports, const CVgaCard& card, CNvTweakKeys& keys)
    : ports_(ports), card_(card), keys_(keys) {}

void CCardClocks::Sleep(uint32_t ms) const {
    if (ports_.clock) ports_.clock->Sleep(ms);
}

uint32_t CCardClocks::Encode(uint16_t core, uint16_t mem, uint32_t key) const {
    return EncodeClocks(core, mem, key, card_.deviceNumber());
}

void CCardClocks::Decode(uint32_t value, uint32_t key, uint16_t* core, uint16_t* mem) const {
    DecodeClocks(value, key, card_.deviceNumber(), core, mem);
}

bool CCardClocks::WithinLimits(uint16_t core, uint16_t mem) const {
    return core >= defaultCore_.minimum && core <= defaultCore_.maximum &&
           mem >= defaultMem_.minimum && mem <= defaultMem_.maximum;
}

void CCardClocks::SetDefaults(uint16_t core, uint16_t mem) {
    auto set = [](CClockRange& def, CClockRange& cur, uint16_t value) {
        def.value = value;
        def.maximum = static_cast<uint16_t>(uint32_t{value} * 130 / 100);
        def.minimum = static_cast<uint16_t>(uint32_t{value} * 7 / 10);
        cur.maximum = def.maximum;
        cur.minimum = def.minimum;
    };
    set(defaultCore_, currentCore_, core);
    set(defaultMem_, currentMem_, mem);
}

void CCardClocks::GetCurrentClocks(uint16_t& core, uint16_t& mem) const {
    core = currentCore_.value;
    mem = currentMem_.value;
}

void CCardClocks::GetDefaultClocks(uint16_t& core, uint16_t& mem) const {
    core = defaultCore_.value;
    mem = defaultMem_.value;
}

void CCardClocks::GetClockLimits(uint16_t& coreMax, uint16_t& coreMin, uint16_t& memMax,
                                 uint16_t& memMin) const {
    coreMax = defaultCore_.maximum;
    coreMin = defaultCore_.minimum;
    memMax = defaultMem_.maximum;
    memMin = defaultMem_.minimum;
}

void CCardClocks::ReadTorvel() {
    CProfileFile ini(card_.TorvelPath(), ports_.files);
    const CDeviceRecord& record = card_.Record();
    const std::string section =
        record[CDeviceRecord::kDeviceId] + record[CDeviceRecord::kSubsystemDeviceId];
    iniCore_ = static_cast<uint16_t>(ini.ReadInt(section, "Core", 0));
    iniCore3D_ = static_cast<uint16_t>(ini.ReadInt(section, "Core3D", 0));
    iniMemory_ = static_cast<uint16_t>(ini.ReadInt(section, "Memory", 0));
    iniMemory3D_ = static_cast<uint16_t>(ini.ReadInt(section, "Memory3D", 0));
}

void CCardClocks::Init() {
    ReadTorvel();

    // Does the driver offer defaults (and separate 3D clocks)? Ask it with clean values.
    NvClockValues backup, fresh;
    keys_.ReadClockValues(&backup);
    keys_.DeleteClockValues();
    keys_.RestartNvPanel(false);
    keys_.ReadClockValues(&fresh);
    has3D_ = fresh.homer != 0 &&
             ((fresh.bart != 0 && fresh.bart3D != 0) || (fresh.bart == 0 && iniCore3D_ != 0));
    iniDefaults_ = fresh.homer != 0 && fresh.bart == 0;
    keys_.PutBackClockValues(backup);

    if (iniDefaults_)
        LoadFromTorvel();
    else
        LoadFromDriver();

    // The restarts above ran the component without the user's clocks, which puts the card
    // on its defaults; put it back on the clocks the program shows.
    if (currentKnown_ && (!defaultsKnown_ || currentCore_.value != defaultCore_.value ||
                          currentMem_.value != defaultMem_.value))
        LeaveCardOn(currentCore_.value, currentMem_.value);
}

void CCardClocks::LeaveCardOn(uint16_t core, uint16_t mem) {
    uint32_t homer = 0;
    keys_.ReadDword(kNvKeyHardware, "Homer", homer);
    if (homer == 0 || keys_.ComponentMissing()) return;
    uint32_t user = 0;
    keys_.ReadDword(kNvKeyHardware, UserName(), user);
    keys_.WriteDword(kNvKeyHardware, UserName(), Encode(core, mem, homer));
    keys_.RestartNvPanel(false);
    // Loading at start stays as the user left it.
    keys_.PutBackClockValue(UserName(), user);
}

void CCardClocks::LoadFromTorvel() {
    if (has3D_) keys_.WriteDword(kNvKeyOptions, "PerfLevel", 2);
    NvClockValues backup, fresh;
    keys_.ReadClockValues(&backup);
    keys_.DeleteClockValues();
    keys_.RestartNvPanel(false);
    keys_.ReadClockValues(&fresh);
    keys_.PutBackClockValues(backup);

    uint32_t core = 0, mem = 0, marge = 0;
    keys_.ReadDword(kNvKeyHardware, "Core", core);
    keys_.ReadDword(kNvKeyHardware, "Memory", mem);
    if (keys_.ReadDword(kNvKeyHardware, "Marge", marge) && marge != 0) loadOnStartup_ = true;

    if (has3D_)
        SetDefaults(iniCore3D_, iniMemory3D_);
    else
        SetDefaults(iniCore_, iniMemory_);
    defaultsKnown_ = defaultCore_.value != 0 && defaultMem_.value != 0;

    const uint32_t key = backup.homer != 0 ? backup.homer : fresh.homer;
    if (core != 0 && mem != 0) {
        SetCurrent(static_cast<uint16_t>(core), static_cast<uint16_t>(mem));
    } else if (UserValue(backup, has3D_) != 0) {
        // Without a key the user's value decodes to nonsense: the clocks are not known.
        uint16_t c = 0, m = 0;
        if (key != 0) Decode(UserValue(backup, has3D_), key, &c, &m);
        SetCurrent(c, m);
    } else {
        SetCurrent(defaultCore_.value, defaultMem_.value);
    }
}

void CCardClocks::LoadFromDriver() {
    std::string version;
    if (!card_.ReadDriverVersion(&version)) return;
    if (has3D_) keys_.WriteDword(kNvKeyOptions, "PerfLevel", 2);

    uint32_t homer = 0, def = 0, user = 0, bart = 0, krusty = 0, marge = 0;
    keys_.ReadDword(kNvKeyHardware, "Homer", homer);
    keys_.ReadDword(kNvKeyHardware, DefaultName(), def);
    keys_.ReadDword(kNvKeyHardware, UserName(), user);
    keys_.ReadDword(kNvKeyHardware, "Bart", bart);
    keys_.ReadDword(kNvKeyHardware, "Krusty", krusty);
    keys_.ReadDword(kNvKeyHardware, "Marge", marge);

    keys_.DeleteValue(kNvKeyHardware, "Homer");
    keys_.DeleteValue(kNvKeyHardware, DefaultName());
    keys_.DeleteValue(kNvKeyHardware, UserName());
    keys_.WriteDword(kNvKeyGlobal, "CoolBits", 3);

    const std::string parameters = keys_.IsOldDriver() ? "NvQtwk,NvHWCtl" : "NvCpl.dll,NvStartup";
    uint32_t freshHomer = 0, freshDef = 0, freshUser = 0;
    for (int attempt = 0; attempt < 3 && freshHomer == 0; ++attempt) {
        if (!keys_.StartPanel(parameters)) break;  // no component on this machine
        Sleep(1000);
        for (int read = 0; read < 3; ++read) {
            freshHomer = freshDef = freshUser = 0;
            keys_.ReadDword(kNvKeyHardware, "Homer", freshHomer);
            keys_.ReadDword(kNvKeyHardware, DefaultName(), freshDef);
            keys_.ReadDword(kNvKeyHardware, UserName(), freshUser);
            Sleep(100);
            if (freshHomer != 0) break;
        }
    }

    keys_.PutBackClockValue("Homer", homer);
    keys_.PutBackClockValue(DefaultName(), def);
    keys_.PutBackClockValue(UserName(), user);
    if (user != 0) loadOnStartup_ = true;
    if (has3D_) {
        keys_.PutBackClockValue("Bart", bart);
        keys_.PutBackClockValue("Krusty", krusty);
    }
    keys_.PutBackClockValue("Marge", marge);

    // A value decodes only with the "Homer" it was encoded with; without one there is
    // nothing to decode (a zero key gives numbers such as 19828 MHz).
    uint16_t core = 0, mem = 0;
    if (def != 0 && homer != 0)
        Decode(def, homer, &core, &mem);
    else if (freshDef != 0 && freshHomer != 0)
        Decode(freshDef, freshHomer, &core, &mem);
    SetDefaults(core, mem);
    defaultsKnown_ = core != 0 && mem != 0;

    // What the card runs once the user's value is back in force: that value, else what the
    // component reported, else the defaults.
    core = mem = 0;
    if (user != 0 && homer != 0)
        Decode(user, homer, &core, &mem);
    else if (freshUser != 0 && freshHomer != 0)
        Decode(freshUser, freshHomer, &core, &mem);
    else if (defaultsKnown_)
        core = defaultCore_.value, mem = defaultMem_.value;
    SetCurrent(core, mem);
}

void CCardClocks::ReadClockValuesWithHomer(NvClockValues* values) {
    *values = NvClockValues();
    keys_.ReadClockValues(values);
    if (values->homer != 0) return;
    keys_.DeleteClockValues();
    keys_.RestartNvPanel(false);
    *values = NvClockValues();
    keys_.ReadClockValues(values);
}

bool CCardClocks::ReadRunning(uint16_t* core, uint16_t* mem) const {
    uint32_t value = 0, homer = 0;
    if (!keys_.ReadDword(kNvKeyHardware, RunningName(), value) || value == 0 ||
        !keys_.ReadDword(kNvKeyHardware, "Homer", homer) || homer == 0)
        return false;
    Decode(value, homer, core, mem);
    return *core != 0 && *mem != 0;
}

bool CCardClocks::Apply(uint16_t core, uint16_t mem) {
    if (has3D_) keys_.WriteDword(kNvKeyOptions, "PerfLevel", 2);
    const uint16_t dc = defaultCore_.value, dm = defaultMem_.value;

    NvClockValues v;
    ReadClockValuesWithHomer(&v);
    const uint32_t encoded = Encode(core, mem, v.homer);
    keys_.WriteDword(kNvKeyHardware, "Krusty", encoded);
    keys_.WriteDword(kNvKeyHardware, "Krusty3D", encoded);

    // The driver's component reads what we wrote; make sure it is there (a value that
    // encodes to 0 never reads back non-zero, so the wait is bounded).
    for (int read = 0; read < 3; ++read) {
        uint32_t back = 0;
        keys_.ReadDword(kNvKeyHardware, UserName(), back);
        if (back != 0) break;
    }

    // A report left from an earlier start would pass for this one's.
    keys_.DeleteValue(kNvKeyHardware, RunningName());
    keys_.RestartNvPanel(true);
    bool taken = true;
    uint16_t runCore = 0, runMem = 0;
    auto off = [](uint16_t a, uint16_t b) { return a > b ? a - b : b - a; };
    if (ReadRunning(&runCore, &runMem) && (off(runCore, core) > 1 || off(runMem, mem) > 1)) {
        taken = false;
        notTaken_ = ClocksNotTaken{core, mem, runCore, runMem};
        core = runCore;
        mem = runMem;
        // The user's clocks are what the card runs, so that loading them at start and the
        // next start of the program show the truth too.
        const uint32_t running = Encode(core, mem, v.homer);
        keys_.WriteDword(kNvKeyHardware, "Krusty", running);
        keys_.WriteDword(kNvKeyHardware, "Krusty3D", running);
    }
    const uint32_t defaultValue = DefaultValue(v, has3D_);
    if (defaultValue != 0) keys_.WriteDword(kNvKeyHardware, DefaultName(), defaultValue);

    if (core == dc && mem == dm) {
        keys_.DeleteClockValues();
        keys_.DeleteValue(kNvKeyHardware, "Marge");
        // The clocks kept for loading at start off are the defaults now: none to keep. Left
        // in place, the next start in table mode would show them while the card runs the
        // defaults.
        keys_.DeleteValue(kNvKeyHardware, "Core");
        keys_.DeleteValue(kNvKeyHardware, "Memory");
    } else {
        uint32_t kept = 0;
        if (keys_.ReadDword(kNvKeyHardware, "Core", kept) ||
            keys_.ReadDword(kNvKeyHardware, "Memory", kept)) {
            keys_.WriteDword(kNvKeyHardware, "Core", core);
            keys_.WriteDword(kNvKeyHardware, "Memory", mem);
        }
    }
    if (has3D_) {
        if (dc != 0)
            keys_.WriteDword(kNvKeyHardware, "Krusty", Encode(dc, dm, v.homer));
        else
            keys_.DeleteValue(kNvKeyHardware, "Krusty");
    }
    SetCurrent(core, mem);
    return taken;
}

bool CCardClocks::SetClocks(uint16_t core, uint16_t mem, bool test) {
    // The page keeps its sliders within the limits; every other caller is held to them too.
    if (!currentKnown_ || !defaultsKnown_ || !WithinLimits(core, mem)) return false;
    notTaken_.reset();
    if (!test) return Apply(core, mem);
    const uint16_t oldCore = currentCore_.value, oldMem = currentMem_.value;
    // Clocks the card did not take are not tested: it runs its own choice already.
    if (!Apply(core, mem)) return false;

    CountdownRequest request;
    request.width = 350;
    request.height = 120;
    request.buttonsActive = false;
    request.title = "Test New Clock Frequency";
    request.ticks = 50;
    request.message = "Testing New Clock Frequency.\nPlease wait...";
    request.timeoutAction = CountdownRequest::kYes;
    request.progressRect = {14, 60, 14 + 320, 60 + 20};
    request.messageRect = {20, 14, 20 + 300, 14 + 40};
    const int answer = ports_.question ? ports_.question->Run(request) : kCountdownFailed;
    if (answer == kCountdownYes) return true;
    Apply(oldCore, oldMem);
    return false;  // rolled back: the new clocks are not in force
}

bool CCardClocks::SetLoadOnStartup(bool on) {
    // Without known clocks there is nothing to load, and nothing to keep.
    if (!currentKnown_) return false;
    if (has3D_) keys_.WriteDword(kNvKeyOptions, "PerfLevel", 2);
    loadOnStartup_ = on;
    const std::string tvStart = "\"" + card_.ProgramFolder() + "TVStart.exe\"";
    if (on) {
        NvClockValues v;
        ReadClockValuesWithHomer(&v);
        keys_.WriteDword(kNvKeyHardware, UserName(),
                         Encode(currentCore_.value, currentMem_.value, v.homer));
        keys_.WriteString(kNvKeyRun, keys_.RunName(), keys_.RunCommand());
        keys_.WriteDword(kNvKeyHardware, "Marge", 1);
        keys_.DeleteValue(kNvKeyHardware, "Core");
        keys_.DeleteValue(kNvKeyHardware, "Memory");
        keys_.WriteString(kNvKeyRun, "TVStart", tvStart + " -s");
    } else {
        keys_.DeleteValue(kNvKeyHardware, "Krusty3D");
        keys_.DeleteValue(kNvKeyHardware, "Krusty");
        keys_.WriteDword(kNvKeyHardware, "Core", currentCore_.value);
        keys_.WriteDword(kNvKeyHardware, "Memory", currentMem_.value);
        keys_.WriteDword(kNvKeyHardware, "Marge", 0);
        keys_.WriteString(kNvKeyRun, "TVStart", tvStart + " -d");
    }
    return true;
}

}  // namespace kestrone
