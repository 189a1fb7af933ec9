#pragma once

#include <cstdint>
#include <optional>

namespace channelbot {

// What a data file holds of the changes made in memory, counted as its
// owner counts them, and where a run of failed saves stands. A failed save
// leaves the changes pending, to be tried again until one works; only the
// first failure of a run and the first success after it are news, so that
// a full disk neither floods the console nor goes unnoticed.
class SaveState {
  public:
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
    // What an attempt to save the state at `changes` is worth telling.
    enum class News { none, first_failure, saved_again };
    [[nodiscard]] News record(bool saved, std::uint64_t changes);

  private:
    std::uint64_t saved_ = 0;
    // The count whose save failed last; none once a save works.
    std::optional<std::uint64_t> failed_at_;
    bool failing_ = false;
};

}  // namespace channelbot
