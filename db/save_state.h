#pragma once

#include <cstdint>

namespace channelbot {

// What a data file holds of the changes made in memory, counted as its
// owner counts them, and where a run of failed saves stands. A failed save
// leaves the changes pending, to be tried again until one works; only the
// first failure of a run and the first success after it are news, so that
// a full disk neither floods the console nor goes unnoticed.
class SaveState {
  public:
    // The file holds every change up to `changes` (it was just read).
    void file_holds(std::uint64_t changes) { saved_ = changes; }
    [[nodiscard]] bool behind(std::uint64_t changes) const { return changes != saved_; }
    // The last attempt failed and nothing has been saved since.
    [[nodiscard]] bool failing() const { return failing_; }
    // What an attempt to save the state at `changes` is worth telling.
    enum class News { none, first_failure, saved_again };
    [[nodiscard]] News record(bool saved, std::uint64_t changes);

  private:
    std::uint64_t saved_ = 0;
    bool failing_ = false;
};

}  // namespace channelbot
