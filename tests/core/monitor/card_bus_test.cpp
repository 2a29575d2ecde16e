// The card bus: loading the bus library and the byte sequences of the transfers, as the
// library sees them.
#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/dl_library_loader.h"
#include "monitor/card_bus.h"
#include "ports/nvgpio.h"
#include "sim/chip/sim_chip.h"
#include "support/monitor_fakes.h"

namespace kestrone::test {
namespace {

// Fixture that wires a real CCardBus to a recording library. The fake loader answers the library
// path with a lookup into `library`, so what the bus sends ends up in `library.calls` and in the
// text of `Trace()`.
class CardBusTest : public ::testing::Test {
protected:
    // Registering the path loads nothing by itself. Loading, symbol lookup and the first open
    // happen in the CCardBus constructor, so a test can still change `library` or `machine` before
    // it calls MakeBus.
    CardBusTest() {
        machine.loader.Provide(MonitorMachine::kLibrary,
                               [this](const char* name) { return library.Symbol(name); });
    }
    // Construction already leaves an "open/40" in the recording, which is why the tests that
    // compare a transfer's trace call `library.Clear()` after this.
    std::unique_ptr<CCardBus> MakeBus() {
        return std::make_unique<CCardBus>(machine.monitorPorts(), MonitorMachine::kLibrary);
    }
    // Keeps the order of the messages and drops their captions, so a caption has to be checked on
    // `machine.messages.shown` itself.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& m : machine.messages.shown) texts.push_back(m.text);
        return texts;
    }

    MonitorMachine machine;
    RecordingBusLibrary library;
};

using Strings = std::vector<std::string>;

TEST_F(CardBusTest, LoadsByAbsolutePathResolvesInOrderInitialisesAndOpensThePort) {
    auto bus = MakeBus();
    EXPECT_TRUE(bus->IsLoaded());
    EXPECT_EQ(machine.loader.loads, Strings{MonitorMachine::kLibrary});
    // The list is compared in order. AMissingEntryPointUnloadsTheLibrary relies on the same order
    // to tell where the lookup stops.
    EXPECT_EQ(machine.loader.lookups, (Strings{"nvuI2CInit", "nvuI2CAccess32", "nvuGPIOAccess32"}));
    EXPECT_EQ(library.initCalls, 1);
    // The port stays open after construction: there is no "close" in the trace until a transfer or
    // Close ends it.
    EXPECT_EQ(library.Trace(), "open/40");
    EXPECT_EQ(library.calls[0].data, 0u);
    EXPECT_EQ(library.gpioCalls, 0);
    EXPECT_TRUE(machine.messages.shown.empty());
}

TEST_F(CardBusTest, TheProgramFolderLibraryIsTheOneBesideTheProgramFile) {
    machine.os.moduleFileName = "/opt/kestrone/kestrone";
    CCardBus bus(machine.monitorPorts(), ProgramFolderBusLibrary(machine.monitorPorts()));
    EXPECT_EQ(machine.loader.loads, Strings{"/opt/kestrone/libnvgpio.so"});
    EXPECT_TRUE(bus.IsLoaded());
}

// One transfer and the exact calls it must cause. A `dest` of 0 means there is no received byte to
// check, as in the write cases.
struct SequenceCase {
    const char* what;
    std::function<uint16_t(CCardBus&, uint8_t* dest)> transfer;
    std::string trace;
    uint8_t dest;  // the byte the transfer leaves in dest[last]
};

// A trace entry reads step:data/flags in hex. The 0x40 is the port value; the low bits are 1 for
// start, 4 for acknowledge and 2 for stop. So 45 is an address byte after a start, 44 a byte in
// the middle and 46 the last byte written. The last byte received has 42, stop without
// acknowledge, which is how an I2C reader ends a transfer. Address 0x5C becomes 0x5D for reading
// because the low bit gives the direction.
TEST_F(CardBusTest, TransfersSendTheirBytesWithStartAcknowledgeAndStop) {
    const uint8_t reg27 = 0x27, reg81 = 0x81;
    const uint8_t one[] = {0x80}, two[] = {0x01, 0x02};
    const SequenceCase cases[] = {
        {"register read",
         [&](CCardBus& b, uint8_t* d) { return b.ReadBytes(0x5C, 1, &reg27, 1, d); },
         "open/40 send:5C/45 send:27/44 send:5D/45 recv/42 close", 0x11},
        {"read at the device's pointer",
         [&](CCardBus& b, uint8_t* d) { return b.ReadBytes(0x5C, 0, nullptr, 1, d); },
         "open/40 send:5D/45 recv/42 close", 0x11},
        {"three bytes", [&](CCardBus& b, uint8_t* d) { return b.ReadBytes(0x5C, 1, &reg27, 3, d); },
         "open/40 send:5C/45 send:27/44 send:5D/45 recv/44 recv/44 recv/42 close", 0x33},
        {"register write",
         [&](CCardBus& b, uint8_t*) { return b.WriteBytes(0x5C, 1, &reg81, 1, one); },
         "open/40 send:5C/45 send:81/44 send:80/46 close", 0},
        {"two data bytes",
         [&](CCardBus& b, uint8_t*) { return b.WriteBytes(0x5C, 1, &reg81, 2, two); },
         "open/40 send:5C/45 send:81/44 send:01/44 send:02/46 close", 0},
        {"the pointer alone",
         [&](CCardBus& b, uint8_t*) { return b.WriteBytes(0x5C, 1, &reg81, 0, nullptr); },
         "open/40 send:5C/45 send:81/46 close", 0},
    };
    auto bus = MakeBus();
    for (const auto& c : cases) {
        library.Clear();
        // The supply of received bytes starts over for each case, so a one-byte read gets 0x11 and
        // the three-byte read ends with 0x33.
        library.receive = {0x11, 0x22, 0x33};
        library.received = 0;
        uint8_t dest[3] = {};
        EXPECT_EQ(c.transfer(*bus, dest), 0) << c.what;
        EXPECT_EQ(library.Trace(), c.trace) << c.what;
        if (c.dest) {
            // A recv/44 occurs only in the three-byte read, where more bytes follow, so its last
            // byte is dest[2]. The one-byte reads leave theirs in dest[0].
            const size_t last = c.trace.find("recv/44") != std::string::npos ? 2 : 0;
            EXPECT_EQ(dest[last], c.dest) << c.what;
        }
        // The port is closed with a copy of the handle that opening it gave.
        EXPECT_EQ(library.calls.back().handle, library.handleValue) << c.what;
    }
}

// The mode changes the upper bits of the flags and leaves the start, acknowledge and stop bits
// alone. The address byte, with low bits 5, goes out as 0x45 in mode 2, 0x85 in mode 0 and 0x05 in
// mode 1.
TEST_F(CardBusTest, ThePortModeSelectsThePortValueOfEveryCall) {
    const struct {
        int32_t mode;
        const char* trace;
    } cases[] = {{2, "open/40 send:5C/45 send:81/44 send:07/46 close"},
                 {0, "open/80 send:5C/85 send:81/84 send:07/86 close"},
                 {1, "open/00 send:5C/05 send:81/04 send:07/06 close"}};
    auto bus = MakeBus();
    for (const auto& c : cases) {
        library.Clear();
        // The mode is changed on a bus that is already loaded. The next transfer must pick it up
        // from its own open onwards, so the value may not be fixed at construction.
        bus->m_PortMode = c.mode;
        const uint8_t reg = 0x81, value = 0x07;
        bus->WriteBytes(0x5C, 1, &reg, 1, &value);
        EXPECT_EQ(library.Trace(), c.trace) << "mode " << c.mode;
    }
}

// `failingCall` counts from the open, which is call 0. In a register read 1 is the address, 2 the
// register, 3 the repeated start with 0x5D and 4 the receive.
struct FailureCase {
    const char* what;
    bool read;
    size_t failingCall;  // index within the transfer
    std::string trace;
};

// Whichever byte fails, the trace must stop there and still end with a close, and the caller gets
// the library's own status. A missing close would leave the port open after an error.
TEST_F(CardBusTest, AnErrorStatusClosesThePortAndReturnsTheStatus) {
    const FailureCase cases[] = {
        {"address not acknowledged (write)", false, 1, "open/40 send:5C/45 close"},
        {"register not acknowledged (write)", false, 2, "open/40 send:5C/45 send:81/44 close"},
        {"data not acknowledged", false, 3, "open/40 send:5C/45 send:81/44 send:80/46 close"},
        {"address not acknowledged (read)", true, 1, "open/40 send:5C/45 close"},
        {"register not acknowledged (read)", true, 2, "open/40 send:5C/45 send:27/44 close"},
        {"repeated start not acknowledged", true, 3,
         "open/40 send:5C/45 send:27/44 send:5D/45 close"},
        {"receive failed", true, 4, "open/40 send:5C/45 send:27/44 send:5D/45 recv/42 close"},
    };
    auto bus = MakeBus();
    for (const auto& c : cases) {
        library.Clear();
        // The failure is set by call index, so the recording must be cleared first: the count then
        // starts at this transfer's open.
        library.statusAt = {{c.failingCall, nvgpio::kNoAck}};
        library.receive = {0x42};
        library.received = 0;
        const uint8_t reg = c.read ? 0x27 : 0x81, value = 0x80;
        // 0x99 differs from the 0x42 that the library has ready, so a byte stored in spite of the
        // failed receive would show.
        uint8_t dest = 0x99;
        uint16_t status = c.read ? bus->ReadBytes(0x5C, 1, &reg, 1, &dest)
                                 : bus->WriteBytes(0x5C, 1, &reg, 1, &value);
        EXPECT_EQ(status, nvgpio::kNoAck) << c.what;
        EXPECT_EQ(library.Trace(), c.trace) << c.what;
        EXPECT_EQ(dest, 0x99) << c.what << ": a failed read leaves the byte alone";
    }
}

TEST_F(CardBusTest, APortThatDoesNotOpenSendsNothingAndReportsTheFailure) {
    auto bus = MakeBus();
    library.Clear();
    // Each refused transfer makes a single call, its open, so the read fails at index 0 and the
    // write at index 1. No close follows, because there is no open port to close.
    library.statusAt = {{0, nvgpio::kNoPort}, {1, nvgpio::kNoPort}};
    const uint8_t reg = 0x27;
    uint8_t dest = 0x99;
    EXPECT_EQ(bus->ReadBytes(0x5C, 1, &reg, 1, &dest), nvgpio::kNoPort);
    EXPECT_EQ(bus->WriteBytes(0x5C, 1, &reg, 1, &dest), nvgpio::kNoPort);
    EXPECT_EQ(library.Trace(), "open/40 open/40");
    EXPECT_EQ(dest, 0x99);
}

// The limits of what a transfer may ask for: a register address of two bytes, a read of zero
// bytes, and a write with neither register nor data. A write of the register alone is accepted, as
// the case "the pointer alone" in the transfer test shows.
TEST_F(CardBusTest, RequestsTheBusCannotCarryAreRefusedWithoutBusAccess) {
    auto bus = MakeBus();
    library.Clear();
    const uint8_t sub[2] = {0x27, 0x28};
    uint8_t dest = 0x99;
    EXPECT_EQ(bus->ReadBytes(0x5C, 2, sub, 1, &dest), CCardBus::kNotDone);
    // Checked directly after the first refusal, so this also shows that loading the bus wrote no
    // debug line.
    EXPECT_EQ(machine.debug.lines, Strings{"SubAddrLen >1\n"});
    EXPECT_EQ(bus->ReadBytes(0x5C, 1, sub, 0, &dest), CCardBus::kNotDone) << "no byte to read";
    EXPECT_EQ(bus->WriteBytes(0x5C, 0, nullptr, 0, nullptr), CCardBus::kNotDone)
        << "not even a register pointer";
    EXPECT_TRUE(library.calls.empty());
    EXPECT_EQ(dest, 0x99);
}

TEST_F(CardBusTest, CloseClosesThePortWithACopyOfItsHandle) {
    auto bus = MakeBus();
    library.Clear();
    bus->Close();
    ASSERT_EQ(library.Trace(), "close");
    EXPECT_EQ(library.calls[0].handle, library.handleValue);
    // Closing passes flags of 0, without the port value that the open and the bytes carry.
    EXPECT_EQ(library.calls[0].flags, 0u);
}

// A failed load shows two messages, the cause and then the general failure. A missing entry point
// shows just the second and puts its cause in the debug output.
TEST_F(CardBusTest, AMissingLibraryIsReportedAndEveryTransferThenFails) {
    auto bus = std::make_unique<CCardBus>(machine.monitorPorts(), "/opt/elsewhere/libnvgpio.so");
    EXPECT_FALSE(bus->IsLoaded());
    EXPECT_EQ(Shown(), (Strings{"invalid hInst", "Nvidia Device Initial Fail"}));
    EXPECT_EQ(machine.messages.shown[0].caption, "Error");
    const uint8_t reg = 0x27;
    uint8_t dest = 0x99;
    // The test asks for a nonzero status and no particular one. What matters is that the caller
    // cannot take the untouched byte for a reading.
    EXPECT_NE(bus->ReadBytes(0x5C, 1, &reg, 1, &dest), 0);
    EXPECT_NE(bus->WriteBytes(0x5C, 1, &reg, 1, &dest), 0);
    bus->Close();
    EXPECT_EQ(dest, 0x99);
    EXPECT_TRUE(library.calls.empty());
}

// Lookup stops at the first name that is not found, so the list of lookups ends with the missing
// one. Initialisation must not run even when the last name alone is missing.
TEST_F(CardBusTest, AMissingEntryPointUnloadsTheLibrary) {
    const struct {
        const char* missing;
        Strings lookups;
        const char* debug;
    } cases[] = {
        {"nvuI2CInit", {"nvuI2CInit"}, "invalid pNvi2cInit\n"},
        {"nvuI2CAccess32", {"nvuI2CInit", "nvuI2CAccess32"}, "invalid pNvi2caccess\n"},
        {"nvuGPIOAccess32",
         {"nvuI2CInit", "nvuI2CAccess32", "nvuGPIOAccess32"},
         "invalid pNvGPIOaccess\n"},
    };
    for (const auto& c : cases) {
        // A machine of its own per case keeps the lookups, frees and messages from adding up. The
        // library is shared by the cases and is reset by hand below.
        MonitorMachine m;
        m.loader.Provide(MonitorMachine::kLibrary,
                         [this](const char* n) { return library.Symbol(n); });
        m.loader.hidden = {c.missing};
        library.Clear();
        library.initCalls = 0;
        CCardBus bus(m.monitorPorts(), MonitorMachine::kLibrary);
        EXPECT_FALSE(bus.IsLoaded()) << c.missing;
        EXPECT_EQ(m.loader.lookups, c.lookups) << c.missing;
        EXPECT_EQ(m.debug.lines, Strings{c.debug}) << c.missing;
        // The bus is still alive here, so the one free comes from the constructor and not from the
        // destructor.
        EXPECT_EQ(m.loader.frees, 1) << c.missing;
        ASSERT_EQ(m.messages.shown.size(), 1u) << c.missing;
        EXPECT_EQ(m.messages.shown[0].text, "Nvidia Device Initial Fail");
        EXPECT_EQ(library.initCalls, 0) << c.missing;
        EXPECT_TRUE(library.calls.empty()) << c.missing;
    }
}

TEST_F(CardBusTest, ALibraryThatRefusesToStartIsNotUsed) {
    // A result of zero means failure. 0x00010000 is nonzero as a 32-bit value but 0 in its low
    // half, so a test of the full width would take it for success.
    library.initResult = 0x00010000;  // only the low 16 bits count
    auto bus = MakeBus();
    EXPECT_EQ(machine.debug.lines, Strings{"unable to initialize nvgpio\n"});
    EXPECT_EQ(Shown(), Strings{"Nvidia Device Initial Fail"});
    EXPECT_EQ(machine.loader.frees, 0);  // it stays loaded
    const uint8_t reg = 0x27;
    uint8_t dest = 0x99;
    EXPECT_NE(bus->ReadBytes(0x5C, 1, &reg, 1, &dest), 0);
    // Neither the constructor nor the read got as far as opening the port.
    EXPECT_TRUE(library.calls.empty());
}

TEST(CardBusLibraryTest, TheSimulatedLibraryOfTheProgramFolderLoadsWithDlopen) {
    MonitorMachine machine;
    DlLibraryLoader dl;
    // The ports are those of the fake machine except for the loader, so a real shared library is
    // loaded while messages still go to `machine.messages`.
    Ports ports = machine.monitorPorts();
    ports.libraries = &dl;
    EXPECT_EQ(dl.LoadLibrary("libnvgpio.so"), nullptr) << "never through a search path";

    CCardBus bus(ports, BuiltSimBusLibrary());
    ASSERT_TRUE(bus.IsLoaded()) << BuiltSimBusLibrary();
    EXPECT_TRUE(machine.messages.shown.empty());

    // The bus takes the address shifted left by one: 0x5C is the chip at 0x2E, and 0x5E, used
    // further down, is 0x2F.
    uint8_t reg = simchip::reg::kChipId, value = 0;
    EXPECT_EQ(bus.ReadBytes(0x5C, 1, &reg, 1, &value), 0);
    EXPECT_EQ(value, 0x30) << "the shipped chip is a W83782D";

    reg = 0x75;  // a plain register: what is written reads back
    const uint8_t written = 0xA7;
    EXPECT_EQ(bus.WriteBytes(0x5C, 1, &reg, 1, &written), 0);
    EXPECT_EQ(bus.ReadBytes(0x5C, 1, &reg, 1, &value), 0);
    EXPECT_EQ(value, 0xA7);

    value = 0x99;
    EXPECT_EQ(bus.ReadBytes(0x5E, 1, &reg, 1, &value), nvgpio::kNoAck) << "nobody at 0x5E";
    EXPECT_EQ(value, 0x99);
    bus.Close();

    CCardBus missing(ports, ProgramPath("no-such-libnvgpio.so"));
    EXPECT_FALSE(missing.IsLoaded());
    // The first bus showed no message, so both belong to the missing file.
    ASSERT_EQ(machine.messages.shown.size(), 2u);
    EXPECT_EQ(machine.messages.shown[0].text, "invalid hInst");
}

// An interrupted copy of the library (as the README has users make) is refused
// by a check of the file, before the dynamic loader maps pages the file does not have.
TEST(CardBusLibraryTest, ATruncatedLibraryIsRefusedInsteadOfCrashingTheLoader) {
    // The built library is read into memory once. The cut copies and the complete one are written
    // from this string.
    const std::string whole = ReadFileText(BuiltSimBusLibrary());
    // Where the last segment that the loader maps ends: a copy cut anywhere before that
    // point cannot be loaded (one cut after it loads, as sections are not mapped).
    ElfW(Ehdr) eh;
    ASSERT_GT(whole.size(), sizeof eh);
    // The headers are copied out with memcpy because the bytes of a string need not be aligned for
    // the ELF structures.
    std::memcpy(&eh, whole.data(), sizeof eh);
    size_t end = 0;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph;
        std::memcpy(&ph, whole.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        // The size in the file counts here, not the size in memory, which may be larger for
        // zero-filled data that the file does not hold. The maximum is taken so that the result
        // does not depend on the order of the segments.
        if (ph.p_type == PT_LOAD) end = std::max<size_t>(end, ph.p_offset + ph.p_filesz);
    }
    // With more than 8192 bytes, end / 4 is above 2048. The sizes below then stay distinct and
    // rising, and each copy gets its own file name.
    ASSERT_GT(end, 8192u);
    TempDir dir;
    // The cuts go from an empty file, through 64 bytes, which is a 64-bit ELF header with nothing
    // after it, up to one byte short of the last mapped segment.
    for (size_t size :
         {size_t{0}, size_t{3}, size_t{64}, size_t{1000}, end / 4, end / 2, end - 1}) {
        const std::string path = dir.file("libnvgpio-" + std::to_string(size) + ".so");
        WriteFileText(path, whole.substr(0, size));
        // In a child process, so that a crash of the loader fails this test and no other.
        EXPECT_EXIT(
            {
                DlLibraryLoader dl;
                std::_Exit(dl.LoadLibrary(path) == nullptr ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << size << " of " << whole.size() << " bytes";
    }
    // The whole file still loads.
    DlLibraryLoader dl;
    const std::string path = dir.file("libnvgpio.so");
    WriteFileText(path, whole);
    // Shows that the refusals above come from the cut and not from the folder or from the copying.
    // This load runs in the test's own process, as it is expected to succeed.
    void* library = dl.LoadLibrary(path);
    EXPECT_NE(library, nullptr);
    dl.FreeLibrary(library);
}

}  // namespace
}  // namespace kestrone::test
