#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/durable_file.h"
#include "net/log.h"

namespace channelbot {

// What a data file holds of the changes made in memory, counted as its
// owner counts them, and how a run of failed saves is reported. A failed
// save leaves the changes pending, to be tried again until one works; the
// first failure of a run is logged and so is the first success after it,
// so that a full disk neither floods the console nor goes unnoticed.
class SaveState {
  public:
    struct Messages {
        std::string_view open_failed;
        std::string_view write_failed;
        std::string_view saved_again;
    };
    explicit SaveState(Messages messages) : messages_(messages) {}

    // The file holds every change up to `changes` (it was just read).
    void file_holds(std::uint64_t changes) {
        saved_ = changes;
        failed_at_.reset();
    }
    [[nodiscard]] bool behind(std::uint64_t changes) const { return changes != saved_; }
    // The last attempt failed and nothing has been saved since.
    [[nodiscard]] bool failing() const { return failing_; }
    // Whether a save is worth trying before a line goes out: not for the
    // very changes whose save just failed (the tick and the end of the pass
    // try those again), so that a failing disk does not cost a rewrite of
    // the whole file per line sent.
    [[nodiscard]] bool worth_trying(std::uint64_t changes) const {
        return behind(changes) && failed_at_ != changes;
    }
    // Takes the result of an attempt to save the state at `changes`; true
    // when it worked.
    bool record(Log& log, ReplaceResult result, std::uint64_t changes);

  private:
    Messages messages_;
    std::uint64_t saved_ = 0;
    // The count whose save failed last; none once a save works.
    std::optional<std::uint64_t> failed_at_;
    bool failing_ = false;
};

}  // namespace channelbot
