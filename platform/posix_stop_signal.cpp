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
    // Between a look at the flag and the start of a plain poll, a stop
    // signal would be caught and then waited through. With the stop signals
    // blocked, the flag is looked at, and ppoll lets them in only while it
    // waits.
    sigset_t stops;
    sigset_t before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    int n = -1;
    int error = EINTR;
    if (stop_signal == 0) {
        pollfd p{fd, events, 0};
        const timespec limit{static_cast<time_t>(timeout_ms / 1000),
                             static_cast<long>(timeout_ms % 1000) * 1'000'000L};
        n = ::ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &before);
        error = errno;
        revents = p.revents;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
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
