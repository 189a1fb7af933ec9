#pragma once

#include <cstddef>
#include <string_view>

namespace channelbot {

// The operator's terminal. Output is shown at once (flushed on every call) so
// a redirected console can be followed live.
class Console {
  public:
    virtual ~Console() = default;
    // Shows what the console takes of `text` without waiting for whoever
    // reads it (a pipe nobody empties, a terminal paused): the number of
    // bytes from the start of `text` that it took; the rest is not shown.
    virtual std::size_t write(std::string_view text) = 0;
    // Whether the output is a terminal that a person reads, rather than a
    // pipe, a file or a supervisor's journal.
    [[nodiscard]] virtual bool is_terminal() const = 0;
    // Non-blocking: is a key code waiting to be read?
    [[nodiscard]] virtual bool key_waiting() = 0;
    // One key code, not echoed. Only called after key_waiting() said yes.
    // The Enter key (and a line end read from a pipe or file) reads as 13.
    [[nodiscard]] virtual int read_key() = 0;
};

}  // namespace channelbot
