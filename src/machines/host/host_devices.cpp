/*
 * Lists PCI functions through libpci, which is bound at run time. ScanPci copies what it needs
 * into plain records, then one caller turns them into PciFunctionInfo for searching and the other
 * into hardware-ID lists, entering display controllers in the registry store on the way. libpci
 * reports fatal errors through a callback that must not return, so a scan arms a thread-local jump
 * buffer first and disarms it before leaving. A result of nullopt means the scan could not be
 * made, while an empty list means it found nothing.
 */
#include "host/host_devices.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <pci/pci.h>
}

#include "common/dl_library_loader.h"
#include "common/host_files.h"
#include "config/registry_key.h"

namespace kestrone {

// libpci, bound at the first scan: the simulated machine never scans.
struct HostDeviceList::Pci {
    // decltype takes each signature from pci.h without evaluating the name, so these pointers need
    // no link-time reference to libpci.
    decltype(&pci_alloc) alloc = nullptr;
    decltype(&pci_init) init = nullptr;
    decltype(&pci_scan_bus) scan_bus = nullptr;
    decltype(&pci_fill_info) fill_info = nullptr;
    decltype(&pci_read_byte) read_byte = nullptr;
    decltype(&pci_read_word) read_word = nullptr;
    decltype(&pci_lookup_name) lookup_name = nullptr;
    decltype(&pci_cleanup) cleanup = nullptr;
    decltype(&pci_set_param) set_param = nullptr;
    OptionalLibrary library{"libpci.so.3", "finding the graphics card on the PCI bus"};

    // Binding stops at the first symbol that fails and leaves the later pointers null, so the
    // table may be called through only after this returns true.
    bool Load() {
        OptionalLibrary& l = library;
        return l.Bind(alloc, "pci_alloc") && l.Bind(init, "pci_init") &&
               l.Bind(scan_bus, "pci_scan_bus") && l.Bind(fill_info, "pci_fill_info") &&
               l.Bind(read_byte, "pci_read_byte") && l.Bind(read_word, "pci_read_word") &&
               l.Bind(lookup_name, "pci_lookup_name") && l.Bind(cleanup, "pci_cleanup") &&
               l.Bind(set_param, "pci_set_param");
    }
};

namespace {

// A dump of every function of a large server with its configuration space is some hundred
// kilobytes.
constexpr int64_t kMaxPciDumpBytes = 16 << 20;

// libpci ends the process on a fatal error unless its handler does not return.
thread_local std::jmp_buf* t_pciFailure = nullptr;

// With a scan running on this thread, control goes back to its setjmp in ScanPci. Without one
// there is nowhere to return to, so the message is printed and the process aborts.
__attribute__((noreturn)) void PciError(char* format, ...) {
    if (t_pciFailure) std::longjmp(*t_pciFailure, 1);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::abort();
}
void PciQuiet(char*, ...) {}

// Output longer than 255 characters is cut by vsnprintf; the IDs and addresses built with it are
// far shorter.
std::string Format(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// Plain data only: a fatal libpci error jumps out of the scan, past any destructor.
struct PciFunction {
    unsigned domain, bus, dev, func;
    unsigned vendor, device, subVendor, subDevice, revision, classCode;
    char name[256];
    char vendorName[256];
};

// Scans the bus, or the dump file when one is given; false when libpci cannot be used.
bool ScanPci(const HostDeviceList::Pci& pci, std::vector<PciFunction>* out,
             const char* dumpFile = nullptr) {
    pci_access* pacc = pci.alloc();
    if (!pacc) return false;
    // The handlers go in before pci_init, which fills those left null with its own; its default
    // error handler exits the process.
    pacc->error = PciError;
    pacc->warning = PciQuiet;
    pacc->debug = PciQuiet;
    if (dumpFile) {
        // The access method must be chosen before pci_init, which otherwise probes for one that
        // works on this system.
        pacc->method = PCI_ACCESS_DUMP;
        pci.set_param(pacc, const_cast<char*>("dump.name"), const_cast<char*>(dumpFile));
    }
    std::jmp_buf failure;
    t_pciFailure = &failure;
    // setjmp returns 0 when arming and 1 when PciError jumps back. Records already pushed stay in
    // `out` after a failure, so callers must drop them when this returns false. The buffer lives
    // in this frame, which is why the thread-local pointer is cleared before returning.
    if (setjmp(failure) != 0) {
        t_pciFailure = nullptr;
        return false;  // the access structure is left as it is: libpci may be half-way through
    }
    pci.init(pacc);
    pci.scan_bus(pacc);
    for (pci_dev* d = pacc->devices; d; d = d->next) {
        pci.fill_info(d, PCI_FILL_IDENT | PCI_FILL_CLASS);
        PciFunction f{};
        f.domain = static_cast<unsigned>(d->domain);
        f.bus = d->bus;
        f.dev = d->dev;
        f.func = d->func;
        f.vendor = d->vendor_id;
        f.device = d->device_id;
        // The top bit of the header type only marks a multi-function device: 0x80 masked with 0x7F
        // is 0, a normal header. Bridges have other registers at the subsystem offsets, so their
        // subsystem IDs stay 0.
        const unsigned headerType = pci.read_byte(d, PCI_HEADER_TYPE) & 0x7F;
        if (headerType == PCI_HEADER_TYPE_NORMAL) {
            f.subVendor = pci.read_word(d, PCI_SUBSYSTEM_VENDOR_ID);
            f.subDevice = pci.read_word(d, PCI_SUBSYSTEM_ID);
        }
        f.revision = pci.read_byte(d, PCI_REVISION_ID);
        // Base class, subclass and programming interface are packed into 24 bits: class 0x0300
        // with interface 0x00 gives 0x030000.
        f.classCode =
            (static_cast<unsigned>(d->device_class) << 8) | pci.read_byte(d, PCI_CLASS_PROG);
        if (!pci.lookup_name(pacc, f.name, sizeof f.name, PCI_LOOKUP_DEVICE, f.vendor, f.device))
            f.name[0] = 0;
        if (!pci.lookup_name(pacc, f.vendorName, sizeof f.vendorName, PCI_LOOKUP_VENDOR, f.vendor))
            f.vendorName[0] = 0;
        out->push_back(f);
    }
    // The jump buffer stays armed through the cleanup, since libpci may still report an error
    // there.
    pci.cleanup(pacc);
    t_pciFailure = nullptr;
    return true;
}

}  // namespace

HostDeviceList::HostDeviceList(IRegistryStore* store, Report report, std::string pciDump)
    : store_(store), report_(std::move(report)), pciDump_(std::move(pciDump)) {}

HostDeviceList::~HostDeviceList() = default;

// The list runs from the most specific ID to the class-based ones, and PresentDevices relies on
// the full ID being first. The subsystem device comes before its vendor: subDevice 0xABCD with
// subVendor 0x1234 gives SUBSYS_ABCD1234. Class 0x030000 ends the list as CC_030000 and then
// CC_0300.
std::vector<std::string> PciHardwareIds(unsigned vendor, unsigned device, unsigned subVendor,
                                        unsigned subDevice, unsigned revision, unsigned classCode) {
    const std::string base = Format("PCI\\VEN_%04X&DEV_%04X", vendor, device);
    const std::string subsys = Format("&SUBSYS_%04X%04X", subDevice, subVendor);
    const std::string rev = Format("&REV_%02X", revision);
    return {base + subsys + rev,
            base + subsys,
            base + rev,
            base,
            base + Format("&CC_%06X", classCode),
            base + Format("&CC_%04X", classCode >> 8)};
}

std::optional<std::vector<PciFunctionInfo>> ScanPciFunctions(const std::string& dumpFile) {
    // One binding of libpci for the process, made at the first call.
    static HostDeviceList::Pci pci;
    // The outcome is static too, so a failed load is remembered and later calls return nullopt
    // without trying again.
    static const bool loaded = pci.Load();
    if (!loaded) return std::nullopt;
    // libpci reads a dump with stdio as it comes: only a plain file of a dump's size is given.
    const int64_t dumpSize = dumpFile.empty() ? 0 : PlainFiles().PlainFileSize(dumpFile);
    // An empty name counts as size 0 and passes, which leads to the real bus. A dump of exactly
    // 16777216 bytes is still accepted. A refusal is only announced when the path exists.
    if (dumpSize < 0 || dumpSize > kMaxPciDumpBytes) {
        if (PlainFiles().Exists(dumpFile))
            SayFileRefused(dumpFile, dumpSize < 0 ? "is not a plain file (a pipe or a device)"
                                                  : "is larger than a PCI dump");
        return std::nullopt;
    }
    std::vector<PciFunction> functions;
    if (!ScanPci(pci, &functions, dumpFile.empty() ? nullptr : dumpFile.c_str()))
        return std::nullopt;
    std::vector<PciFunctionInfo> out;
    for (const PciFunction& f : functions) {
        PciFunctionInfo i;
        i.address = Format("%04x:%02x:%02x.%x", f.domain, f.bus, f.dev, f.func);
        i.vendor = f.vendor;
        i.device = f.device;
        i.subVendor = f.subVendor;
        i.subDevice = f.subDevice;
        i.classCode = f.classCode;
        i.name = f.name;
        out.push_back(std::move(i));
    }
    return out;
}

// The top byte of the class code is the base class, so 0x030000 and 0x030200 both count as display
// (0x03). With several matching cards the first in scan order is returned.
std::optional<PciFunctionInfo> FindMakersCard(const std::vector<PciFunctionInfo>& functions,
                                              unsigned makerId) {
    for (const PciFunctionInfo& f : functions)
        if (f.vendor == 0x10DE && (f.classCode >> 16) == 0x03 && f.subVendor == makerId) return f;
    return std::nullopt;
}

std::optional<std::vector<PresentDevice>> HostDeviceList::PresentDevices() {
    if (!pci_) {
        pci_ = std::make_unique<Pci>();
        // Load is tried only when `pci_` is first made, so a missing library is reported once per
        // object.
        if (!pci_->Load() && report_) report_(pci_->library.Missing());
    }
    if (!pci_->library.Open()) return std::nullopt;
    std::vector<PciFunction> functions;
    if (!ScanPci(*pci_, &functions, pciDump_.empty() ? nullptr : pciDump_.c_str()))
        return std::nullopt;
    std::vector<PresentDevice> devices;
    for (const PciFunction& f : functions) {
        PresentDevice d;
        d.hardwareIds =
            PciHardwareIds(f.vendor, f.device, f.subVendor, f.subDevice, f.revision, f.classCode);
        if ((f.classCode >> 16) == 0x03 && store_) {
            // The bus address forms the last key part, for example 0000_01_00_0, so two identical
            // cards get separate entries.
            const std::string key = "System\\CurrentControlSet\\Enum\\" + d.hardwareIds[0] + "\\" +
                                    Format("%04x_%02x_%02x_%x", f.domain, f.bus, f.dev, f.func);
            CRegistryKey reg(store_);
            reg.SetRoot(HKEY_LOCAL_MACHINE);
            // An existing key is left alone, so repeated scans do not overwrite its values.
            if (!reg.KeyExists(key)) {
                reg.WriteString(key, "Class", std::string("Display"));
                reg.WriteString(key, "ClassGUID",
                                std::string("{4D36E968-E325-11CE-BFC1-08002BE10318}"));
                reg.WriteString(key, "DeviceDesc", f.name);
                reg.WriteString(key, "Mfg", f.vendorName);
            }
        }
        devices.push_back(std::move(d));
    }
    return devices;
}

}  // namespace kestrone
