#pragma once

#include "ports/local_channel.h"

namespace kestrone {

// The local channel over a Unix-domain stream socket. The socket file is closed to others
// (mode 0600, in a folder that is the user's own), and every caller's user is checked again
// from the kernel's record of it (SO_PEERCRED), so a folder opened by mistake lets nobody in.
class UnixLocalChannel final : public ILocalChannel {
public:
    int Listen(const std::string& path, std::string* error) override;
    int Accept(int listening) override;
    int Connect(const std::string& path, int timeoutMs) override;
    Read Receive(int end, std::string* into, std::size_t limit) override;
    bool ReceiveLine(int end, std::string* line, std::size_t limit, int timeoutMs) override;
    bool Send(int end, const std::string& bytes) override;
    void Close(int end) override;
};

}  // namespace kestrone
