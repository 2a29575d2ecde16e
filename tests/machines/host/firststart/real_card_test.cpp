// The real card's monitor bus on stand-ins of today's Linux: nouveau's adapters named as it
// names them and renumbered between boots, an adapter named by hand that is not the card's,
// a foreign chip where the monitor chip should be, a kernel driver that owns the chip, and
// i2c-dev loaded while the program runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "common/store/sqlite_store.h"
#include "host/nvgpio/bus_config.h"
#include "host/nvgpio/i2c_dev_bridge.h"
#include "ports/nvgpio.h"
#include "stand_ins.h"

namespace kestrone::test {
namespace {

using Adapter = FakeAdapters::Adapter;

// The card's PCI address, a slash and the adapter's own name. The i2c device number is not part of
// it, which is why it still fits after a renumbering.
constexpr const char* kMonitorBusName = "0000:01:00.0/nvkm-0000:01:00.0-bus-0002";

struct Start {
    HostCardState state;
    std::string text;  // what it said, a line each
};

// Each call opens the same registry.db, so a second call on one computer acts as the program's
// next start. The store closes on return, while the state, with its lock and finder, lives on in
// the caller's Start.
Start StartOn(StandInComputer& computer) {
    std::string error;
    auto store = SqliteStore::Open(computer.dir.file("registry.db"),
                                   SqliteStore::Mode::CreateIfMissing, &error);
    Start s;
    EXPECT_TRUE(PrepareHostCard(*store, "the store", computer.Places(), &s.state, &error)) << error;
    for (const std::string& line : s.state.said) s.text += line + "\n";
    return s;
}

bool Says(const Start& s, const std::string& words) {
    return s.text.find(words) != std::string::npos;
}

// Tells whether a transaction went to that adapter. The space after the path matters: without it,
// adapter 1 would also match the transactions of adapter 10. Calling rfind from position 0 makes
// this a test of the line's beginning.
bool Asked(const StandInComputer& computer, int number) {
    for (const std::string& t : computer.io.transactions)
        if (t.rfind(computer.Device(number) + " ", 0) == 0) return true;
    return false;
}

TEST(RealCard, NouveausAdapterIsRememberedByNameAndFoundAgainAfterARenumbering) {
    StandInComputer computer;
    // Numbering begins at 3, so the bus whose name ends in 0002 becomes device 3 + 2 = 5.
    computer.AddNouveauAdapters(3, {});
    Start first = StartOn(computer);
    EXPECT_EQ(first.state.busDevice, computer.Device(5)) << first.text;
    EXPECT_EQ(first.state.monitorAdapter, kMonitorBusName);
    EXPECT_TRUE(Says(first, "a Winbond W83782D at address 0x2E")) << first.text;
    // The file must hold the name, not the path of device 5, or the second start would look in the
    // wrong place.
    EXPECT_EQ(nvgpio_host::ReadBridgeConfig({computer.userConfig}).DeviceFor(0x40),
              kMonitorBusName);

    first.state.busLock.reset();  // the first program has ended
    computer.Renumber(5, 8);
    // Empties the log, so that the Asked checks below speak of the second start alone.
    computer.io.transactions.clear();
    const Start second = StartOn(computer);
    EXPECT_EQ(second.state.busDevice, computer.Device(8)) << second.text;
    EXPECT_FALSE(second.state.busFound) << "found by its name, not by asking every adapter";
    EXPECT_FALSE(Asked(computer, 3));
    EXPECT_FALSE(Asked(computer, 9)) << "the other card's adapter";
    EXPECT_EQ(computer.io.ChipWrites(), 0);
}

TEST(RealCard, AnAdapterNamedByHandThatIsNotTheCardsIsNeverAsked) {
    StandInComputer computer;
    computer.AddNouveauAdapters(3, {});
    // The motherboard's own monitor chip, of the same kind and at the same address.
    computer.AddMotherboardSmbus(0, {});
    // No start has run yet, so the folder for the user's file has to be made before the file can
    // be written.
    std::filesystem::create_directories(std::filesystem::path(computer.userConfig).parent_path());
    WriteFileText(computer.userConfig, "[Ports]\n0x40=" + computer.Device(0) + "\n");
    const Start s = StartOn(computer);
    // The hand-written line is turned down because of where the adapter sits, before any traffic:
    // its chip would answer just like the card's. The start then searches the card's own adapters
    // and ends at device 5.
    EXPECT_TRUE(Says(s, computer.Device(0) + ", is not one of the card 0000:01:00.0's adapters"))
        << s.text;
    EXPECT_FALSE(Asked(computer, 0));
    EXPECT_EQ(s.state.busDevice, computer.Device(5));
    EXPECT_EQ(s.state.monitorAdapter, kMonitorBusName) << "the bus library is told, over the file";
    EXPECT_EQ(nvgpio_host::ReadBridgeConfig({computer.userConfig}).DeviceFor(0x40),
              kMonitorBusName);
    EXPECT_EQ(computer.io.ChipWrites(), 0);
    EXPECT_FALSE(Says(s, "still names")) << "the line was the user's own, and is replaced";
}

TEST(RealCard, AForeignChipOnTheCardsBusIsNamedAndLeftAlone) {
    const struct {
        const char* chip;
        const char* says;
    } cases[] = {
        {"EEPROM", "not a monitor chip Kestrone knows"},
        {"AllFF", "with bit 7 set"},
        {"Echo", "0x48 reads 0x48, not 0x2E"},
        {"Unknown", "not a monitor chip Kestrone knows"},
    };
    for (const auto& c : cases) {
        StandInComputer computer;
        // The adapter itself opens without error; only the chip that answers changes from case to
        // case.
        computer.AddNouveauAdapters(3, {0, 0, c.chip});
        const Start s = StartOn(computer);
        // Decided together with an empty monitorAdapter is a result in itself: the start has
        // looked and settled on no adapter.
        EXPECT_TRUE(s.state.busMissing) << c.chip;
        EXPECT_TRUE(s.state.decided) << c.chip;
        EXPECT_EQ(s.state.monitorAdapter, "") << c.chip << ": the bus library must use none";
        EXPECT_TRUE(Says(s, computer.Device(5) + " (nvkm-0000:01:00.0-bus-0002): a chip at "
                                                 "address 0x2E"))
            << c.chip << ":\n"
            << s.text;
        EXPECT_TRUE(Says(s, c.says)) << c.chip << ":\n" << s.text;
        EXPECT_EQ(computer.io.ChipWrites(), 0) << c.chip;
        EXPECT_FALSE(Says(s, "cannot open")) << c.chip << ": no bus, nothing to lock";
    }
}

TEST(RealCard, AChipAKernelDriverOwnsIsNotTouched) {
    StandInComputer computer;
    computer.AddNouveauAdapters(3, {});
    computer.BindDriver(5, 0x2E, "w83781d");
    const Start s = StartOn(computer);
    // The driver has to be noticed without bus traffic, since even a read could disturb a driver
    // in the middle of its own exchange with the chip.
    EXPECT_FALSE(Asked(computer, 5));
    EXPECT_TRUE(s.state.busMissing);
    EXPECT_TRUE(Says(s, "the kernel driver w83781d drives the chip at address 0x2E")) << s.text;
    // The kernel names an i2c device by its adapter number and its address in four hex digits, so
    // adapter 5 and address 0x2E give 5-002e.
    EXPECT_TRUE(Says(s, "echo 5-002e | sudo tee /sys/bus/i2c/drivers/w83781d/unbind")) << s.text;

    // The bus library refuses it too, whoever names the adapter.
    nvgpio_host::BridgeConfig config;
    // Names the adapter directly, past the start's decision, so the refusal tested here is the
    // bridge's own.
    config.devices[1] = computer.Device(5);
    nvgpio_host::I2cDevBridge bridge(config, &computer.io, computer.dir.path() + "/sys",
                                     computer.dir.path() + "/dev", [] { return int64_t{1000}; });
    bridge.Init(0);
    uint32_t handle = 0, data = 0;
    // Opening the port succeeds even so; the refusal comes with the first byte sent, as a missing
    // acknowledge.
    ASSERT_EQ(bridge.Access(&handle, nvgpio::kOpen, &data, nvgpio::kPortSecondary), nvgpio::kOk);
    // The address byte of an i2c write is the 7-bit address shifted left by one with a zero in the
    // lowest bit: 0x2E becomes 0x5C.
    data = 0x5C;
    EXPECT_EQ(bridge.Access(&handle, nvgpio::kSend, &data, nvgpio::kPortSecondary | 5),
              nvgpio::kNoAck);
    EXPECT_FALSE(Asked(computer, 5));
}

TEST(RealCard, ABusThatAppearsDuringTheRunIsFoundWithinAMinute) {
    StandInComputer computer;
    Adapter missing{ENOENT};  // i2c-dev is not loaded: no device files
    computer.AddNouveauAdapters(3, missing);
    // Missing device files concern the other adapters as well, so they get the same error. Device
    // 9 belongs to the other card and still opens, which must not pass for a loaded module.
    for (auto& [path, adapter] : computer.io.adapters)
        if (path != computer.Device(9)) adapter.openError = ENOENT;
    const Start s = StartOn(computer);
    ASSERT_TRUE(s.state.busMissing);
    ASSERT_TRUE(s.state.finder);
    EXPECT_TRUE(Says(s, "the i2c-dev module is not loaded")) << s.text;

    // Milliseconds, captured by reference in the bridge's clock, so the test moves time by
    // changing this variable.
    int64_t now = 1000;
    nvgpio_host::I2cDevBridge bridge({}, &computer.io, computer.dir.path() + "/sys",
                                     computer.dir.path() + "/dev", [&] { return now; });
    bridge.UseAdapter(nvgpio::kPortSecondary, s.state.monitorAdapter);
    int asked = 0;
    // Wraps the start's own finder to count its calls, which tells an open that searched from one
    // that merely failed again.
    bridge.SetFinder([&](uint32_t) {
        ++asked;
        return s.state.finder();
    });
    bridge.Init(0);
    // Closes the handle after a successful open, so that each call begins without one, and returns
    // the status of the open alone.
    auto open = [&] {
        uint32_t handle = 0, data = 0;
        const uint32_t status =
            bridge.Access(&handle, nvgpio::kOpen, &data, nvgpio::kPortSecondary);
        if (status == nvgpio::kOk) bridge.Access(&handle, nvgpio::kClose, &data, 0);
        return status;
    };
    EXPECT_EQ(open(), nvgpio::kNoPort);
    // modprobe i2c-dev, a few ticks later.
    for (auto& [path, adapter] : computer.io.adapters) adapter.openError = 0;
    // From 1000 to 60000 only 59 seconds have passed. The adapters open again by now, yet the port
    // stays missing because the finder is not called.
    now += 59'000;
    EXPECT_EQ(open(), nvgpio::kNoPort) << "asked again before the minute was up";
    EXPECT_EQ(asked, 0);
    // At 61000 the full 60 seconds are reached, and that is already enough: this open calls the
    // finder once and succeeds in the same call.
    now += 1'000;
    EXPECT_EQ(open(), nvgpio::kOk);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(nvgpio_host::ReadBridgeConfig({computer.userConfig}).DeviceFor(0x40), kMonitorBusName)
        << "remembered as at a start";
    EXPECT_EQ(computer.io.ChipWrites(), 0);
}

}  // namespace
}  // namespace kestrone::test
