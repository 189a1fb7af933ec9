#pragma once

// Runs a piece of a test in a child process: for what is the process's own
// (signal handlers, the stop flag, the environment) and for a call that may
// hang, which the child's alarm then ends instead of the whole test binary.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>

namespace channelbot::testing {

// The child's exit code, or 128 + the signal that ended it (SIGALRM when it
// ran for more than `alarm_seconds`).
inline int run_in_child(const std::function<int()>& body, unsigned alarm_seconds) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(alarm_seconds);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace channelbot::testing
