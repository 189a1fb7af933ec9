// SIGTERM and SIGINT only set a flag, and a pacing pause in progress ends at
// once when one arrives; SIGHUP asks for one reload. Run in a child process:
// the flag is the process's.

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/posix_clock.h"
#include "platform/posix_stop_signal.h"
#include "platform/reload_signal.h"
#include "support/in_child.h"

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

// Resumed after the handler (SA_RESTART), a blocking call such as a connect
// or a receive would go on waiting and outlast the stop.
TEST(PosixStopSignal, TheHandlersInterruptBlockingCallsRatherThanResumeThem) {
    const int result = testing::run_in_child(
        [] {
            PosixStopSignal stop;
            int code = 0;
            for (int signal : {SIGTERM, SIGINT}) {
                struct sigaction installed {};
                code = code * 10;
                if (sigaction(signal, nullptr, &installed) != 0) {
                    code += 1;
                } else if (installed.sa_handler == SIG_DFL || installed.sa_handler == SIG_IGN) {
                    code += 2;
                } else if ((installed.sa_flags & SA_RESTART) != 0) {
                    code += 3;
                }
            }
            return code;
        },
        10);
    // Two digits, SIGTERM's then SIGINT's: 1 cannot look, 2 not caught,
    // 3 resumed.
    EXPECT_EQ(result, 0);
}

TEST(PosixStopSignal, AStopThatCameBeforeAWaitEndsItAtOnce) {
    const int result = testing::run_in_child(
        [] {
            PosixStopSignal stop;
            int fds[2];
            if (pipe(fds) != 0) return 1;
            raise(SIGTERM);
            short revents = 0;
            const auto started = std::chrono::steady_clock::now();
            const int n = poll_unless_stopped(fds[0], POLLIN, 5000, revents);
            const int error = errno;
            const auto waited = std::chrono::steady_clock::now() - started;
            if (n != -1 || error != EINTR) return 2;
            return waited < std::chrono::seconds(2) ? 0 : 3;
        },
        10);
    EXPECT_EQ(result, 0);
}

// One request for each SIGHUP, or for several that came before a look; once
// taken, it is gone.
TEST(SighupReloadRequests, EachRequestIsTakenOnce) {
    const int result = testing::run_in_child(
        [] {
            SighupReloadRequests requests;
            if (requests.take_request()) return 1;
            raise(SIGHUP);
            if (!requests.take_request()) return 2;
            if (requests.take_request()) return 3;
            raise(SIGHUP);
            raise(SIGHUP);
            if (!requests.take_request()) return 4;
            if (requests.take_request()) return 5;
            return 0;
        },
        10);
    EXPECT_EQ(result, 0) << "1: a request before any signal, 2: a signal not taken, 3: taken "
                            "twice, 4: two signals not taken, 5: two signals taken twice";
}

}  // namespace
}  // namespace channelbot
