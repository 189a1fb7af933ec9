// SIGTERM and SIGINT only set a flag, and a pacing pause in progress ends at
// once when one arrives. Run in a child process: the flag is the process's.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/posix_clock.h"
#include "platform/posix_stop_signal.h"

namespace channelbot {
namespace {

// In a child: a 5 s pause, and `signal` sent to the pausing thread 100 ms
// into it. Exits 0 when the pause ended within 3 s and the flag names the
// signal; 1 when it did not; ends by the signal if it was not caught.
int pause_interrupted_by(int signal) {
    const pid_t child = fork();
    if (child == 0) {
        PosixStopSignal stop;
        const pthread_t sleeper_thread = pthread_self();
        std::thread sender([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pthread_kill(sleeper_thread, signal);
        });
        const auto started = std::chrono::steady_clock::now();
        PosixSleeper().sleep_ms(5000);
        const auto slept = std::chrono::steady_clock::now() - started;
        sender.join();
        _exit(slept < std::chrono::seconds(3) && stop.received() == signal ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(PosixStopSignal, APauseEndsWhenAStopSignalArrives) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_name(signal));
        EXPECT_EQ(pause_interrupted_by(signal), 0);
    }
}

TEST(PosixStopSignal, TheProcessEndsByTheSignalItself) {
    const pid_t child = fork();
    if (child == 0) {
        PosixStopSignal stop;
        raise(SIGTERM);
        end_by_signal(stop.received());
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace channelbot
