/*
 * Installs a SIGHUP handler that only sets a process-wide flag, which take_signal reads and
 * clears; the destructor puts back the default action.
 */
#include "platform/reload_signal.h"

#include <csignal>

namespace channelbot {

namespace {

volatile sig_atomic_t reload_requested = 0;

extern "C" void note_reload_request(int) { reload_requested = 1; }

}  // namespace

SighupReloadRequests::SighupReloadRequests() {
    struct sigaction action {};
    action.sa_handler = note_reload_request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
}

SighupReloadRequests::~SighupReloadRequests() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

bool SighupReloadRequests::take_signal() {
    if (!reload_requested) return false;
    // A SIGHUP that arrives between the test and this clear is folded into the request being
    // returned.
    reload_requested = 0;
    return true;
}

}  // namespace channelbot
