/*
 * Builds a computer in a temporary folder for tests: a sysfs and /dev tree with two NVIDIA cards,
 * a text PCI dump, and I2C adapters that exist only in memory. The path of a device file ties the
 * two halves together, since the calls that add or move an adapter change the folder tree and the
 * `io.adapters` map under the same path. Places() hands the tree and the fake I/O to the code
 * under test. A chip comes into being at the first transfer that reaches its address, then stays
 * in the map with its registers.
 */
#include "stand_ins.h"

#include <cerrno>
#include <filesystem>

namespace kestrone::test {

namespace fs = std::filesystem;

namespace {

// libpci's dump format ("lspci -x"): a host bridge, the maker's card (NVIDIA 0322, subsystem
// C0DE of maker D7A0) and an NVIDIA card of another maker (subsystem 8383 of 1043).
std::string PciDump() {
    // Four hex digits, stored low byte first as PCI configuration space has them: C0DE becomes "DE
    // C0", after the maker's "a0 d7" at offset 2C.
    const std::string id = KESTRONE_SUBSYSTEM_ID;
    const std::string lo = id.substr(2, 2), hi = id.substr(0, 2);
    return "00:00.0 Host bridge: Intel Corporation 82875P Memory Controller Hub (rev 02)\n"
           "00: 86 80 70 25 06 01 90 20 02 00 00 06 00 00 00 00\n"
           "10: 08 00 00 e0 00 00 00 00 00 00 00 00 00 00 00 00\n"
           "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
           "30: 00 00 00 00 e4 00 00 00 00 00 00 00 00 00 00 00\n"
           "\n"
           "01:00.0 VGA compatible controller: NVIDIA Corporation NV34 (rev a1)\n"
           "00: de 10 22 03 07 00 b0 02 a1 00 00 03 00 40 00 00\n"
           "10: 00 00 00 fd 08 00 00 d0 00 00 00 00 00 00 00 00\n"
           "20: 00 00 00 00 00 00 00 00 00 00 00 00 a0 d7 " +
           lo + " " + hi +
           "\n"
           "30: 00 00 00 00 60 00 00 00 00 00 00 00 0b 01 05 01\n"
           "\n"
           "02:00.0 VGA compatible controller: NVIDIA Corporation NV34 (rev a1)\n"
           "00: de 10 22 03 07 00 b0 02 a1 00 00 03 00 40 00 00\n"
           "10: 00 00 00 fb 08 00 00 c0 00 00 00 00 00 00 00 00\n"
           "20: 00 00 00 00 00 00 00 00 00 00 00 00 43 10 83 83\n"
           "30: 00 00 00 00 60 00 00 00 00 00 00 00 0b 01 05 01\n";
}

}  // namespace

int FakeAdapters::Open(const std::string& path) {
    // Recorded before the outcome is known, so failed opens are listed too.
    opened.push_back(path);
    auto it = adapters.find(path);
    if (it == adapters.end()) return errno = ENOENT, -1;
    if (it->second.openError) return errno = it->second.openError, -1;
    ++openFiles;
    // Numbers only count up, so a closed descriptor is not handed out again and a late Transfer on
    // it gets EBADF.
    files_[next_] = path;
    return next_++;
}

int FakeAdapters::Transfer(int fd, i2c_msg* messages, uint32_t count) {
    auto file = files_.find(fd);
    if (file == files_.end()) return errno = EBADF, -1;
    // The whole transaction is recorded before any adapter error is applied. A write shows its
    // first byte and its total length: register 0x58 alone is "W2E:58/1", with one data byte
    // "W2E:58/2".
    std::string text = file->second;
    for (uint32_t i = 0; i < count; ++i) {
        char word[32];
        if (messages[i].flags & I2C_M_RD)
            std::snprintf(word, sizeof word, " R%02X:%u", messages[i].addr, messages[i].len);
        else
            std::snprintf(word, sizeof word, " W%02X:%02X/%u", messages[i].addr,
                          messages[i].len ? messages[i].buf[0] : 0, messages[i].len);
        text += word;
    }
    transactions.push_back(text);
    Adapter& a = adapters[file->second];
    if (a.transferError) return errno = a.transferError, -1;
    // Every address is checked before a byte moves, so a transaction that fails here leaves the
    // chip untouched.
    for (uint32_t i = 0; i < count; ++i)
        if (messages[i].addr != a.address) return errno = ENXIO, -1;
    // Made once and kept in the map entry, so register contents last from one transaction to the
    // next and across close and reopen.
    if (!a.device) a.device = MakeBusDevice(a.chip, a.address);
    if (!a.device) return errno = ENXIO, -1;
    // A write's first byte sets the pointer; the bytes after it and the reads step it.
    uint8_t pointer = 0;
    // Messages share the pointer in order: a write of 58 followed by a one-byte read returns
    // register 0x58. It starts at 0 for each transaction and wraps from 0xFF to 0.
    for (uint32_t i = 0; i < count; ++i) {
        const i2c_msg& m = messages[i];
        if (m.flags & I2C_M_RD) {
            for (uint16_t b = 0; b < m.len; ++b) a.device->Read(pointer++, &m.buf[b]);
        } else if (m.len > 0) {
            pointer = m.buf[0];
            for (uint16_t b = 1; b < m.len; ++b) a.device->Write(pointer++, m.buf[b]);
        }
    }
    return static_cast<int>(count);
}

// An adapter whose chip was never reached has no device yet and adds nothing.
int FakeAdapters::ChipWrites() const {
    int n = 0;
    for (const auto& [path, a] : adapters)
        if (a.device) n += a.device->writes;
    return n;
}

void FakeAdapters::Close(int fd) {
    files_.erase(fd);
    // Counts down whatever the descriptor, so a surplus close shows as a count that is too low.
    --openFiles;
}

StandInComputer::StandInComputer() {
    const std::string bridge = dir.path() + "/sys/devices/pci0000:00/0000:00:01.0";
    cardFolder = bridge + "/0000:01:00.0";
    otherCardFolder = bridge + "/0000:02:00.0";
    fs::create_directories(cardFolder + "/power");
    fs::create_directories(otherCardFolder + "/i2c-9");
    fs::create_directories(dir.path() + "/sys/bus/pci/devices");
    fs::create_directories(dir.path() + "/sys/module/i2c_dev");  // i2c-dev is loaded
    fs::create_directories(dir.path() + "/dev");
    // As sysfs has them: the bus's list links to the devices; a device links elsewhere too,
    // and no link may lead the search off the card.
    fs::create_directory_symlink(cardFolder, dir.path() + "/sys/bus/pci/devices/0000:01:00.0");
    fs::create_directory_symlink(otherCardFolder, dir.path() + "/sys/bus/pci/devices/0000:02:00.0");
    fs::create_directory_symlink(otherCardFolder, cardFolder + "/peer");
    WriteFileText(otherCardFolder + "/i2c-9/name", "the other card's bus\n");
    // Adapter 9 can be reached from the first card's folder through "peer". A search that follows
    // the link would find a device file that opens, and its path would show up in `io.opened`.
    WriteFileText(Device(9), "");
    io.adapters[Device(9)] = {};  // it would answer: it must never be asked
    WriteFileText(dir.file("pci.dump"), PciDump());
    // Only the path is set; neither the file nor its folder is created here.
    userConfig = dir.path() + "/config/kestrone/nvgpio.ini";
}

// Number 3 without a subfolder gives "0000:01:00.0/i2c-3/i2c-dev/i2c-3" in sysfs and "dev/i2c-3"
// beside it. Adding a number again replaces its behaviour in the map.
void StandInComputer::AddAdapter(int number, FakeAdapters::Adapter adapter,
                                 const std::string& subfolder, const std::string& name) {
    const std::string folder =
        cardFolder + (subfolder.empty() ? "" : "/" + subfolder) + "/i2c-" + std::to_string(number);
    fs::create_directories(folder + "/i2c-dev/i2c-" + std::to_string(number));
    WriteFileText(folder + "/name",
                  (name.empty() ? "NVIDIA i2c adapter " + std::to_string(number) : name) + "\n");
    WriteFileText(Device(number), "");
    io.adapters[Device(number)] = adapter;
}

void StandInComputer::AddNouveauAdapters(int first, FakeAdapters::Adapter monitorBus) {
    // nvkm_i2c_bus_ctor: "nvkm-<device>-bus-<id>"; the monitor chip sits on the third.
    for (int id = 0; id < 3; ++id) {
        char name[48];
        std::snprintf(name, sizeof name, "nvkm-0000:01:00.0-bus-%04x", id);
        // The first two buses open, but each transfer on them fails with ENXIO. With `first` 3,
        // the chip is on i2c-5.
        AddAdapter(first + id, id == 2 ? monitorBus : FakeAdapters::Adapter{0, ENXIO}, {}, name);
    }
}

void StandInComputer::AddMotherboardSmbus(int number, FakeAdapters::Adapter adapter) {
    const std::string folder =
        dir.path() + "/sys/devices/pci0000:00/0000:00:1f.3/i2c-" + std::to_string(number);
    fs::create_directories(folder);
    WriteFileText(folder + "/name", "SMBus I801 adapter at 0400\n");
    WriteFileText(Device(number), "");
    io.adapters[Device(number)] = adapter;
}

// Adapter 3 and address 0x2E give the device folder "3-002e".
void StandInComputer::BindDriver(int number, uint8_t address, const std::string& driver) {
    char name[24];
    std::snprintf(name, sizeof name, "%d-%04x", number, address);
    const std::string device = dir.path() + "/sys/bus/i2c/devices/" + name;
    fs::create_directories(device);
    fs::create_directories(dir.path() + "/sys/bus/i2c/drivers/" + driver);
    // The target is relative to the device's folder: two steps up from "devices/3-002e" is
    // "bus/i2c". A second driver for the same device throws, because the link is already there.
    fs::create_directory_symlink("../../drivers/" + driver, device + "/driver");
}

// `from` and `to` must differ, or the erase at the end would drop the adapter itself.
void StandInComputer::Renumber(int from, int to) {
    // The iterator does not follow links, so "peer" does not lead it into the other card. It meets
    // the adapter's folder before the folder of the same name inside "i2c-dev".
    for (const auto& entry : fs::recursive_directory_iterator(cardFolder)) {
        if (entry.path().filename() != "i2c-" + std::to_string(from)) continue;
        const fs::path parent = entry.path().parent_path();
        fs::rename(entry.path(), parent / ("i2c-" + std::to_string(to)));
        // The outer folder already has its new name, so the inner one is looked up below that.
        fs::rename(
            parent / ("i2c-" + std::to_string(to)) / "i2c-dev" / ("i2c-" + std::to_string(from)),
            parent / ("i2c-" + std::to_string(to)) / "i2c-dev" / ("i2c-" + std::to_string(to)));
        // The walk must end here, as the tree under the iterator has just been renamed.
        break;
    }
    fs::rename(Device(from), Device(to));
    // The copy shares the chip's device, so its registers survive the move.
    io.adapters[Device(to)] = io.adapters[Device(from)];
    io.adapters.erase(Device(from));
}

HostCardPlaces StandInComputer::Places() {
    HostCardPlaces places;
    places.sysfsRoot = dir.path() + "/sys";
    places.devFolder = dir.path() + "/dev";
    places.pciDump = dir.file("pci.dump");
    // Points into this object, which must outlive whatever uses the places.
    places.io = &io;
    // An example beside the library that names nothing, then the user's.
    WriteFileText(dir.file("nvgpio.ini"), "[Ports]\n;0x40=/dev/i2c-3\n");
    places.busConfigFiles = {dir.file("nvgpio.ini"), userConfig};
    places.userBusConfig = userConfig;
    return places;
}

}  // namespace kestrone::test
