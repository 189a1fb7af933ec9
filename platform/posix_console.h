#pragma once

#include <string>

#include "platform/console.h"

namespace channelbot {

// The terminal on standard input and output. When standard input is a
// terminal it is switched to unechoed, unbuffered keys for the life of this
// object and restored when it goes (a stop by signal included: the program
// ends by the signal only after this object is gone; SIGHUP asks for
// config.txt to be read again and ends nothing); while
// the bot runs in the background of a shell the terminal is left alone until
// it is brought to the foreground. When it
// is a pipe or a file, lines are read as they come and a line feed counts as
// the Enter key; at end of input it is no longer polled. Writes never wait
// for whoever reads the output (see Console::write), and the terminal's mode
// keeps Ctrl-S from pausing it.
class PosixConsole : public Console {
  public:
    // Standard input and output unless told otherwise (tests use pipes).
    explicit PosixConsole(int input_fd = 0, int output_fd = 1);
    ~PosixConsole() override;
    PosixConsole(const PosixConsole&) = delete;
    PosixConsole& operator=(const PosixConsole&) = delete;

    std::size_t write(std::string_view text) override;
    // Of the output descriptor.
    [[nodiscard]] bool is_terminal() const override { return output_is_terminal_; }
    [[nodiscard]] bool key_waiting() override;
    [[nodiscard]] int read_key() override;

  private:
    bool fill();
    bool take_terminal();

    int input_fd_;
    int output_fd_;
    bool input_is_terminal_ = false;
    bool output_is_terminal_ = false;
    bool output_is_socket_ = false;
    // The output terminal opened anew, non-blocking; -1 when it is none.
    int own_output_fd_ = -1;
    bool mode_taken_ = false;
    bool input_ended_ = false;
    bool last_was_cr_ = false;
    std::string buffered_;
};

}  // namespace channelbot
