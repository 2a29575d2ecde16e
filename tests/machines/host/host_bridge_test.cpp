// The card bus library of a real machine: byte sequences of the card bus turned into
// i2c-dev transactions, against a fake device file (no test opens a real I2C adapter).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/dl_library_loader.h"
#include "host/host_bus_loader.h"
#include "host/nvgpio/i2c_dev_bridge.h"
#include "monitor/card_bus.h"
#include "ports/nvgpio.h"
#include "support/monitor_fakes.h"
#include "support/temp_dir.h"

namespace kestrone::test {
namespace {

using nvgpio_host::BridgeConfig;
using nvgpio_host::I2cDevBridge;

// A file standing in for /dev/i2c-N: opened for real, with a register device at 7-bit
// address 0x2E behind its I2C_RDWR. Records each transaction as text, e.g. "W2E:27 R2E:1".
class FakeI2cDevice final : public nvgpio_host::DeviceIo {
public:
    // Opens the path for real, so a missing file fails with the system's own errno. The path is
    // recorded either way, while `openFiles` counts successes only.
    int Open(const std::string& path) override {
        opened.push_back(path);
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) ++openFiles;
        return fd;
    }
    // Records the transaction first, then checks descriptor and addresses, then moves the bytes. A
    // refused transaction is therefore still in the list.
    int Transfer(int fd, i2c_msg* messages, uint32_t count) override {
        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            const i2c_msg& m = messages[i];
            char word[64];
            if (m.flags & I2C_M_RD) {
                std::snprintf(word, sizeof word, "R%02X:%u", m.addr, m.len);
            } else {
                int n = std::snprintf(word, sizeof word, "W%02X:", m.addr);
                // Stops while there is room for one more ",XX" and the terminator in 64
                // characters. After "W2E:" that shows at most 18 bytes; longer writes are cut in
                // the text but still carried out in full below.
                for (uint16_t b = 0; b < m.len && n < 56; ++b)
                    n += std::snprintf(word + n, sizeof word - n, b ? ",%02X" : "%02X", m.buf[b]);
            }
            text += (i ? " " : "") + std::string(word);
        }
        transactions.push_back(text);
        // F_GETFD fails on a descriptor that is not open, so a transfer after Close gives EBADF as
        // a real device file would.
        if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) return errno = EBADF, -1;
        // Checked for all messages before the registers are touched: one wrong address and nothing
        // changes.
        for (uint32_t i = 0; i < count; ++i)
            if (messages[i].addr != 0x2E) return errno = ENXIO, -1;
        for (uint32_t i = 0; i < count; ++i) {
            i2c_msg& m = messages[i];
            if (m.flags & I2C_M_RD) {
                // The 8-bit pointer wraps from 0xFF to 0, which also keeps the index within the
                // 256 registers.
                for (uint16_t b = 0; b < m.len; ++b) m.buf[b] = regs[pointer++];
            } else if (m.len > 0) {
                // The first byte of a write selects the register and any others are stored from
                // there on: "81,11,22" puts 0x11 in 0x81 and 0x22 in 0x82.
                pointer = m.buf[0];
                for (uint16_t b = 1; b < m.len; ++b) regs[pointer++] = m.buf[b];
            }
        }
        return static_cast<int>(count);
    }
    void Close(int fd) override {
        ::close(fd);
        --openFiles;
    }

    std::vector<std::string> opened;
    std::vector<std::string> transactions;
    int openFiles = 0;
    uint8_t regs[256] = {};
    // Outlives a transaction, so a read without a preceding write goes on where the last one
    // stopped.
    uint8_t pointer = 0;
};

// The card bus library is a set of plain functions with no context argument, so they find the
// bridge here. It must be set before any of them is called.
I2cDevBridge* g_bridge = nullptr;
uint32_t BridgeInit(uint16_t a) {
    return g_bridge->Init(a);
}
uint32_t BridgeAccess(uint32_t* h, uint32_t c, uint32_t* d, uint32_t f) {
    return g_bridge->Access(h, c, d, f);
}
// Gives the loader something to return for the GPIO name; each call is refused.
uint32_t BridgeGPIO(uint32_t*, uint32_t, uint32_t*, uint32_t) {
    return nvgpio::kBadArgument;
}

// The card bus over the bridge, as the host library would give it to the program.
class HostBridgeTest : public ::testing::Test {
protected:
    HostBridgeTest() {
        // A plain file in the test's own folder, named like an adapter.
        device = machine.dir.file("i2c-3");
        WriteFileText(device, "");
        MakeBus("[Ports]\n0x40=" + device + "\n");
    }
    ~HostBridgeTest() override { g_bridge = nullptr; }

    // Replaces the whole chain from configuration to card bus; tests call it again to try another
    // nvgpio.ini text.
    void MakeBus(const std::string& config) {
        // The old bus goes first, while the bridge it talks through still exists and `g_bridge`
        // still points to it.
        bus.reset();
        bridge = std::make_unique<I2cDevBridge>(nvgpio_host::ParseBridgeConfig(config), &fake);
        g_bridge = bridge.get();
        machine.loader.Provide(MonitorMachine::kLibrary, [](const char* name) -> void* {
            // The static_cast makes the compiler compare the function's signature with the
            // library's type before reinterpret_cast gives it up.
            if (!std::strcmp(name, nvgpio::kInitName))
                return reinterpret_cast<void*>(static_cast<nvgpio::I2CInitFn>(&BridgeInit));
            if (!std::strcmp(name, nvgpio::kAccessName))
                return reinterpret_cast<void*>(static_cast<nvgpio::I2CAccess32Fn>(&BridgeAccess));
            if (!std::strcmp(name, nvgpio::kGPIOName))
                return reinterpret_cast<void*>(static_cast<nvgpio::GPIOAccess32Fn>(&BridgeGPIO));
            return nullptr;
        });
        bus = std::make_unique<CCardBus>(machine.monitorPorts(), MonitorMachine::kLibrary);
    }

    // Order matters from here on: members are destroyed from last to first, so the bus goes before
    // the bridge and the bridge before the fake device it holds a pointer to.
    MonitorMachine machine;
    std::string device;
    FakeI2cDevice fake;
    std::unique_ptr<I2cDevBridge> bridge;
    std::unique_ptr<CCardBus> bus;
};

// The card bus takes 8-bit addresses and i2c-dev 7-bit ones: 0x5C shifted right by one is the 0x2E
// in the expected texts. The cases run in order on the same registers, and the checks at the end
// depend on that.
TEST_F(HostBridgeTest, EachStartToStopRunsAsOneTransaction) {
    fake.regs[0x27] = 48;
    fake.regs[0x28] = 140;
    fake.regs[0x29] = 157;
    const uint8_t reg27 = 0x27, reg81 = 0x81, duty = 0x80, two[] = {0x11, 0x22};
    uint8_t one = 0, three[3] = {};
    const struct {
        const char* what;
        std::function<uint16_t()> transfer;
        const char* transaction;
    } cases[] = {
        {"register read", [&] { return bus->ReadBytes(0x5C, 1, &reg27, 1, &one); }, "W2E:27 R2E:1"},
        {"read at the pointer", [&] { return bus->ReadBytes(0x5C, 0, nullptr, 1, &one); }, "R2E:1"},
        {"three bytes, read ahead", [&] { return bus->ReadBytes(0x5C, 1, &reg27, 3, three); },
         "W2E:27 R2E:32"},
        {"register write", [&] { return bus->WriteBytes(0x5C, 1, &reg81, 1, &duty); }, "W2E:81,80"},
        {"two data bytes", [&] { return bus->WriteBytes(0x5C, 1, &reg81, 2, two); },
         "W2E:81,11,22"},
        {"the pointer alone", [&] { return bus->WriteBytes(0x5C, 1, &reg27, 0, nullptr); },
         "W2E:27"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison also proves that no second transaction was
        // sent.
        fake.transactions.clear();
        EXPECT_EQ(c.transfer(), 0) << c.what;
        EXPECT_EQ(fake.transactions, std::vector<std::string>{c.transaction}) << c.what;
    }
    // Read again because the case "read at the pointer" left register 0x28 in `one`: the register
    // read before it had moved the pointer on from 0x27.
    bus->ReadBytes(0x5C, 1, &reg27, 1, &one);
    EXPECT_EQ(one, 48);
    // The bridge fetched 32 bytes from 0x27 on, and the caller gets the first three.
    EXPECT_EQ(three[0], 48);
    EXPECT_EQ(three[1], 140);
    EXPECT_EQ(three[2], 157);
    // The single write put 0x80 here first; the later two-byte write replaced it.
    EXPECT_EQ(fake.regs[0x81], 0x11);
    EXPECT_EQ(fake.regs[0x82], 0x22);
}

// 0x5E is 7-bit 0x2F, where the fake has no chip, so it answers ENXIO and the bus reports kNoAck.
TEST_F(HostBridgeTest, AnUnansweredAddressFailsTheTransferAndLeavesTheByte) {
    const uint8_t reg = 0x27, value = 1;
    uint8_t dest = 0x99;
    EXPECT_EQ(bus->ReadBytes(0x5E, 1, &reg, 1, &dest), nvgpio::kNoAck);
    EXPECT_EQ(dest, 0x99);
    EXPECT_EQ(bus->WriteBytes(0x5E, 1, &reg, 1, &value), nvgpio::kNoAck);
    // The bus is usable again at once.
    fake.regs[0x27] = 7;
    EXPECT_EQ(bus->ReadBytes(0x5C, 1, &reg, 1, &dest), 0);
    EXPECT_EQ(dest, 7);
}

TEST_F(HostBridgeTest, TheConfiguredDeviceFileIsOpenedWhileThePortIsOpen) {
    // The fixture's constructor has already built the bus, and that alone opened the file once.
    EXPECT_EQ(fake.opened, std::vector<std::string>{device});
    EXPECT_EQ(fake.openFiles, 1);
    const uint8_t reg = 0x27;
    uint8_t dest = 0;
    bus->ReadBytes(0x5C, 1, &reg, 1, &dest);
    EXPECT_EQ(fake.opened.size(), 1u) << "transfers reuse the open port";
    bus->Close();
    EXPECT_EQ(fake.openFiles, 0);
}

TEST_F(HostBridgeTest, WithoutAnAdapterForThePortNothingIsOpened) {
    // Forgets the open made by the fixture's constructor, so that the later check sees only the
    // new bus.
    fake.opened.clear();
    // The adapter is given to port 0x80, but this bus works on port 0x40.
    MakeBus("[Ports]\n0x80=" + device + "\n");
    const uint8_t reg = 0x27;
    uint8_t dest = 0x99;
    EXPECT_EQ(bus->ReadBytes(0x5C, 1, &reg, 1, &dest), nvgpio::kNoPort);
    EXPECT_EQ(dest, 0x99);
    EXPECT_TRUE(fake.opened.empty());

    // Here the port has an adapter, but its file does not exist. The open is tried and fails, and
    // the caller sees the same kNoPort.
    MakeBus("[Ports]\n0x40=" + machine.dir.file("no-such-adapter") + "\n");
    EXPECT_EQ(bus->ReadBytes(0x5C, 1, &reg, 1, &dest), nvgpio::kNoPort);
}

// Section names match in any case, spaces around "=" are dropped, a line starting with ";" is
// ignored, and Default serves the ports without a line of their own. In the second case that is
// 0x00 and 0x40, while 0x80 keeps its own adapter.
TEST(BridgeConfigTest, PortsNameTheirAdapters) {
    const struct {
        const char* text;
        const char* p00;
        const char* p40;
        const char* p80;
    } cases[] = {
        {"", "", "", ""},
        {"[Ports]\n0x40=/dev/i2c-3\n", "", "/dev/i2c-3", ""},
        {"[ports]\nDefault=/dev/i2c-1\n0x80 = /dev/i2c-2\n", "/dev/i2c-1", "/dev/i2c-1",
         "/dev/i2c-2"},
        {"[Other]\n0x40=/dev/i2c-3\n", "", "", ""},
        {"[Ports]\n;0x40=/dev/i2c-3\n0x00=/dev/i2c-0\n", "/dev/i2c-0", "", ""},
    };
    for (const auto& c : cases) {
        BridgeConfig config = nvgpio_host::ParseBridgeConfig(c.text);
        EXPECT_EQ(config.DeviceFor(0x00), c.p00) << c.text;
        EXPECT_EQ(config.DeviceFor(0x40), c.p40) << c.text;
        EXPECT_EQ(config.DeviceFor(0x80), c.p80) << c.text;
        // Not one of the three ports, so even Default gives it no adapter.
        EXPECT_EQ(config.DeviceFor(0x41), "") << c.text;
    }
}

// The built bus library of the real machine, loaded as the program loads it: what the start
// concluded about the monitor bus holds over an nvgpio.ini that names another adapter.
TEST(HostBusLoaderTest, TheStartsWordOverridesTheFiles) {
    TempDir dir;
    const std::string standIn = dir.file("i2c-0");  // a plain file: it opens, no ioctl works
    WriteFileText(standIn, "");
    std::filesystem::create_directories(dir.path() + "/config/kestrone");
    // The file names an adapter that can be opened, so a refusal below cannot come from a missing
    // device file.
    WriteFileText(dir.path() + "/config/kestrone/nvgpio.ini", "[Ports]\n0x40=" + standIn + "\n");
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);

    const std::string program = KESTRONE_TEST_PROGRAM_DIR;
    auto decision = std::make_shared<HostBusDecision>();
    decision->decided = true;  // the start found no chip that named itself
    std::string asked;
    // Leaves a trace in `asked` if it is called, which the test expects not to happen.
    decision->finder = [&] {
        asked += "asked ";
        return std::string();
    };
    HostBusLoader loader(std::make_unique<DlLibraryLoader>(program + "/libnvgpio.so",
                                                           program + "/host/libnvgpio.so"),
                         program + "/libnvgpio.so", decision);
    void* library = loader.LoadLibrary(program + "/libnvgpio.so");
    ASSERT_NE(library, nullptr) << loader.LastError();
    auto init = reinterpret_cast<nvgpio::I2CInitFn>(loader.GetProcAddress(library, "nvuI2CInit"));
    auto access =
        reinterpret_cast<nvgpio::I2CAccess32Fn>(loader.GetProcAddress(library, "nvuI2CAccess32"));
    ASSERT_TRUE(init && access);
    // The low 16 bits must not be zero, or there is nothing to open a port on.
    ASSERT_NE(init(0) & 0xFFFF, 0u);
    uint32_t handle = 0, data = 0;
    // The status is in the low 16 bits of the result, hence the mask before the comparison.
    EXPECT_EQ(access(&handle, nvgpio::kOpen, &data, nvgpio::kPortSecondary) & 0xFFFF,
              nvgpio::kNoPort)
        << "opened the adapter the file names";
    EXPECT_EQ(asked, "") << "asked again at once; the start has just looked";
    loader.FreeLibrary(library);
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kestrone::test
