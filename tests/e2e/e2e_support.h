#pragma once

// Runs the real bot against the scripted server (chatsim) in a scratch
// directory: writes config.txt and the script, starts chatsim and waits for
// its port, starts the bot with its console captured, and kills (SIGKILL)
// whatever it started on every path out of a test.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/login_script.h"

namespace channelbot::e2e {

// The programs under test: those this build made, or the channelbot and
// chatsim in the folder that CHANNELBOT_E2E_BINARIES names (another build of
// the same sources: `make e2e-test` runs a handful of these tests against the
// sanitizer build's programs that way, without compiling the tests twice).
const std::string& channelbot_binary();
const std::string& chatsim_binary();

}  // namespace channelbot::e2e

// Every test names the programs by these two, so that each one follows
// CHANNELBOT_E2E_BINARIES.
#define CHANNELBOT_BINARY (::channelbot::e2e::channelbot_binary())
#define CHATSIM_BINARY (::channelbot::e2e::chatsim_binary())

namespace channelbot::e2e {

struct ExitStatus {
    bool exited = false;  // false: ended by a signal
    int code = 0;         // exit code, when exited
    int signal = 0;       // the signal, when not exited
    std::string describe() const;
};

// A process this harness started. Killed and reaped when the object goes,
// and killed by the kernel too if the test binary itself dies first.
class ChildProcess {
  public:
    struct Spec {
        std::vector<std::string> argv;  // argv[0] is the program's path
        std::vector<std::pair<std::string, std::string>> extra_env;
        std::filesystem::path cwd;
        std::filesystem::path output;  // stdout and stderr go here
        // Through a pipe that the harness copies to `output`, as a
        // supervisor reads a service's output, rather than straight to it.
        bool output_through_pipe = false;
        // Through a pipe of the smallest size that nobody reads until
        // drain_output() (`channelbot | sleep 1e6`): it fills after a page.
        bool output_unread = false;
        bool stdin_pipe = false;      // otherwise stdin is /dev/null
        std::vector<int> closed_fds;  // standard descriptors the child starts without
        // RLIMIT_FSIZE of the child, in bytes (`ulimit -f`, LimitFSIZE=).
        std::optional<std::uint64_t> file_size_limit;
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const Spec& spec, std::string& error);
    bool started() const { return pid_ > 0; }
    bool running();
    // The exit status once the process ended within `timeout`.
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);
    std::optional<ExitStatus> status() const { return status_; }
    void kill_now();
    // Sends `sig` to the process this object started, while it runs.
    bool send_signal(int sig);

    bool write_stdin(std::string_view bytes);
    void close_stdin();
    // With output_unread: what the pipe holds now, taken out of it (and
    // added to the output file).
    std::string drain_output();

  private:
    void reap(int wait_status);

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::thread output_copier_;  // with output_through_pipe; ends at the pipe's end
    int unread_fd_ = -1;         // with output_unread: the pipe's reading end
    std::string output_path_;
    std::optional<ExitStatus> status_;
};

// The path of libfaketime's preload library, when the faketime package is
// installed (CHANNELBOT_FAKETIME_LIB overrides the search).
std::optional<std::string> faketime_library();
inline constexpr std::string_view kFaketimePackageHint =
    "libfaketime is not installed: apt-get install faketime";

struct E2eOptions {
    E2eOptions(std::string script_text, std::string config_text)
        : script(std::move(script_text)), config(std::move(config_text)) {}

    std::string script;  // chatsim script; @FIXTURES@ stands for the fixtures folder
    // Run chatsim in its interactive mode instead (the script is unused):
    // type_to_chatsim() is its keyboard.
    bool interactive = false;
    // config.txt without a PORT line; the harness appends "PORT <chatsim's
    // port>" and, when the text has no SERVER line, "SERVER 127.0.0.1".
    std::string config;
    std::vector<std::pair<std::string, std::string>> files;  // e.g. database.txt
    std::vector<std::string> chatsim_args;                   // e.g. {"--bind", "127.0.0.3"}
    double chatsim_timeout_s = 60;
    bool stdin_pipe = false;
    // The bot's console is a pipe (copied to console.txt), as under a
    // supervisor, instead of the file itself.
    bool console_through_pipe = false;
    // The bot's console is a pipe of one page that nobody reads until
    // drain_console() takes what it holds.
    bool console_unread = false;
    // Standard descriptors (0, 1, 2) the bot is started without, as
    // `channelbot >&-` would start it.
    std::vector<int> bot_closed_fds;
    // The bot's file size limit in bytes, as `ulimit -f` would set it.
    std::optional<std::uint64_t> bot_file_size_limit;
    // Arguments of the bot; @DIR@ stands for the run's folder.
    std::vector<std::string> bot_args;
    // Where the bot is started; the run's folder when not given.
    std::optional<std::filesystem::path> bot_cwd;
    // More of the bot's environment (NOTIFY_SOCKET, say).
    std::vector<std::pair<std::string, std::string>> bot_env;
    // Run the bot under libfaketime at this rate ("x10": ten times real
    // speed for its clock, sleeps and poll time-outs).
    std::optional<std::string> faketime_rate;
};

class E2eRun {
  public:
    explicit E2eRun(E2eOptions options);
    ~E2eRun();
    E2eRun(const E2eRun&) = delete;
    E2eRun& operator=(const E2eRun&) = delete;

    // Starts chatsim, waits for its port, writes config.txt, starts the bot.
    ::testing::AssertionResult start();
    // The two halves of start(), for tests of chatsim itself.
    ::testing::AssertionResult start_chatsim();
    ::testing::AssertionResult start_bot();
    std::uint16_t port() const { return port_; }

    // Waits for chatsim to finish its script; success when it exited 0.
    // The failure message holds chatsim's report and the bot's console.
    ::testing::AssertionResult chatsim_passed(double seconds);
    std::optional<ExitStatus> wait_chatsim(double seconds);
    std::optional<ExitStatus> wait_bot(double seconds);
    bool bot_running() { return bot_.running(); }
    void stop_bot() { bot_.kill_now(); }
    // Waits until the bytes the bot sent (all connections) hold `text`.
    bool wait_for_recorded(std::string_view text, double seconds);
    void stop_chatsim() { chatsim_.kill_now(); }

    // Waits until the console shows `text`.
    bool wait_for_console(std::string_view text, double seconds);
    // With console_unread: what the console pipe holds now, taken out of it.
    std::string drain_console() { return bot_.drain_output(); }
    bool type(std::string_view keys) { return bot_.write_stdin(keys); }
    // Sends `sig` to the bot (SIGHUP to re-read its configuration, say).
    bool signal_bot(int sig) { return bot_.send_signal(sig); }
    // Interactive chatsim only: its keyboard, and the end of its input.
    bool type_to_chatsim(std::string_view keys) { return chatsim_.write_stdin(keys); }
    void close_chatsim_input() { chatsim_.close_stdin(); }
    // Waits until chatsim's output shows `text`.
    bool wait_for_chatsim_output(std::string_view text, double seconds);

    const std::filesystem::path& dir() const { return dir_; }
    std::string console() const { return read_file("console.txt"); }
    std::string recorded() const { return read_file("bot-sent.bin"); }
    std::string chatsim_output() const { return read_file("chatsim.out"); }
    std::optional<ExitStatus> chatsim_status() const { return chatsim_.status(); }
    std::string read_file(std::string_view name) const;
    bool file_exists(std::string_view name) const;

  private:
    std::string diagnostics() const;

    E2eOptions options_;
    std::filesystem::path dir_;
    ChildProcess chatsim_;
    ChildProcess bot_;
    std::uint16_t port_ = 0;
};

// The login preamble of every script: tests/support/login_script.h.
using ::channelbot::testing::BotOps;
using ::channelbot::testing::Listed;
using ::channelbot::testing::Login;
using ::channelbot::testing::login_script;

// Lines of `text` (split at LF, a CR before it dropped) that start with one
// of `prefixes`, in order.
std::vector<std::string> lines_starting_with(std::string_view text,
                                             const std::vector<std::string>& prefixes);

// What the bot sent, cut after each LF with the line end kept, so that a
// test sees a bare LF where CR LF was due. The login (the first two lines,
// name and password) is left out.
std::vector<std::string> wire_lines_after_login(std::string_view recorded);

// In an expected wire line, kAnyText matches any run of bytes (a time span,
// say); everything else, CR LF included, must match byte for byte.
inline constexpr std::string_view kAnyText = "<*>";
bool wire_line_matches(std::string_view expected, std::string_view actual);
// Compares every line in order; the failure shows both lists side by side.
::testing::AssertionResult wire_matches(const std::vector<std::string>& actual,
                                        const std::vector<std::string>& expected);

// database.txt and mail.txt with every "[XXXXXXXX XXXXXXXX]" time stamp
// replaced by "[T]", for texts whose times come from the bot's clock.
std::string mask_times(std::string_view text);

// The log file's text with the date and time ("YYYY-MM-DD HH:MM:SS ") taken
// from the start of every line; none when a line does not start with one.
std::optional<std::string> without_log_times(std::string_view log);

// A scratch directory, removed when the object goes unless the test failed.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    bool write(std::string_view name, std::string_view text) const;
    std::string read(std::string_view name) const;

  private:
    std::filesystem::path path_;
};

// Runs the bot once with `args` in `dir`, without a server, and collects
// what it printed.
struct OneShotResult {
    std::optional<ExitStatus> status;  // none: still running after the wait (then killed)
    std::string output;                // stdout and stderr together
};
OneShotResult run_bot_once(const ScratchDir& dir, const std::vector<std::string>& args,
                           double seconds);

}  // namespace channelbot::e2e
