/*
 * Loads the card's bus library, resolves its entry points and carries out I2C reads and writes
 * through them. A transfer opens the port, sends or receives byte by byte with start, stop and
 * acknowledge flags, and closes the port again once it was opened, also after a failure. Status 0
 * means success, and the first other status ends the transfer and is returned. The access function
 * pointer is the gate for all of this: while it is null, no transfer reaches the library.
 */
#include "monitor/card_bus.h"

#include "config/system_variables.h"

namespace kestrone {

using namespace nvgpio;

namespace {
// The caption Windows gives a message box that names none.
constexpr const char* kDefaultCaption = "Error";
}  // namespace

std::string ProgramFolderBusLibrary(const Ports& ports) {
    if (!ports.os) return {};
    std::string folder = ProgramFolder(ports.os->GetModuleFileName());
    // Without this check an empty folder would give a path at the root of the file system.
    if (folder.empty()) return {};
    return folder + "/" + kLibraryFile;
}

CCardBus::CCardBus(const Ports& ports, const std::string& libraryPath) : ports_(ports) {
    m_InitArg = 0;
    m_PortMode = 2;
    if (!LoadLibrary(libraryPath)) {
        if (ports_.messages)
            ports_.messages->MessageBox(kDefaultCaption, "Nvidia Device Initial Fail");
        return;
    }
    // The status is not needed here, as WriteBytes and ReadBytes open the port themselves and
    // check the result.
    OpenPort();
}

CCardBus::~CCardBus() {
    // The port stays as the finalisation left it; only the library goes.
    if (m_hLibrary && ports_.libraries) ports_.libraries->FreeLibrary(m_hLibrary);
}

void CCardBus::Debug(const char* text) {
    if (ports_.debug) ports_.debug->OutputDebugString(text);
}

bool CCardBus::LoadLibrary(const std::string& path) {
    void* library = ports_.libraries ? ports_.libraries->LoadLibrary(path) : nullptr;
    if (!library) {
        // Why, for whoever reads the debugger output (a truncated copy, a missing file...).
        if (ports_.libraries) {
            const std::string why = ports_.libraries->LastError();
            if (!why.empty()) Debug((why + "\n").c_str());
        }
        if (ports_.messages) ports_.messages->MessageBox(kDefaultCaption, "invalid hInst");
        return false;
    }
    // Reached only with a library in hand, which implies that the libraries port exists, so it is
    // used without a further check.
    auto resolve = [&](const char* name) {
        return ports_.libraries->GetProcAddress(library, name);
    };
    void* init = resolve(kInitName);
    if (!init) {
        Debug("invalid pNvi2cInit\n");
        ports_.libraries->FreeLibrary(library);
        return false;
    }
    void* access = resolve(kAccessName);
    if (!access) {
        Debug("invalid pNvi2caccess\n");
        ports_.libraries->FreeLibrary(library);
        return false;
    }
    void* gpio = resolve(kGPIOName);
    if (!gpio) {
        Debug("invalid pNvGPIOaccess\n");
        ports_.libraries->FreeLibrary(library);
        return false;
    }
    // The members are set only after all three names were found. The failures above free the
    // library themselves, and the null handle then keeps the destructor from freeing it again.
    m_hLibrary = library;
    m_pI2CInit = reinterpret_cast<I2CInitFn>(init);
    m_pI2CAccess = reinterpret_cast<I2CAccess32Fn>(access);
    m_pGPIOAccess = reinterpret_cast<GPIOAccess32Fn>(gpio);
    // Only the low 16 bits count, so a result of 0x10000 is a failure too. The handle is already
    // kept by then, so IsLoaded() says true even when initialisation fails.
    if ((m_pI2CInit(m_InitArg) & 0xFFFF) == 0) {
        Debug("unable to initialize nvgpio\n");
        // The library stays loaded, but no transfer may use a bus that refused to start.
        m_pI2CAccess = nullptr;
        return false;
    }
    return true;
}

uint32_t CCardBus::PortValue() const {
    switch (m_PortMode) {
        case 0:
            return kPortPrimary;
        case 2:
            return kPortSecondary;
        default:
            return 0;
    }
}

// Passes the address of m_Handle, so a handle the library writes there on opening serves the calls
// that follow. The status is cut to its low 16 bits.
uint16_t CCardBus::Call(uint32_t command, uint32_t* data, uint32_t flags) {
    if (!m_pI2CAccess) return kNotDone;
    return static_cast<uint16_t>(m_pI2CAccess(&m_Handle, command, data, flags) & 0xFFFF);
}

uint16_t CCardBus::OpenPort() {
    uint32_t data = 0;
    return Call(kOpen, &data, PortValue());
}

void CCardBus::ClosePort() {
    if (!m_pI2CAccess) return;
    // The library gets a copy, so whatever it does to the handle on closing does not reach
    // m_Handle. The close status is dropped, which lets callers return the status of the transfer
    // itself.
    uint32_t handle = m_Handle;
    uint32_t data = 0;
    m_pI2CAccess(&handle, kClose, &data, 0);
}

void CCardBus::Close() {
    ClosePort();
}

uint16_t CCardBus::Send(uint8_t byte, uint32_t framing) {
    uint32_t data = byte;
    // The port value and the framing share one flag word: in mode 2 the first byte of a transfer
    // goes out with 0x40 | 5 = 0x45.
    return Call(kSend, &data, PortValue() | framing);
}

uint16_t CCardBus::Receive(uint8_t* byte, uint32_t framing) {
    uint32_t data = 0;
    uint16_t status = Call(kReceive, &data, PortValue() | framing);
    *byte = static_cast<uint8_t>(data);
    return status;
}

// Framing of the bytes, as the library expects it.
static constexpr uint32_t kFirst = kStart | kAck;  // 5
static constexpr uint32_t kFollowing = kAck;       // 4
static constexpr uint32_t kLast = kStop | kAck;    // 6
static constexpr uint32_t kReceiveMore = kAck;     // 4
static constexpr uint32_t kReceiveLast = kStop;    // 2

uint16_t CCardBus::WriteBytes(uint8_t device, uint16_t subAddrLen, const uint8_t* subAddr,
                              uint16_t dataLen, const uint8_t* data) {
    // A device needs at least the register pointer.
    if (!m_pI2CAccess || (dataLen == 0 && subAddrLen == 0)) return kNotDone;
    // A port that did not open is not closed; from here on, each way out calls ClosePort.
    if (uint16_t status = OpenPort(); status != 0) return status;
    uint16_t status = Send(device, kFirst);
    if (status != 0) {
        ClosePort();
        return status;
    }
    // With no data, the register byte is the last one of the transfer and has to carry the stop
    // itself.
    if (dataLen == 0) {
        status = Send(subAddr[0], kLast);
        ClosePort();
        return status;
    }
    for (uint16_t i = 0; i < subAddrLen; ++i) {
        status = Send(subAddr[i], kFollowing);
        if (status != 0) {
            ClosePort();
            return status;
        }
    }
    for (uint16_t i = 0; i < dataLen; ++i) {
        // The stop goes with the final byte only: for two data bytes, i = 0 is sent with 4 and i =
        // 1 with 6.
        status = Send(data[i], i + 1 < dataLen ? kFollowing : kLast);
        if (status != 0) {
            ClosePort();
            return status;
        }
    }
    ClosePort();
    return status;
}

uint16_t CCardBus::ReadBytes(uint8_t device, uint16_t subAddrLen, const uint8_t* subAddr,
                             uint16_t dataLen, uint8_t* dest) {
    if (subAddrLen > 1) {
        Debug("SubAddrLen >1\n");
        return kNotDone;
    }
    if (!m_pI2CAccess || dataLen == 0) return kNotDone;
    if (uint16_t status = OpenPort(); status != 0) return status;
    uint16_t status = 0;
    // Sets the register pointer without a stop, so the start below is a repeated one. With no
    // sub-address the read begins wherever the device's pointer stands.
    if (subAddrLen == 1) {
        status = Send(device, kFirst);
        if (status == 0) status = Send(subAddr[0], kFollowing);
        if (status != 0) {
            ClosePort();
            return status;
        }
    }
    // The lowest bit of the address byte selects reading, so device 0x5A is addressed as 0x5B.
    // Callers pass the write form, with that bit clear.
    status = Send(static_cast<uint8_t>(device | 1), kFirst);
    if (status != 0) {
        ClosePort();
        return status;
    }
    // Receives all but the final byte with an acknowledge, which asks the device for more. For
    // dataLen 1 the loop does not run.
    for (uint16_t i = 0; i + 1 < dataLen; ++i) {
        uint8_t byte = 0;
        status = Receive(&byte, kReceiveMore);
        if (status != 0) {
            ClosePort();
            return status;
        }
        dest[i] = byte;
    }
    // The final byte is received without an acknowledge and with a stop, which ends the read. It
    // goes through a local because Receive writes its target even when the call fails.
    uint8_t last = 0;
    status = Receive(&last, kReceiveLast);
    ClosePort();
    if (status == 0) dest[dataLen - 1] = last;
    return status;
}

}  // namespace kestrone
