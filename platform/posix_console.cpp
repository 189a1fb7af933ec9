#include "platform/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/posix_stop_signal.h"

namespace channelbot {

namespace {

constexpr int kEnterKey = 13;

// Saved terminal state.
termios saved_mode{};
bool mode_changed = false;
int terminal_fd = STDIN_FILENO;

// A process outside the terminal's foreground group that changes the
// terminal's mode (or reads it) is stopped by the terminal (SIGTTOU,
// SIGTTIN): so a bot started with "&" touches the terminal only once it has
// been brought to the foreground.
// A terminal that is not the controlling one (tcgetpgrp fails) has no
// job control to fear.
bool in_foreground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group == -1 || group == getpgrp();
}

void restore_terminal() {
    if (mode_changed && in_foreground(terminal_fd)) {
        tcsetattr(terminal_fd, TCSANOW, &saved_mode);
        mode_changed = false;
    }
}

// A write never waits for the reader: a pipe nobody empties, a terminal
// paused, a journal that is stuck. Before each piece the descriptor is
// asked whether it takes more now, without changing its flags (the open file
// description is shared with the shell, or with a parent that set it up): a
// piece no larger than PIPE_BUF then goes in whole. A socket (a journal's
// stream) is written with MSG_DONTWAIT instead, and a terminal through a
// description of the bot's own, opened non-blocking. Should a write block all the
// same, a stop signal ends it (no SA_RESTART), and what it left is dropped.
std::size_t write_without_waiting(int fd, bool is_socket, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & POLLOUT) == 0 || (p.revents & (POLLERR | POLLNVAL)) != 0)
            break;
        const std::size_t piece = std::min<std::size_t>(size - done, PIPE_BUF);
        const ssize_t n = is_socket ? ::send(fd, data + done, piece, MSG_DONTWAIT | MSG_NOSIGNAL)
                                    : ::write(fd, data + done, piece);
        if (n < 0) {
            if (errno == EINTR && !posix_stop_requested()) continue;
            break;  // a console that cannot be written must not stop the bot
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

PosixConsole::PosixConsole(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd) {
    input_is_terminal_ = isatty(input_fd_) == 1;
    output_is_terminal_ = isatty(output_fd_) == 1;
    struct stat st {};
    output_is_socket_ = ::fstat(output_fd_, &st) == 0 && S_ISSOCK(st.st_mode);
    // A terminal takes a piece that poll calls writable only as far as its
    // buffer has room, and waits for the rest: a terminal whose reader has
    // stalled (an ssh session over a dead network) would hold the bot. So
    // the bot writes to it through a description of its own, opened
    // non-blocking; the shell's stays as it was.
    if (output_is_terminal_) {
        char name[256];
        if (::ttyname_r(output_fd_, name, sizeof name) == 0) {
            own_output_fd_ = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
    }
    take_terminal();
}

// Switches the terminal to unechoed keys, once, when the bot is in the
// terminal's foreground group; returns whether the terminal may be read now.
bool PosixConsole::take_terminal() {
    if (!input_is_terminal_) return true;
    if (!in_foreground(input_fd_)) return false;
    if (mode_taken_) return true;
    mode_taken_ = true;
    if (tcgetattr(input_fd_, &saved_mode) != 0) {
        input_is_terminal_ = false;  // read it as a plain stream
        return true;
    }
    termios raw = saved_mode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // Ctrl-S would otherwise pause the terminal's output, and with it every
    // write the bot makes there until Ctrl-Q.
    raw.c_iflag &= static_cast<tcflag_t>(~IXON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(input_fd_, TCSANOW, &raw) == 0) {
        terminal_fd = input_fd_;
        mode_changed = true;
    }
    return true;
}

PosixConsole::~PosixConsole() {
    restore_terminal();
    if (own_output_fd_ >= 0) ::close(own_output_fd_);
}

std::size_t PosixConsole::write(std::string_view text) {
    // Unbuffered: the console (or a file it is redirected to) is current
    // after every call.
    const int fd = own_output_fd_ >= 0 ? own_output_fd_ : output_fd_;
    return write_without_waiting(fd, output_is_socket_, text.data(), text.size());
}

bool PosixConsole::fill() {
    if (input_ended_) return false;
    if (!take_terminal()) return false;  // in the background: leave the keys to the shell
    pollfd p{input_fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return false;
    char chunk[256];
    ssize_t n = ::read(input_fd_, chunk, sizeof chunk);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
        // End of input (or a broken one): stop polling it, keep running.
        input_ended_ = true;
        return false;
    }
    buffered_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

bool PosixConsole::key_waiting() {
    for (;;) {
        // A CR LF pair is one line end, not an extra empty line.
        if (!buffered_.empty() && buffered_.front() == '\n' && last_was_cr_) {
            buffered_.erase(0, 1);
            last_was_cr_ = false;
            continue;
        }
        if (!buffered_.empty()) return true;
        if (!fill()) return false;
    }
}

int PosixConsole::read_key() {
    if (buffered_.empty() && !key_waiting()) return 0;
    const unsigned char c = static_cast<unsigned char>(buffered_.front());
    buffered_.erase(0, 1);
    last_was_cr_ = c == '\r';
    if (c == '\n' || c == '\r') return kEnterKey;
    return c;
}

}  // namespace channelbot
