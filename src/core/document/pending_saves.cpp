#include "document/pending_saves.h"

#include <algorithm>
#include <string>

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
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (it->save()) {
            it = kept_.erase(it);
        } else {
            reason_ = StoreReason();
            ++it;
        }
    }
    return kept_.empty();
}

void CPendingSaves::RetryIfDue(int64_t nowMs) {
    if (kept_.empty()) return;
    if (lastTryMs_ >= 0 && nowMs - lastTryMs_ < kRetryEveryMs && nowMs >= lastTryMs_) return;
    lastTryMs_ = nowMs;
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
