#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/standard_descriptors.h"

namespace channelbot {
namespace {

// In a child process: close `closed`, fill them, and report through the
// exit code: 0 when 0, 1 and 2 are all open afterwards and the next file
// opened takes a number above them.
int run_in_child(const std::vector<int>& closed) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int fd : closed) ::close(fd);
        if (!fill_closed_standard_descriptors()) ::_exit(10);
        for (int fd = 0; fd <= 2; ++fd) {
            if (::fcntl(fd, F_GETFD) == -1) ::_exit(20 + fd);
        }
        // What was closed now reads as empty and swallows writes.
        char byte = 0;
        for (int fd : closed) {
            if (fd == 0 && ::read(0, &byte, 1) != 0) ::_exit(30);
            if (fd != 0 && ::write(fd, "x", 1) != 1) ::_exit(31);
        }
        const int next = ::open("/dev/null", O_RDONLY);
        ::_exit(next > 2 ? 0 : 40);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(StandardDescriptors, ClosedOnesAreFilledSoTheNextFileGetsAHigherNumber) {
    struct Case {
        const char* label;
        std::vector<int> closed;
    } cases[] = {
        {"none closed", {}},     {"standard output", {1}},    {"standard input", {0}},
        {"standard error", {2}}, {"input and error", {0, 2}}, {"all three", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(run_in_child(c.closed), 0);
    }
}

}  // namespace
}  // namespace channelbot
