/*
 * Implements the fakes' less trivial parts and puts them together into a TestMachine. The
 * constructor opens a store in the temporary folder, fills in the identity and then installs Ports
 * that point at the machine's own members, so code under test reaches the fakes through them. The
 * remaining helpers load registry text, copy the simulated machine's folder and build paths from
 * folders fixed at compile time.
 */
#include "support/test_machine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/store/reg_text.h"

namespace kestrone::test {

LocalTime ManualClock::GetLocalTime() {
    // Advance the base time by the elapsed ticks (whole seconds are enough for callers).
    int64_t ms = (ticks_ - baseTicks_) / (kFrequency / 1000) + suspended_;
    LocalTime t = base_;
    // Works in milliseconds since midnight: 23:59:30 plus 45 s is 86415000, which gives one day
    // and 00:00:15.
    int64_t total =
        t.hour * 3600000LL + t.minute * 60000LL + t.second * 1000LL + t.milliseconds + ms;
    int64_t days = total / 86400000LL;
    total %= 86400000LL;
    t.hour = static_cast<int>(total / 3600000);
    t.minute = static_cast<int>(total / 60000 % 60);
    t.second = static_cast<int>(total / 1000 % 60);
    t.milliseconds = static_cast<int>(total % 1000);
    t.day += static_cast<int>(days);  // tests do not run across a month end
    t.dayOfWeek = static_cast<int>((t.dayOfWeek + days) % 7);
    return t;
}

namespace {
// Holds no state of its own; its calls are noted in the owning RecordingMail, which must outlive
// it.
class RecordingMailSession final : public IMailSession {
public:
    explicit RecordingMailSession(RecordingMail* owner) : owner_(owner) {}
    int Logon() override {
        ++owner_->logons;
        return owner_->logonResult;
    }
    void Logoff() override { ++owner_->logoffs; }
    void Send(const MailMessage& m) override { owner_->sent.push_back(m); }

private:
    RecordingMail* owner_;
};
}  // namespace

std::unique_ptr<IMailSession> RecordingMail::Load(const MailSettings& settings) {
    // Noted before the check, so a test also sees attempts made while mail is unavailable.
    loads.push_back(settings);
    if (unavailable) return nullptr;
    return std::make_unique<RecordingMailSession>(this);
}

// Packs the version as Windows' GetVersion does: major in the low byte, minor in the next, then
// the build for platform 2 or just the top bit for others. Version 5.1 build 2600 on platform 2
// gives 0x0A280105.
uint32_t FakeOSIdentity::GetVersion() {
    uint32_t v = (version.dwMajorVersion & 0xFF) | ((version.dwMinorVersion & 0xFF) << 8);
    if (version.dwPlatformId == 2)
        v |= (version.dwBuildNumber & 0x7FFF) << 16;
    else
        v |= 0x80000000u;
    return v;
}

TestMachine::TestMachine() {
    std::string error;
    store = SqliteStore::Open(dir.file("registry.db"), SqliteStore::Mode::CreateIfMissing, &error);
    if (!store) throw std::runtime_error(error);
    os.windowsFolder = dir.file("windows");
    os.moduleFileName = dir.file("kestrone");
    // Comes after the store is open, since ports() copies the raw store pointer at this moment.
    scope_ = std::make_unique<ScopedPorts>(ports());
}

// Members go in reverse order, so scope_ is destroyed first, while the fakes its ports point to
// still exist.
TestMachine::~TestMachine() = default;

Ports TestMachine::ports() const {
    Ports p;
    p.store = store.get();
    p.os = const_cast<FakeOSIdentity*>(&os);
    p.clock = const_cast<ManualClock*>(&clock);
    p.messages = const_cast<RecordingMessages*>(&messages);
    p.process = const_cast<RecordingProcess*>(&process);
    p.shell = const_cast<RecordingShell*>(&shell);
    p.mail = const_cast<RecordingMail*>(&mail);
    p.files = const_cast<HostFiles*>(&files);
    p.autostart = const_cast<RecordingAutostart*>(&autostart);
    return p;
}

void TestMachine::Import(const std::string& regText) {
    std::vector<RegOp> ops;
    RegTextError err;
    // The text is parsed whole before anything is applied, so a syntax fault leaves the store
    // untouched. A failed ASSERT leaves only Import; the calling test runs on.
    ASSERT_TRUE(ParseRegText(regText, &ops, &err)) << "line " << err.line << ": " << err.message;
    std::string error;
    ASSERT_TRUE(ApplyRegOps(*store, ops, &error)) << error;
}

TempProgramFolder::TempProgramFolder() {
    std::filesystem::copy(std::string(KESTRONE_TEST_PROGRAM_DIR) + "/sim", sim(),
                          std::filesystem::copy_options::recursive);
}

std::string ProgramPath(const std::string& name) {
    return std::string(KESTRONE_TEST_PROGRAM_DIR) + "/" + name;
}

std::string TestDataPath(const std::string& name) {
    return std::string(KESTRONE_TEST_DATA_DIR) + "/" + name;
}

}  // namespace kestrone::test
