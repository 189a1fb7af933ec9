/*
 * Records the outcome of each save attempt and reports only the two transitions: the first failure
 * of a run, and the first success after it.
 */
#include "db/save_state.h"

namespace channelbot {

SaveState::News SaveState::record(bool saved, std::uint64_t changes) {
    if (saved) {
        saved_ = changes;
        const bool was_failing = failing_;
        failing_ = false;
        return was_failing ? News::saved_again : News::none;
    }
    const bool first = !failing_;
    failing_ = true;
    return first ? News::first_failure : News::none;
}

}  // namespace channelbot
