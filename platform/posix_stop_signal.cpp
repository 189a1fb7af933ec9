#include "platform/posix_stop_signal.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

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
