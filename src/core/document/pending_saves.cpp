#include "document/pending_saves.h"

#include <algorithm>
#include <string>
#include <utility>

namespace kestrone {

std::string CPendingSaves::StoreReason() const {
    std::string why = store_ ? store_->LastError() : std::string();
    if (why.empty() && store_) why = store_->ReadOnlyReason();
    return why.empty() ? std::string("the store did not take them") : why;
}

bool CPendingSaves::Run(const std::string& what, Save save, std::any shown) {
    auto same = [&](const Kept& k) { return k.what == what; };
    if (save()) {
        std::erase_if(kept_, same);
        return true;
    }
    reason_ = StoreReason();
    justTried_ = true;
    auto it = std::find_if(kept_.begin(), kept_.end(), same);
    if (it == kept_.end()) {
        kept_.push_back({what, std::move(save), std::move(shown)});
    } else {
        it->save = std::move(save);
        it->shown = std::move(shown);
    }
    return false;
}

bool CPendingSaves::Retry() {
    // The first that fails ends the round: the others would wait for the same store, and
    // each wait holds up the update.
    while (!kept_.empty()) {
        if (!kept_.front().save()) {
            reason_ = StoreReason();
            return false;
        }
        kept_.erase(kept_.begin());
    }
    return true;
}

void CPendingSaves::RetryIfDue(int64_t nowMs) {
    if (kept_.empty()) return;
    if (lastTryMs_ >= 0 && nowMs - lastTryMs_ < kRetryEveryMs && nowMs >= lastTryMs_) return;
    lastTryMs_ = nowMs;
    // A change that failed since the last update was a try of its own: a second wait in the
    // same second would hold the update up twice.
    if (std::exchange(justTried_, false)) return;
    Retry();
}

const std::any* CPendingSaves::Shown(const std::string& what) const {
    for (const Kept& k : kept_)
        if (k.what == what && k.shown.has_value()) return &k.shown;
    return nullptr;
}

std::string CPendingSaves::Kinds() const {
    std::string text;
    for (size_t i = 0; i < kept_.size(); ++i) {
        if (i > 0) text += i + 1 == kept_.size() ? " and " : ", ";
        text += kept_[i].what;
    }
    return text;
}

std::string CPendingSaves::Problem() const {
    if (kept_.empty()) return {};
    return "Not saved: " + Kinds() + " (" + reason_ + "); tried again every " +
           std::to_string(kRetryEveryMs / 1000) + " s";
}

}  // namespace kestrone
