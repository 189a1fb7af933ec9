#include "db/save_state.h"

namespace channelbot {

bool SaveState::record(Log& log, ReplaceResult result, std::uint64_t changes) {
    if (result == ReplaceResult::ok) {
        saved_ = changes;
        failed_at_.reset();
        if (failing_) log.log_line(messages_.saved_again);
        failing_ = false;
        return true;
    }
    failed_at_ = changes;
    if (!failing_) {
        log.log_line(result == ReplaceResult::open_failed ? messages_.open_failed
                                                          : messages_.write_failed);
    }
    failing_ = true;
    return false;
}

}  // namespace channelbot
