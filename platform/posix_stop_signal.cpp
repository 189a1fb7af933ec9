#include "platform/posix_stop_signal.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace channelbot {

namespace {

volatile sig_atomic_t stop_signal = 0;

extern "C" void note_stop_signal(int signal) {
    if (stop_signal == 0) stop_signal = signal;
}

}  // namespace

PosixStopSignal::PosixStopSignal() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a sleep or a wait must end
    for (int signal : {SIGTERM, SIGINT}) sigaction(signal, &action, nullptr);
}

int PosixStopSignal::received() const { return stop_signal; }

bool posix_stop_requested() { return stop_signal != 0; }

int poll_unless_stopped(int fd, short events, int timeout_ms, short& revents) {
    // A stop that comes between this look at the flag and the start of the
    // poll is waited through, but never for long: the wait is cut to a
    // second, and the callers look again when it ends. (ppoll with the stop
    // signals blocked would close the gap, but the time-outs of ppoll are
    // not slowed or sped as those of poll are where tests run the program
    // on a faster clock.)
    constexpr int kLongestWaitMs = 1000;
    if (stop_signal != 0) {
        errno = EINTR;
        return -1;
    }
    pollfd p{fd, events, 0};
    const int n =
        ::poll(&p, 1, timeout_ms < 0 || timeout_ms > kLongestWaitMs ? kLongestWaitMs : timeout_ms);
    revents = p.revents;
    return n;
}

std::string_view signal_name(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    // A signal whose default action is not to end the process.
    std::_Exit(128 + signal);
}

}  // namespace channelbot
