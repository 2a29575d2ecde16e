/*
 * Formats a notice onto the given stream and flushes it at once.
 */
#include "sim/sim_notifier.h"

#include "common/journal.h"

namespace kestrone {

void SimNotifier::Notify(const Notice& notice) {
    // Indexed by the urgency's numeric value, so the order must match that enum.
    static constexpr const char* kUrgency[] = {"low", "normal", "critical"};
    std::fprintf(out_, "%s: notice (%s): %s: %s\n", ProgramName(),
                 kUrgency[static_cast<int>(notice.urgency)], notice.summary.c_str(),
                 notice.body.c_str());
    std::fflush(out_);
}

}  // namespace kestrone
