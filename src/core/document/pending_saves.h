#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ports/registry_store.h"

namespace kestrone {

// Changes the user made that the store did not take (a full disk, a store another program
// holds). Each is kept, the latest of its kind, and saved again until it gets through: from
// the update now and then, at the latest at the exit. While any is kept, Problem() says what
// was not saved and why.
class CPendingSaves {
public:
    // What a kind of change saves; true when the store took it.
    using Save = std::function<bool()>;
    // How long the update waits between two tries.
    static constexpr int64_t kRetryEveryMs = 5000;

    explicit CPendingSaves(IRegistryStore* store) : store_(store) {}

    // Saves `what` now; one that fails is kept (in place of an earlier one of its kind),
    // with `shown`, what a page that opens meanwhile shows in place of the stored values.
    // True when saved.
    bool Run(const std::string& what, Save save, std::any shown = {});
    // Tries the kept changes again, in the order they were made, up to the first that
    // fails; true when none is left.
    bool Retry();
    // Retry() when kRetryEveryMs have passed since the last try (a failed Run counts).
    void RetryIfDue(int64_t nowMs);

    bool Empty() const { return kept_.empty(); }
    // What a page shows of a kept change of kind `what`; null when there is none.
    const std::any* Shown(const std::string& what) const;
    // "Not saved: <what> and <what> (<the store's words>); ..."; empty when all were.
    std::string Problem() const;
    // The kinds of the kept changes ("the preferences and the sensor settings"), and the
    // store's words for the last failure.
    std::string Kinds() const;
    const std::string& Reason() const { return reason_; }

private:
    struct Kept {
        std::string what;
        Save save;
        std::any shown;
    };
    std::string StoreReason() const;

    IRegistryStore* store_;
    std::vector<Kept> kept_;
    std::string reason_;
    int64_t lastTryMs_ = -1;
    bool justTried_ = false;  // a save failed since the last retry
};

}  // namespace kestrone
