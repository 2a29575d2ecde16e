#pragma once

#include <string>
#include <vector>

#include "ports/shell.h"

namespace kestrone {

// The simulated machine's shell. Every open is recorded; documents still open on the real
// desktop (through `desktop`, when given) so the user can read them.
class SimShell final : public IShell {
public:
    explicit SimShell(IShell* desktop) : desktop_(desktop) {}
    int ShellExecute(const std::string& verb, const std::string& file,
                     const std::string& parameters) override;
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;
    std::string FailureReason(int result) const override {
        return desktop_ ? desktop_->FailureReason(result) : std::string();
    }

    struct Open {
        std::string verb, file, parameters;
    };
    std::vector<Open> opens;

private:
    IShell* desktop_;
};

}  // namespace kestrone
