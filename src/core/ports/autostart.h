#pragma once

#include <string>

namespace kestrone {

// Whether the program starts with the user's session. The simulated Windows keeps this as
// its "Run" value; the real machine also keeps the desktop's autostart entry.
class IAutostart {
public:
    virtual ~IAutostart() = default;

    // Whether the program starts with the session.
    virtual bool Read() const = 0;
    // Starts the program with the session. `commandLine` is what the Windows "Run" value holds
    // (program folder, application name, ".exe -M"). False with a sentence for the user in
    // `error` when it could not be kept.
    virtual bool Set(const std::string& commandLine, std::string* error) = 0;
    // Stops the program starting with the session; false with a sentence in `error` when it
    // still would.
    virtual bool Clear(std::string* error) = 0;
};

}  // namespace kestrone
