#pragma once

#include <string>
#include <vector>

#include "ports/shell.h"

namespace kestrone {

// The simulated machine's shell. Every open is recorded; documents still open on the real
// desktop (through `desktop`, when given) so the user can read them. A web address does not:
// the simulated maker's site is no site to send a browser to, and the answer says so.
class SimShell final : public IShell {
public:
    // The answer to a web address (SE_ERR_ASSOCINCOMPLETE, which the desktop never gives).
    static constexpr int kNoWebSites = 27;

    explicit SimShell(IShell* desktop) : desktop_(desktop) {}
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters) override;
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;
    std::string FailureReason(int result) const override;

    struct Open {
        std::string verb, file, parameters;
    };
    std::vector<Open> opens;

private:
    IShell* desktop_;
};

}  // namespace kestrone
