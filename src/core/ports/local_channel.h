#pragma once

#include <cstddef>
#include <string>

namespace kestrone {

// A private line between copies of the program that one user runs: a named meeting point in
// the user's runtime folder. Ends are small numbers (descriptors) that the caller's event
// loop may watch for "something to read"; no call ever waits longer than it is told to.
class ILocalChannel {
public:
    virtual ~ILocalChannel() = default;

    // The running copy: listens at `path`, replacing whatever a copy that no longer runs left
    // there; only this user may call. The listening end, or -1 with the reason in `error`.
    virtual int Listen(const std::string& path, std::string* error) = 0;
    // The next caller waiting on a listening end, or -1 when none waits. A caller that is not
    // this user is hung up on and skipped.
    virtual int Accept(int listening) = 0;

    // A second start: calls the copy listening at `path`, trying for up to `timeoutMs` while
    // nobody listens there yet or the listener is busy; -1 when nobody listened in that time
    // or the listener is not this user.
    virtual int Connect(const std::string& path, int timeoutMs) = 0;

    enum class Read { kMore, kClosed };
    // Appends what has arrived, without waiting, up to `limit` bytes in `into` all told;
    // kClosed when the other end has hung up or failed.
    virtual Read Receive(int end, std::string* into, std::size_t limit) = 0;
    // Waits up to `timeoutMs` for one line ending in '\n' (given without it); false on time
    // out, hang-up or a line longer than `limit`.
    virtual bool ReceiveLine(int end, std::string* line, std::size_t limit, int timeoutMs) = 0;
    // Sends all of `bytes` at once or nothing useful: false when the other end does not take
    // them now (it is not reading, or has gone). Never waits.
    virtual bool Send(int end, const std::string& bytes) = 0;
    virtual void Close(int end) = 0;
};

}  // namespace kestrone
