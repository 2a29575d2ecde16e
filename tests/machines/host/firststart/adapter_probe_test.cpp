// The adapter of the card's monitor bus, found by asking the card's own adapters for the chip,
// and remembered for the next start; why none was found when none answers.
#include "host/adapter_probe.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/store/sqlite_store.h"
#include "host/nvgpio/bus_config.h"
#include "stand_ins.h"

namespace kestrone::test {
namespace {

using Adapter = FakeAdapters::Adapter;
using nvgpio_host::AdapterProbe;

// The tests pass a path in a fresh temporary folder, so the store starts empty and PrepareHostCard
// has to manage without any settings in it.
std::unique_ptr<SqliteStore> NewStore(const std::string& file) {
    std::string error;
    return SqliteStore::Open(file, SqliteStore::Mode::CreateIfMissing, &error);
}

// Ends each line with a newline, so a search can also check that a line stops where it should.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// The transactions of one identification at the 7-bit `address` of `device`, up to the
// `reads`-th register: each a pointer written and one byte read back.
std::vector<std::string> Identification(const std::string& device, int reads,
                                        const char* address = "2E") {
    // The identification registers in the order they are asked. `reads` must not exceed these six,
    // as the loop does not check it.
    static const char* const kRegisters[] = {"40", "48", "49", "4E", "4F", "58"};
    std::vector<std::string> asked;
    // Identification("/dev/i2c-1", 1) gives the single entry "/dev/i2c-1 W2E:40/1 R2E:1". The
    // address is hex text because it is pasted into the record as it stands.
    for (int i = 0; i < reads; ++i)
        asked.push_back(device + " W" + address + ":" + kRegisters[i] + "/1 R" + address + ":1");
    return asked;
}

// Joins the lists in the order given, so the expected record also fixes which adapter is asked
// first.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The adapters are added out of order, so the choice shows that the search goes by number: 1 and 2
// are asked and rejected, 4 answers, and 7 is never asked although it would answer too.
TEST(AdapterProbe, TheAdapterThatAnswersIsChosenAndRemembered) {
    StandInComputer computer;
    // The adapter's values are, in order, the error on opening, the error on a transfer, the chip
    // and its address; 0 means no error, and those left out keep their defaults.
    computer.AddAdapter(1, {0, ENXIO});                  // nothing at the chip's address
    computer.AddAdapter(2, {0, 0, "EEPROM"});            // another chip there
    computer.AddAdapter(7, {}, "drm/card0/card0-DP-1");  // a later adapter, in a subfolder
    computer.AddAdapter(4, {});                          // the monitor chip
    auto store = NewStore(computer.dir.file("registry.db"));
    HostCardState state;
    std::string error;
    ASSERT_TRUE(PrepareHostCard(*store, "the store", computer.Places(), &state, &error)) << error;

    EXPECT_EQ(state.busDevice, computer.Device(4));
    EXPECT_TRUE(state.busFound);
    EXPECT_FALSE(state.busMissing);
    EXPECT_NE(Joined(state.said)
                  .find(computer.Device(4) +
                        " (NVIDIA i2c adapter 4), a Winbond W83782D at address 0x2E, "
                        "remembered in " +
                        computer.userConfig),
              std::string::npos)
        << Joined(state.said);
    // In number order, up to the one that answered; each asked for its identification
    // registers at the chip's address (the silent one no further than the first), and nothing
    // written to any chip.
    EXPECT_EQ(computer.io.transactions,
              Concat({Identification(computer.Device(1), 1), Identification(computer.Device(2), 6),
                      Identification(computer.Device(4), 6)}));
    EXPECT_EQ(computer.io.ChipWrites(), 0);
    // The adapters that were rejected must be closed again as well as the chosen one.
    EXPECT_EQ(computer.io.openFiles, 0);
    for (const std::string& file : computer.io.opened)
        EXPECT_NE(file, computer.Device(9)) << "asked the other card's adapter";

    // The bus library reads it from the user's file, past the example beside it.
    const nvgpio_host::BridgeConfig config =
        nvgpio_host::ReadBridgeConfig(computer.Places().busConfigFiles);
    // Remembered by the card's PCI address and the adapter's name, not as /dev/i2c-4, because the
    // kernel may number the adapters differently at the next start.
    EXPECT_EQ(config.DeviceFor(0x40), "0000:01:00.0/NVIDIA i2c adapter 4") << "by name";
    EXPECT_EQ(config.DeviceFor(0x80), "");
    // `busDevice` holds the device file for this run, `monitorAdapter` the lasting name from the
    // file.
    EXPECT_EQ(state.monitorAdapter, config.DeviceFor(0x40));
}

// Adapter 5 sits directly in the card's folder and 3 three folders below it; both are found.
// Adapter 6 lies four folders down and is left out.
TEST(AdapterProbe, AdaptersAreTheCardsOwnOnly) {
    StandInComputer computer;
    computer.AddAdapter(5, {});
    computer.AddAdapter(3, {}, "drm/card0/card0-DP-1");
    computer.AddAdapter(6, {}, "a/b/c/d");  // deeper than any driver puts one
    const AdapterProbe probe(computer.dir.path() + "/sys", computer.dir.path() + "/dev",
                             &computer.io);
    std::vector<int> numbers;
    for (const auto& a : probe.AdaptersOf("0000:01:00.0")) numbers.push_back(a.number);
    // Sorted by number, although 5 was added first.
    EXPECT_EQ(numbers, (std::vector<int>{3, 5}));
    // A card address without adapters gives an empty list, not a failure.
    EXPECT_TRUE(probe.AdaptersOf("0000:03:00.0").empty());
}

// The group a device file belongs to, by name; not root's, which no user joins.
std::string GroupOfFile(const std::string& path) {
    // Files made by root normally belong to root's group, so the device file is given another one.
    // The owner of -1 leaves the user as it is.
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), 65534), 0);
    }
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // A group id without an entry in the group database gives null; the number then stands in for
    // the name.
    const group* g = ::getgrgid(st.st_gid);
    return g ? g->gr_name : std::to_string(st.st_gid);
}

// Each case has a single adapter that fails in one way, so the one reason listed must be its own.
// Several errors may share a text: ENXIO, EREMOTEIO and EIO on a transfer all read as nothing
// having answered.
TEST(AdapterProbe, EachFailureNamesItsCause) {
    const struct {
        const char* name;
        Adapter adapter;
        const char* says;  // after "<device> (NVIDIA i2c adapter 4): "
    } cases[] = {
        {"no i2c-dev module", {ENOENT}, "no device file: the i2c-dev module is not loaded"},
        {"no permission", {EACCES}, "no permission to open it: join the group \"@GROUP@\""},
        {"no acknowledge", {0, ENXIO}, "nothing answered at address 0x2E"},
        {"no acknowledge, as some adapters say it",
         {0, EREMOTEIO},
         "nothing answered at address 0x2E"},
        {"a bus error", {0, EIO}, "nothing answered at address 0x2E"},
        {"another chip",
         {0, 0, "LM90"},
         "a chip at address 0x2E that is not a monitor chip Kestrone knows"},
        {"an adapter without combined transfers", {0, EOPNOTSUPP}, nullptr},
    };
    for (const auto& c : cases) {
        StandInComputer computer;
        computer.AddAdapter(4, c.adapter);
        // A null `says` means that the system's own error text is expected, fetched here because
        // its wording belongs to the C library.
        std::string says = c.says ? c.says : std::strerror(EOPNOTSUPP);
        // The group is known only once the device file exists, so the placeholder of 7 characters
        // is filled in after AddAdapter.
        if (const size_t at = says.find("@GROUP@"); at != std::string::npos)
            says.replace(at, 7, GroupOfFile(computer.Device(4)));
        auto store = NewStore(computer.dir.file("registry.db"));
        HostCardState state;
        std::string error;
        // Finding no adapter is not an error of the preparation: it succeeds, sets `busMissing`
        // and explains itself in `said`.
        ASSERT_TRUE(PrepareHostCard(*store, "the store", computer.Places(), &state, &error))
            << c.name << ": " << error;
        EXPECT_TRUE(state.busMissing) << c.name;
        EXPECT_TRUE(state.busDevice.empty()) << c.name;
        const std::string text = Joined(state.said);
        EXPECT_NE(text.find("no I2C adapter of the card 0000:01:00.0 answered as a monitor chip "
                            "Kestrone knows (address 0x2E):\n"),
                  std::string::npos)
            << c.name << ":\n"
            << text;
        EXPECT_NE(text.find("  " + computer.Device(4) + " (NVIDIA i2c adapter 4): " + says),
                  std::string::npos)
            << c.name << ":\n"
            << text;
        // Nothing is remembered after a failed search, so the next start is free to search again.
        EXPECT_FALSE(std::filesystem::exists(computer.userConfig)) << c.name;
    }
}

// With no adapter to ask there are no reasons to list, so the card gets a sentence of its own.
TEST(AdapterProbe, ACardWithoutAdaptersIsSaid) {
    StandInComputer computer;
    auto store = NewStore(computer.dir.file("registry.db"));
    HostCardState state;
    std::string error;
    ASSERT_TRUE(PrepareHostCard(*store, "the store", computer.Places(), &state, &error));
    EXPECT_TRUE(state.busMissing);
    EXPECT_NE(Joined(state.said).find("the card 0000:01:00.0 has no I2C adapters"),
              std::string::npos)
        << Joined(state.said);
}

// The setting holds the address in its 8-bit form, one bit to the left of the 7-bit address on the
// bus: 0x5A shifted right by one is 0x2D. The chip stands at 0x2D, so a search at the usual 0x2E
// would not find it.
TEST(AdapterProbe, TheChipIdComesFromTheSettings) {
    StandInComputer computer;
    computer.AddAdapter(2, {0, 0, "LM79", 0x2D});
    auto store = NewStore(computer.dir.file("registry.db"));
    const std::string tree = std::string("Software\\Dravo\\Ostrevan\\") + KESTRONE_SUBSYSTEM_ID;
    const uint32_t chip = 0x5A;
    // The value is handed over as its four raw bytes, the size of a REG_DWORD.
    ASSERT_TRUE(store->SetValue(HKEY_LOCAL_MACHINE, tree + "\\save", "ChipID", REG_DWORD,
                                reinterpret_cast<const uint8_t*>(&chip), 4));
    HostCardState state;
    std::string error;
    ASSERT_TRUE(PrepareHostCard(*store, "the store", computer.Places(), &state, &error));
    EXPECT_EQ(state.busDevice, computer.Device(2));
    // All six registers are asked at 2D and nothing at 2E, so the setting replaces the usual
    // address and does not add to it.
    EXPECT_EQ(computer.io.transactions, Identification(computer.Device(2), 6, "2D"));
    EXPECT_EQ(state.chip, "a National Semiconductor LM79 at address 0x2D");
}

// The new line goes to the end of [Ports], ahead of the blank line before the next section. An old
// line for the port is replaced where it stands, without the note, and the section is recognised
// in lower case too. A commented line does not count as a setting. Without the section, one is
// added after a blank line.
TEST(BusConfig, RememberingAnAdapterKeepsTheRestOfTheFile) {
    const struct {
        const char* name;
        const char* before;  // nullptr: no file yet
        const char* after;
    } cases[] = {
        {"no file", nullptr, "[Ports]\n; found\n0x40=/dev/i2c-4\n"},
        {"the example", "; how to\n[Ports]\n;0x40=/dev/i2c-3\n",
         "; how to\n[Ports]\n;0x40=/dev/i2c-3\n; found\n0x40=/dev/i2c-4\n"},
        {"another port and a section after", "[Ports]\n0x80=/dev/i2c-2\n\n[Other]\nx=1\n",
         "[Ports]\n0x80=/dev/i2c-2\n; found\n0x40=/dev/i2c-4\n\n[Other]\nx=1\n"},
        {"an old line for the port", "[ports]\n 0x40 = /dev/i2c-9\nDefault=/dev/i2c-1\n",
         "[ports]\n0x40=/dev/i2c-4\nDefault=/dev/i2c-1\n"},
        {"no [Ports] yet", "; mine\n", "; mine\n\n[Ports]\n; found\n0x40=/dev/i2c-4\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.path() + "/kestrone/nvgpio.ini";
        // With no file to begin with, the folder is missing too, so RememberAdapter has to create
        // both.
        if (c.before) {
            std::filesystem::create_directories(dir.path() + "/kestrone");
            WriteFileText(path, c.before);
        }
        std::string error;
        ASSERT_TRUE(nvgpio_host::RememberAdapter(path, 0x40, "/dev/i2c-4", "found", &error))
            << c.name << ": " << error;
        EXPECT_EQ(ReadFileText(path), c.after) << c.name;
        // Reads the result back with the reader the program uses, so writer and reader have to
        // agree on the format.
        EXPECT_EQ(nvgpio_host::ReadBridgeConfig({path}).DeviceFor(0x40), "/dev/i2c-4") << c.name;
    }
}

TEST(BusConfig, AFileThatIsNoPlainFileIsPassedOver) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.ini"), zero = dir.file("zero.ini"),
                      good = dir.file("good.ini");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
    // does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link leads to a device without an end, so what counts is the kind of the target, not of
    // the link.
    std::filesystem::create_symlink("/dev/zero", zero);
    WriteFileText(good, "[Ports]\n0x40=/dev/i2c-4\n");
    // Neither waits for a writer nor reads without end; the plain file still counts.
    EXPECT_EQ(nvgpio_host::ReadBridgeConfig({fifo, zero, good}).DeviceFor(0x40), "/dev/i2c-4");
}

TEST(BusConfig, EachPortComesFromTheFirstFileThatNamesIt) {
    TempDir dir;
    WriteFileText(dir.file("a.ini"), "[Ports]\n0x80=/dev/i2c-1\n");
    WriteFileText(dir.file("b.ini"), "[Ports]\n0x80=/dev/i2c-5\n0x40=/dev/i2c-6\n");
    const auto config = nvgpio_host::ReadBridgeConfig(
        {dir.file("missing.ini"), dir.file("a.ini"), dir.file("b.ini")});
    EXPECT_EQ(config.DeviceFor(0x80), "/dev/i2c-1");
    EXPECT_EQ(config.DeviceFor(0x40), "/dev/i2c-6");
    EXPECT_EQ(config.DeviceFor(0x00), "");

    // Stands in for the process environment, so the result does not depend on the variables of the
    // test run. Any other name counts as not set.
    const auto env = [](const char* name) -> std::string {
        const std::string n = name;
        if (n == "CONFIGURATION_DIRECTORY") return "/etc/kestrone:/etc/other";
        if (n == "HOME") return "/home/u";
        return {};
    };
    // The order matters because the first file to name a port wins: the program's own folder, then
    // the administrator's, then the user's. Of the colon-separated configuration folders only the
    // first is used, so /etc/other does not appear.
    EXPECT_EQ(
        nvgpio_host::BridgeConfigFiles("/usr/lib/kestrone/host", env),
        (std::vector<std::string>{"/usr/lib/kestrone/host/nvgpio.ini", "/etc/kestrone/nvgpio.ini",
                                  "/home/u/.config/kestrone/nvgpio.ini"}));
}

}  // namespace
}  // namespace kestrone::test
