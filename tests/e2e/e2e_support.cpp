/*
 * Starts and supervises the two programs of an end-to-end test, the bot and the scripted chat
 * server, each as a ChildProcess that forks, sends its output to a file or a pipe, and is killed
 * and reaped on every way out. E2eRun owns a temporary folder. start_chatsim writes the script and
 * extra files there, launches chatsim and waits for its port file. start_bot then writes
 * config.txt with that port and launches the bot, so the two must run in that order. Tests poll
 * the console, the recorded traffic and chatsim's output, which all live as files in the folder,
 * and compare wire lines with matchers that understand wildcards. On destruction the run kills
 * both processes, scans the console for sanitizer reports and removes the folder unless a failure
 * or CHANNELBOT_E2E_KEEP keeps it.
 */
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace channelbot::e2e {

namespace {

// Every wait loop in this file sleeps this long between checks, so a deadline is overshot by at
// most about one interval.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// How long start_chatsim waits for chatsim to write port.txt before reporting failure.
constexpr double kPortFileWaitSeconds = 10;
// How much of the bot's console a failure message repeats.
constexpr std::size_t kConsoleTailBytes = 6000;
// Replaced in the chatsim script by FIXTURES_DIR before the script is written.
constexpr std::string_view kFixturesPlaceholder = "@FIXTURES@";
// Substrings whose presence anywhere in the bot's console makes the E2eRun destructor fail the
// test.
constexpr std::string_view kSanitizerReports[] = {"ERROR: AddressSanitizer",
                                                  "runtime error:", "ERROR: LeakSanitizer"};

// Truncates toward zero: 2.5 gives 2500 ms and 0.0105 gives 10 ms.
std::chrono::milliseconds to_millis(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Control bytes made visible, so a failure message stays readable.
std::string visible(std::string_view text) {
    // Bytes at or above 0x20 other than 0x7f pass through unchanged, bytes at 0x80 and above
    // included; LF stays a real line break so the message keeps its shape.
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || (byte >= 0x20 && byte != 0x7f)) {
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else {
            // Eight bytes hold the four characters of "\xHH" plus the NUL, so snprintf never
            // truncates; a tab becomes "\x09".
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

bool write_text_file(const std::filesystem::path& path, std::string_view text) {
    // Truncates any earlier file; the stream's state after the write reports whether opening or
    // writing failed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// True when some line's first whitespace-separated word is exactly "SERVER"; a line with no words
// never matches.
bool has_server_line(std::string_view config) {
    std::istringstream in{std::string(config)};
    std::string first;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (words >> first && first == "SERVER") return true;
    }
    return false;
}

// The next search starts after the inserted text, so a replacement that contains `from` is not
// replaced again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The program `name` in the folder CHANNELBOT_E2E_BINARIES names, or the
// one this build made.
std::string program_path(const char* name, const char* built) {
    // An empty variable counts as unset, so the binary this build made is used.
    const char* folder = std::getenv("CHANNELBOT_E2E_BINARIES");
    if (!folder || !*folder) return built;
    return (std::filesystem::path(folder) / name).string();
}

::testing::AssertionResult missing_program(const std::string& path) {
    return ::testing::AssertionFailure()
           << path << " does not exist (is CHANNELBOT_E2E_BINARIES a build folder that has it?)";
}

}  // namespace

// The static is computed on the first call, so a later change to CHANNELBOT_E2E_BINARIES is not
// seen.
const std::string& channelbot_binary() {
    static const std::string path = program_path("channelbot", CHANNELBOT_BUILT_BINARY);
    return path;
}

const std::string& chatsim_binary() {
    static const std::string path = program_path("chatsim", CHATSIM_BUILT_BINARY);
    return path;
}

// The exit code or the signal number in words, as used in failure messages.
std::string ExitStatus::describe() const {
    if (exited) return "exit code " + std::to_string(code);
    return "killed by signal " + std::to_string(signal);
}

// ---------------------------------------------------------------------------
// ChildProcess

ChildProcess::~ChildProcess() {
    // Order matters: killing reaps the child and joins the copier, so the child's pipe ends are
    // gone before the stdin pipe and unread pipe are closed.
    kill_now();
    close_stdin();
    if (output_copier_.joinable()) output_copier_.join();
    if (unread_fd_ >= 0) ::close(unread_fd_);
}

// Returns false with `error` filled when a file, pipe or fork fails; failures after the fork show
// up as exit code 127 of the child.
bool ChildProcess::start(const Spec& spec, std::string& error) {
    // Everything the child needs is prepared before the fork: between fork
    // and exec only async-signal-safe calls are made.
    std::vector<char*> argv;
    // These pointers point into spec.argv's strings, which outlive the call, so the child's exec
    // sees valid memory.
    for (const std::string& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> env_storage;
    // An inherited entry is dropped when it is exactly KEY=... for a key in extra_env;
    // FAKETIME_X=1 survives a FAKETIME override because the byte after the key must be '='.
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool overridden = false;
        for (const auto& [key, value] : spec.extra_env) {
            if (entry.size() > key.size() && entry.substr(0, key.size()) == key &&
                entry[key.size()] == '=') {
                overridden = true;
            }
        }
        if (!overridden) env_storage.emplace_back(entry);
    }
    // Overrides go after the inherited entries; env_storage is not resized once envp holds
    // pointers into it.
    for (const auto& [key, value] : spec.extra_env) env_storage.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string cwd = spec.cwd.string();
    // O_CLOEXEC keeps the parent's descriptor out of the program, while the dup2 copies on stdout
    // and stderr lose that flag and survive exec.
    int out_fd = ::open(spec.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_fd < 0) {
        error = "cannot create " + spec.output.string() + ": " + std::strerror(errno);
        return false;
    }
    // Assigning over a joinable std::thread would call std::terminate, so the copier of an earlier
    // start is joined first.
    if (output_copier_.joinable()) output_copier_.join();  // of a process started before
    if (unread_fd_ >= 0) ::close(unread_fd_);
    unread_fd_ = -1;
    // drain_output appends to this file, which the open above has already created empty.
    output_path_ = spec.output.string();
    // The file was opened only to create and truncate it; the child writes to the pipe, and the
    // harness keeps the reading end.
    if (spec.output_unread) {
        int out_pipe[2];
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            ::close(out_fd);
            return false;
        }
        // One page: a few dozen lines fill it.
        (void)::fcntl(out_pipe[1], F_SETPIPE_SZ, 4096);
        // The harness's own end: draining it never waits.
        (void)::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
        ::close(out_fd);
        // The parent closes this writing end after the fork, so only the child and anything it
        // spawns keep it.
        out_fd = out_pipe[1];
        unread_fd_ = out_pipe[0];
    } else if (spec.output_through_pipe) {
        // The copier thread owns the reading end and the file and closes both when it ends.
        int out_pipe[2];
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            ::close(out_fd);
            return false;
        }
        const int file_fd = out_fd;
        out_fd = out_pipe[1];
        const int from = out_pipe[0];
        output_copier_ = std::thread([from, file_fd] {
            char buffer[4096];
            // Stops at end of file, which comes once every writing end is closed, or at a failed
            // or short write to the file.
            for (;;) {
                const ssize_t n = ::read(from, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                if (::write(file_fd, buffer, static_cast<std::size_t>(n)) != n) break;
            }
            ::close(from);
            ::close(file_fd);
        });
    }
    // With stdin_pipe the child reads in_fds[0] and the harness keeps in_fds[1] for write_stdin;
    // otherwise stdin_fd_ stays -1 and write_stdin returns false.
    int in_fds[2] = {-1, -1};
    if (spec.stdin_pipe) {
        if (::pipe2(in_fds, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            ::close(out_fd);
            return false;
        }
    } else {
        // Should /dev/null fail to open, in_fds[0] is -1 and the child keeps the test binary's
        // stdin.
        in_fds[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }

    // A write to the stdin of a bot that has died must fail, not kill the
    // test binary.
    ::signal(SIGPIPE, SIG_IGN);
    // Taken before the fork so the child can tell whether this process died before the death
    // signal was armed.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        ::close(out_fd);
        if (in_fds[0] >= 0) ::close(in_fds[0]);
        if (in_fds[1] >= 0) ::close(in_fds[1]);
        return false;
    }
    // Runs in the child: only calls that are safe after fork, then exec or _exit.
    if (pid == 0) {
        // Should the test binary die (a crash, a time-out of the runner),
        // the kernel ends this child too.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl ran leaves the death signal unarmed, so the child gives
        // up with the same 127 as a failed exec.
        if (::getppid() != parent) ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        // Relative paths in argv and in the program's own file access resolve against spec.cwd.
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        // dup2 onto 1 and 2 happens before closed_fds are closed, so closing 1 or 2 here really
        // leaves the program without that descriptor.
        if (in_fds[0] >= 0) ::dup2(in_fds[0], STDIN_FILENO);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(out_fd, STDERR_FILENO);
        for (int fd : spec.closed_fds) ::close(fd);
        // Only the soft limit changes; the hard limit read back stays, and a value above it makes
        // setrlimit fail and the child exit 127.
        if (spec.file_size_limit) {
            struct rlimit limit {};
            if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
            limit.rlim_cur = static_cast<rlim_t>(*spec.file_size_limit);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
            // An ignored signal stays ignored across exec: the program must
            // be the one that ignores it.
            ::signal(SIGXFSZ, SIG_DFL);
        }
        ::execve(argv[0], argv.data(), envp.data());
        // sizeof counts the terminating NUL, hence the minus one; write is used because stdio is
        // unsafe after fork.
        static constexpr char kExecFailed[] = "e2e harness: exec failed\n";
        [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, kExecFailed, sizeof kExecFailed - 1);
        ::_exit(127);
    }
    // Clearing the old status lets running() poll the new pid rather than report the previous
    // process as ended.
    pid_ = pid;
    status_.reset();
    ::close(out_fd);
    if (in_fds[0] >= 0) ::close(in_fds[0]);
    stdin_fd_ = in_fds[1];
    return true;
}

// Called exactly when waitpid has returned this pid, whether from running() or from kill_now.
void ChildProcess::reap(int wait_status) {
    // The child's end of the pipe is closed now: the copier has its last bytes.
    if (output_copier_.joinable()) output_copier_.join();
    // Without WUNTRACED only exits and signals are reported, so one of the two branches applies.
    ExitStatus s;
    if (WIFEXITED(wait_status)) {
        s.exited = true;
        s.code = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        s.signal = WTERMSIG(wait_status);
    }
    status_ = s;
}

// False when never started, already reaped, or when waitpid fails; the first time the end is seen,
// the child is reaped and its status cached.
bool ChildProcess::running() {
    // Once status_ is set, the pid is never waited on again, since the kernel may have reused it.
    if (pid_ <= 0 || status_) return false;
    int wait_status = 0;
    pid_t r = ::waitpid(pid_, &wait_status, WNOHANG);
    if (r == pid_) {
        reap(wait_status);
        return false;
    }
    return r == 0;
}

// A process that was never started also yields none, the same as a time-out.
std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        // Checked after each poll, so a zero timeout still reports a process that has already
        // ended.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
    return status_;
}

// running() reaps a child that has already ended, so only a live child is killed.
void ChildProcess::kill_now() {
    if (!running()) return;
    // Only the process this object started, by its id.
    ::kill(pid_, SIGKILL);
    int wait_status = 0;
    // A blocking wait, retried when a signal interrupts it; the SIGKILL makes it return promptly.
    while (::waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
    }
    reap(wait_status);
}

// False once the process has ended or been reaped, so a signal never reaches a reused pid.
bool ChildProcess::send_signal(int sig) {
    if (!running()) return false;
    // Only the process this object started, by its id.
    return ::kill(pid_, sig) == 0;
}

// Loops over short writes; with SIGPIPE ignored, writing after the reader has gone fails with
// EPIPE and returns false.
bool ChildProcess::write_stdin(std::string_view bytes) {
    if (stdin_fd_ < 0) return false;
    while (!bytes.empty()) {
        ssize_t n = ::write(stdin_fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void ChildProcess::close_stdin() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    stdin_fd_ = -1;
}

// Reads until the non-blocking pipe is empty (EAGAIN) or at end of file; each call returns only
// bytes not taken before.
std::string ChildProcess::drain_output() {
    std::string got;
    if (unread_fd_ < 0) return got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(unread_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    // Appending keeps the output file a complete copy in order, even across several drains.
    std::ofstream(output_path_, std::ios::binary | std::ios::app) << got;
    return got;
}

// ---------------------------------------------------------------------------

std::optional<std::string> faketime_library() {
    // A set variable replaces the search entirely: a path that does not exist gives none, and no
    // default location is tried.
    if (const char* forced = std::getenv("CHANNELBOT_FAKETIME_LIB"); forced && *forced) {
        return std::filesystem::exists(forced) ? std::optional<std::string>(forced) : std::nullopt;
    }
    static constexpr const char* kCandidates[] = {
        "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/faketime/libfaketime.so.1",
        "/usr/local/lib/faketime/libfaketime.so.1",
    };
    // The first candidate found wins.
    for (const char* candidate : kCandidates) {
        if (std::filesystem::exists(candidate)) return std::string(candidate);
    }
    return std::nullopt;
}

// An empty prefix matches every line; text "JOIN #a\r\nPART #a" with prefix "PART" gives {"PART
// #a"}.
std::vector<std::string> lines_starting_with(std::string_view text,
                                             const std::vector<std::string>& prefixes) {
    std::vector<std::string> found;
    while (!text.empty()) {
        std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (const std::string& prefix : prefixes) {
            if (line.substr(0, prefix.size()) == prefix) {
                found.emplace_back(line);
                break;
            }
        }
        // A final line without LF is still checked; a trailing LF leaves nothing, so no empty last
        // line is produced.
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
    return found;
}

// "USER a\r\nPASS b\r\nJOIN #c\r\n" gives {"JOIN #c\r\n"}; with fewer than two lines the result is
// empty.
std::vector<std::string> wire_lines_after_login(std::string_view recorded) {
    std::vector<std::string> lines;
    while (!recorded.empty()) {
        std::size_t feed = recorded.find('\n');
        std::size_t size = feed == std::string_view::npos ? recorded.size() : feed + 1;
        lines.emplace_back(recorded.substr(0, size));
        recorded.remove_prefix(size);
    }
    constexpr std::size_t kLoginLines = 2;
    lines.erase(lines.begin(), lines.begin() + std::min(lines.size(), kLoginLines));
    return lines;
}

bool wire_line_matches(std::string_view expected, std::string_view actual) {
    // Splits at the first wildcard only; later wildcards are handled by the recursive call on the
    // rest.
    std::size_t wild = expected.find(kAnyText);
    if (wild == std::string_view::npos) return expected == actual;
    std::string_view head = expected.substr(0, wild);
    std::string_view rest = expected.substr(wild + kAnyText.size());
    if (actual.substr(0, head.size()) != head) return false;
    actual.remove_prefix(head.size());
    // Shortest run first; the patterns are short and so are the lines.
    for (std::size_t skip = 0; skip <= actual.size(); ++skip) {
        if (wire_line_matches(rest, actual.substr(skip))) return true;
    }
    return false;
}

::testing::AssertionResult wire_matches(const std::vector<std::string>& actual,
                                        const std::vector<std::string>& expected) {
    // Lists of different lengths always fail, even when the shared lines match.
    bool same = actual.size() == expected.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
        same = wire_line_matches(expected[i], actual[i]);
    }
    if (same) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "the bot's lines differ from the expected ones (" << actual.size() << " sent, "
            << expected.size() << " expected; ! marks the first difference)\n";
    bool marked = false;
    // Rows past the shorter list show "(nothing)" and count as different, so they can carry the
    // mark.
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        std::string want = i < expected.size() ? visible(expected[i]) : "(nothing)";
        std::string got = i < actual.size() ? visible(actual[i]) : "(nothing)";
        bool differs = i >= expected.size() || i >= actual.size() ||
                       !wire_line_matches(expected[i], actual[i]);
        failure << (differs && !marked ? "! " : "  ") << "expected " << want << "\n"
                << "      sent " << got << "\n";
        marked = marked || differs;
    }
    return failure;
}

std::string mask_times(std::string_view text) {
    // Only uppercase hex digits match; lowercase stamps are left untouched.
    static const std::regex stamp("\\[[0-9A-F]{8} [0-9A-F]{8}\\]");
    return std::regex_replace(std::string(text), stamp, "[T]");
}

std::optional<std::string> without_log_times(std::string_view log) {
    static const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ");
    // Ten characters of date, a space, eight of time and a space make the 20 checked at the start
    // of each line.
    constexpr std::size_t kStampSize = 20;
    std::string out;
    // An empty log gives an empty string, not none; any line shorter than the stamp, a last line
    // without LF included, gives none.
    while (!log.empty()) {
        const std::size_t feed = log.find('\n');
        std::string_view line =
            log.substr(0, feed == std::string_view::npos ? log.size() : feed + 1);
        if (line.size() < kStampSize ||
            !std::regex_match(line.begin(), line.begin() + kStampSize, stamp)) {
            return std::nullopt;
        }
        // The line's LF is kept, so the result has the same line structure as the log.
        out.append(line.substr(kStampSize));
        log.remove_prefix(line.size());
    }
    return out;
}

// mkdtemp fills in the Xs in place; if it fails path_ stays empty, write then returns false and
// the destructor does nothing.
ScratchDir::ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "channelbot-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    const char* keep = std::getenv("CHANNELBOT_E2E_KEEP");
    // HasFailure covers the current test, so the files of a failed test stay for inspection.
    if (::testing::Test::HasFailure() || (keep && *keep)) {
        std::fprintf(stderr, "e2e files kept in %s\n", path_.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool ScratchDir::write(std::string_view name, std::string_view text) const {
    return !path_.empty() && write_text_file(path_ / name, text);
}

// A file that cannot be opened reads as an empty string.
std::string ScratchDir::read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

OneShotResult run_bot_once(const ScratchDir& dir, const std::vector<std::string>& args,
                           double seconds) {
    OneShotResult result;
    ChildProcess bot;
    ChildProcess::Spec spec;
    spec.argv = {CHANNELBOT_BINARY};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = dir.path();
    spec.output = dir.path() / "output.txt";
    std::string error;
    // On a failed start, status stays none and output carries the error text instead of the bot's
    // output.
    if (!bot.start(spec, error)) {
        result.output = error;
        return result;
    }
    result.status = bot.wait_for(to_millis(seconds));
    // Kills a bot still running after the wait; a bot that has already exited is left as it is,
    // and the status read above is kept.
    bot.kill_now();
    result.output = dir.read("output.txt");
    return result;
}

// ---------------------------------------------------------------------------
// E2eRun

E2eRun::E2eRun(E2eOptions options) : options_(std::move(options)) {
    // Same scheme as ScratchDir: an empty dir_ after a failed mkdtemp makes start_chatsim fail and
    // the destructor return early.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "channelbot-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
}

E2eRun::~E2eRun() {
    // Both processes end first, so the console read below is final and no process writes into a
    // folder about to be removed.
    bot_.kill_now();
    chatsim_.kill_now();
    if (dir_.empty()) return;
    // In a sanitizer build the bot reports faults on its console, which no
    // test would otherwise look at.
    std::string console_text = console();
    for (std::string_view report : kSanitizerReports) {
        if (console_text.find(report) != std::string::npos) {
            // Reported before the HasFailure check below, so this failure also keeps the folder.
            ADD_FAILURE() << "the bot's console holds a sanitizer report" << diagnostics();
            break;
        }
    }
    const char* keep = std::getenv("CHANNELBOT_E2E_KEEP");
    if (::testing::Test::HasFailure() || (keep && *keep)) {
        std::fprintf(stderr, "e2e files kept in %s\n", dir_.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string E2eRun::read_file(std::string_view name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool E2eRun::file_exists(std::string_view name) const {
    return std::filesystem::exists(dir_ / name);
}

std::string E2eRun::diagnostics() const {
    std::string console_text = console();
    // Keeps the last 6000 bytes, where a crash or report usually is, marked with "[...]".
    if (console_text.size() > kConsoleTailBytes) {
        console_text = "[...]" + console_text.substr(console_text.size() - kConsoleTailBytes);
    }
    // Chatsim's output goes in unescaped, while the console is passed through visible(); the
    // message ends with the folder's path.
    return "\n--- chatsim (" +
           (chatsim_status() ? chatsim_status()->describe() : std::string("running")) + ") ---\n" +
           chatsim_output() + "--- bot console ---\n" + visible(console_text) + "\n--- files in " +
           dir_.string() + " ---\n";
}

::testing::AssertionResult E2eRun::start() {
    // Chatsim must come first, since start_bot writes its port into config.txt.
    auto started = start_chatsim();
    if (!started) return started;
    return start_bot();
}

::testing::AssertionResult E2eRun::start_chatsim() {
    if (dir_.empty()) return ::testing::AssertionFailure() << "cannot make a scratch directory";
    // The script and the extra files are written before chatsim starts, since it runs in dir_ and
    // reads them relative to it.
    std::string script = replace_all(options_.script, kFixturesPlaceholder, FIXTURES_DIR);
    if (!write_text_file(dir_ / "script.chat", script)) {
        return ::testing::AssertionFailure() << "cannot write the script";
    }
    for (const auto& [name, text] : options_.files) {
        if (!write_text_file(dir_ / name, text)) {
            return ::testing::AssertionFailure() << "cannot write " << name;
        }
    }

    if (!std::filesystem::exists(CHATSIM_BINARY)) return missing_program(CHATSIM_BINARY);
    ChildProcess::Spec sim;
    sim.argv = {CHATSIM_BINARY};
    // In interactive mode script.chat is still written but not passed; chatsim reads from the
    // stdin pipe that type_to_chatsim writes.
    if (options_.interactive) {
        sim.argv.push_back("--interactive");
        sim.stdin_pipe = true;
    } else {
        sim.argv.insert(sim.argv.end(), {"--script", "script.chat", "--echo"});
    }
    sim.argv.insert(sim.argv.end(),
                    {"--port-file", "port.txt", "--record", "bot-sent.bin", "--timestamps",
                     "--timeout", std::to_string(options_.chatsim_timeout_s)});
    sim.argv.insert(sim.argv.end(), options_.chatsim_args.begin(), options_.chatsim_args.end());
    sim.cwd = dir_;
    sim.output = dir_ / "chatsim.out";
    std::string error;
    if (!chatsim_.start(sim, error)) return ::testing::AssertionFailure() << error;

    // Stops early when chatsim exits, so a bad script fails at once rather than after the full
    // wait.
    auto deadline = std::chrono::steady_clock::now() + to_millis(kPortFileWaitSeconds);
    while (!file_exists("port.txt")) {
        if (!chatsim_.running()) {
            return ::testing::AssertionFailure()
                   << "chatsim ended before listening" << diagnostics();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return ::testing::AssertionFailure() << "chatsim wrote no port file" << diagnostics();
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // std::stoi reads the leading decimal digits of the file and throws if there are none.
    port_ = static_cast<std::uint16_t>(std::stoi(read_file("port.txt")));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult E2eRun::start_bot() {
    std::vector<std::pair<std::string, std::string>> bot_env;
    // FAKETIME "+0 x10" keeps the start time and speeds the bot's clock tenfold.
    if (options_.faketime_rate) {
        auto library = faketime_library();
        if (!library) return ::testing::AssertionFailure() << kFaketimePackageHint;
        // The ASAN_OPTIONS inherited from the environment is dropped by the override in start(),
        // so its value is carried into the new one.
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        // A sanitizer build insists on its runtime being loaded first; the
        // preloaded clock library must be allowed ahead of it.
        asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
        bot_env = {{"LD_PRELOAD", *library},
                   {"FAKETIME", "+0 " + *options_.faketime_rate},
                   {"ASAN_OPTIONS", asan}};
    }

    std::string config = options_.config;
    if (!config.empty() && config.back() != '\n') config += '\n';
    if (!has_server_line(config)) config += "SERVER 127.0.0.1\n";
    // port_ is set by start_chatsim; calling start_bot alone writes PORT 0.
    config += "PORT " + std::to_string(port_) + "\n";
    if (!write_text_file(dir_ / "config.txt", config)) {
        return ::testing::AssertionFailure() << "cannot write config.txt";
    }

    if (!std::filesystem::exists(CHANNELBOT_BINARY)) return missing_program(CHANNELBOT_BINARY);
    ChildProcess::Spec bot;
    bot.argv = {CHANNELBOT_BINARY};
    for (const std::string& arg : options_.bot_args) {
        bot.argv.push_back(replace_all(arg, "@DIR@", dir_.string()));
    }
    bot.extra_env = bot_env;
    // Test-supplied variables come after the faketime ones in the child's environment.
    bot.extra_env.insert(bot.extra_env.end(), options_.bot_env.begin(), options_.bot_env.end());
    bot.cwd = options_.bot_cwd ? *options_.bot_cwd : dir_;
    bot.output = dir_ / "console.txt";
    bot.stdin_pipe = options_.stdin_pipe;
    bot.output_through_pipe = options_.console_through_pipe;
    bot.output_unread = options_.console_unread;
    bot.closed_fds = options_.bot_closed_fds;
    bot.file_size_limit = options_.bot_file_size_limit;
    std::string error;
    if (!bot_.start(bot, error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult E2eRun::chatsim_passed(double seconds) {
    // On a time-out chatsim is killed, so the diagnostics show a final status instead of
    // "running".
    auto status = chatsim_.wait_for(to_millis(seconds));
    if (!status) {
        chatsim_.kill_now();
        return ::testing::AssertionFailure()
               << "chatsim did not finish within " << seconds << " s" << diagnostics();
    }
    if (!status->exited || status->code != 0) {
        return ::testing::AssertionFailure() << "chatsim: " << status->describe() << diagnostics();
    }
    return ::testing::AssertionSuccess();
}

std::optional<ExitStatus> E2eRun::wait_chatsim(double seconds) {
    return chatsim_.wait_for(to_millis(seconds));
}

std::optional<ExitStatus> E2eRun::wait_bot(double seconds) {
    return bot_.wait_for(to_millis(seconds));
}

namespace {

// Rereads the whole text on each poll and checks at least once, even with a zero wait.
bool wait_until_shown(const std::function<std::string()>& read, std::string_view text,
                      double seconds) {
    auto deadline = std::chrono::steady_clock::now() + to_millis(seconds);
    for (;;) {
        if (read().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

// The lambdas capture this, so each poll rereads the current file in the run's folder.
bool E2eRun::wait_for_chatsim_output(std::string_view text, double seconds) {
    return wait_until_shown([this] { return chatsim_output(); }, text, seconds);
}

bool E2eRun::wait_for_console(std::string_view text, double seconds) {
    return wait_until_shown([this] { return console(); }, text, seconds);
}

bool E2eRun::wait_for_recorded(std::string_view text, double seconds) {
    return wait_until_shown([this] { return recorded(); }, text, seconds);
}

}  // namespace channelbot::e2e
