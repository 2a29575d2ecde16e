#pragma once

#include <cstdio>

#include "ports/notifier.h"

namespace kestrone {

// The simulated machine has no desktop of its own: each notice is one line on standard
// error, as its other notices are.
class SimNotifier final : public INotifier {
public:
    explicit SimNotifier(std::FILE* out = stderr) : out_(out) {}
    void Notify(const Notice& notice) override;

private:
    std::FILE* out_;
};

}  // namespace kestrone
