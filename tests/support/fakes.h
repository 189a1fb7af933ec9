#pragma once

// In-memory stand-ins for the platform layer. Nothing here sleeps, touches
// the network or writes a real file.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/reload_signal.h"
#include "platform/service_notifier.h"
#include "platform/services.h"

namespace channelbot::testing {

// 2000-01-01 00:00:00 UTC, a round starting point for tests.
inline constexpr Ticks kTestEpoch = 125911584000000000ULL;
// Where the fake steady clock starts: one day after its (arbitrary) zero.
inline constexpr Ticks kTestSteadyStart = 86400ULL * kTicksPerSecond;

// Two clocks: `now` is the wall clock, `steady` the one that only moves
// forward. Time passing (advance_seconds, a pause) moves both; a test steps
// the wall clock alone by changing `now` or with step_wall_seconds, as a
// time sync would.
class FakeClock : public Clock {
  public:
    Ticks now = kTestEpoch;
    // An origin of its own, far from the wall clock's, so that a duration
    // measured against the wrong clock shows at once.
    Ticks steady = kTestSteadyStart;
    Ticks now_ticks() override { return now; }
    Ticks steady_ticks() override { return steady; }
    void advance_seconds(std::int64_t s) {
        const Ticks d = static_cast<Ticks>(s * static_cast<std::int64_t>(kTicksPerSecond));
        now += d;
        steady += d;
    }
    void advance_ms(std::int64_t ms) {
        const Ticks d = static_cast<Ticks>(ms * static_cast<std::int64_t>(kTicksPerSecond / 1000));
        now += d;
        steady += d;
    }
    void step_wall_seconds(std::int64_t s) {
        now += static_cast<Ticks>(s * static_cast<std::int64_t>(kTicksPerSecond));
    }
};

// Records every pause and, when given a clock, moves it on by the pause.
class FakeSleeper : public Sleeper {
  public:
    explicit FakeSleeper(FakeClock* clock = nullptr) : clock_(clock) {}
    std::vector<std::uint32_t> pauses;
    // Off: a pause leaves the clock where it was (a test that compares runs
    // whose lines are paced at different moments).
    bool moves_clock = true;
    // Called with every pause, once the clock has moved on.
    std::function<void(std::uint32_t)> on_sleep;
    void sleep_ms(std::uint32_t ms) override;

  private:
    FakeClock* clock_;
};

class FakeConsole : public Console {
  public:
    std::string output;
    std::deque<int> keys;
    bool terminal = true;  // false: a pipe, a file, a journal
    // Bytes the console still takes before nobody reads it any more (none:
    // no limit); each write takes what fits, as a full pipe would.
    std::optional<std::size_t> room;
    std::size_t write(std::string_view text) override;
    bool is_terminal() const override { return terminal; }
    bool key_waiting() override { return !keys.empty(); }
    int read_key() override;
    void type(std::string_view text);
};

class FakeStopSignal;

// A scripted network. Hosts are looked up in `hosts`; a host not listed
// fails to resolve (names) or to connect (dotted numbers).
class FakeNetwork : public Network {
  public:
    struct Connection {
        std::deque<std::string> incoming;  // chunks, one per receive
        bool closed_by_server = false;     // once `incoming` is drained
        std::string sent;                  // every byte the client sent
        bool send_fails = false;
        bool open = true;
    };
    struct Host {
        bool resolves = true;
        bool accepts = true;
        // False: a connect gets no answer at all (a firewall that drops the
        // packets) and waits for kConnectTimeoutMs, or until a stop.
        bool answers = true;
        // The addresses a name stands for, in the order they are tried
        // (shown as 2001:db8::N and 192.0.2.N); those of a refused family
        // refuse whatever `accepts` says.
        std::vector<NetAddress::Family> families = {NetAddress::Family::ipv4};
        std::set<NetAddress::Family> refused_families;
        // Chunks each new connection to this host receives.
        std::vector<std::deque<std::string>> sessions;
        bool close_after_script = true;
    };

    bool start_succeeds = true;
    std::map<std::string, Host> hosts;
    std::vector<std::string> resolved;             // names looked up
    std::vector<std::string> attempts;             // hosts connected to, in order
    std::vector<std::string> attempted_addresses;  // address_text of each attempt
    std::vector<std::shared_ptr<Connection>> connections;
    int open_failures = 0;  // open_tcp fails this many times
    // Called at every time-out of wait_readable (a test may end the session).
    std::function<void()> on_idle;
    // The next this many waits are cut short by a signal at once, whatever
    // is waiting to be read; `on_interrupt` is called at each.
    int interrupted_waits = 0;
    std::function<void()> on_interrupt;
    FakeClock* clock = nullptr;  // advanced by the time-out of every timed-out wait
    // A stop signal ends a connect that gets no answer, as the real one does.
    FakeStopSignal* stop = nullptr;
    // Called as a connect to a host that does not answer begins to wait (a
    // test may raise a signal there).
    std::function<void()> on_connect_wait;
    static constexpr std::int64_t kConnectTimeoutMs = 10000;
    // Called with every piece sent, before it is added to `sent`.
    std::function<void(std::string_view)> on_send;

    bool start() override { return start_succeeds; }
    NetAddress dotted_to_address(const std::string& host) override;
    std::vector<NetAddress> resolve(const std::string& host) override;
    std::string address_text(const NetAddress& address) override;
    SocketHandle open_tcp(NetAddress::Family family) override;
    // A host that does not accept refuses, as a closed port would.
    ConnectOutcome connect(SocketHandle sock, const NetAddress& address,
                           std::uint16_t port) override;
    WaitResult wait_readable(SocketHandle sock, int timeout_ms) override;
    long receive(SocketHandle sock, char* buffer, std::size_t size) override;
    long send(SocketHandle sock, const char* data, std::size_t size) override;
    void close(SocketHandle sock) override;

    // The connection behind a socket handle.
    Connection* connection(SocketHandle sock);
    // Everything sent on all connections, in order.
    std::string all_sent() const;
    std::uint16_t last_port = 0;

  private:
    // The fake addresses: which host, and its how-manieth address.
    NetAddress address_of(const std::string& host, NetAddress::Family family, std::size_t index);
    std::vector<std::pair<std::string, std::size_t>> address_owners_;
    std::map<SocketHandle, std::string> pending_host_;
    std::map<SocketHandle, std::shared_ptr<Connection>> by_socket_;
    std::map<std::string, std::size_t> sessions_used_;
    SocketHandle next_socket_ = 3;
};

// Files kept in memory, with a failure injectable at every step.
class MemoryFileSystem : public FileSystem {
  public:
    std::map<std::string, std::string> files;
    std::set<std::string> unreadable;   // exist but cannot be read
    std::set<std::string> not_regular;  // FIFOs, folders, devices: never read

    // Permission bits and owners of the files that have them set; a file
    // without an entry has kDefaultAttributes.
    std::map<std::string, FileAttributes> file_attributes;
    static constexpr FileAttributes kDefaultAttributes{0600, 1000, 1000};
    std::set<std::string> directories;
    // Folders in which no file can be made (a read-only disk).
    std::set<std::string> read_only_folders;
    std::set<std::string> locked;  // lock files held (by any instance)
    bool lock_fails = false;       // the lock file cannot be opened

    enum class Step { create, write, sync, close, rename, sync_directory, link, make_directory };
    std::set<Step> failing_steps;
    // Only fail these steps for files with this name (empty: any file).
    std::string fail_only_for;
    // A write that fails still stores this many bytes of it (a full disk).
    std::size_t partial_write_bytes = 0;
    // No file written through create_file grows past this many bytes: the
    // write that would take it further stores what fits and fails, as at a
    // file size limit (RLIMIT_FSIZE).
    std::optional<std::size_t> size_limit;
    std::vector<std::string> operations;  // "create x", "rename a b", ...

    ReadResult read_file(const std::string& name) override;
    std::unique_ptr<WritableFile> create_file(const std::string& name) override;
    bool rename_file(const std::string& from, const std::string& to) override;
    bool remove_file(const std::string& name) override;
    bool sync_directory_of(const std::string& name) override;
    AppendResult append_file(const std::string& name, std::string_view data) override;
    // As append_file; `failing_syncs` (counted down) make the flush fail
    // after the data went in, as a disk that reports an error at fsync.
    AppendResult append_file_durably(const std::string& name, std::string_view data) override;
    int failing_syncs = 0;
    // Durable appends that worked, by file: what a crash would leave of it.
    std::map<std::string, std::size_t> synced_bytes;
    std::unique_ptr<WritableFile> create_new_file(const std::string& name) override;
    std::optional<FileAttributes> attributes(const std::string& name) override;
    bool apply_attributes(const std::string& name, const FileAttributes& attributes) override;
    bool link_file(const std::string& from, const std::string& to) override;
    bool make_directory(const std::string& name) override;
    std::optional<std::vector<std::string>> list_directory(const std::string& name) override;
    LockAttempt lock_exclusive(const std::string& name) override;
    // Names append_file refuses (a log file in a missing or read-only folder).
    std::set<std::string> unappendable;
    // Bytes the disk still takes for appends (none: no limit). An append
    // stores what fits and fails when not all of it does, as on a full disk.
    std::optional<std::size_t> append_space;
    bool can_append(const std::string& name) override { return unappendable.count(name) == 0; }
    // Symbolic links whose targets are missing, by name: the target as the
    // link reads. Read, such a name is missing.
    std::map<std::string, std::string> dangling_links;
    std::optional<std::string> dangling_link(const std::string& name) override;
    // Bytes free on the disk (none: not known).
    std::optional<std::uint64_t> free_bytes;
    std::optional<std::uint64_t> free_space(const std::string&) override { return free_bytes; }
    // Why the working folder takes no file (none: it does).
    std::optional<WriteProblem> write_problem;
    std::optional<WriteProblem> folder_write_problem() override { return write_problem; }
    // TMPDIR (none: not set).
    std::optional<std::string> temp_folder;
    std::optional<std::string> temporary_folder() override { return temp_folder; }

    bool fails(Step step, const std::string& name) const;
    bool exists(const std::string& name) const { return files.count(name) != 0; }
};

// A stop signal a test raises by setting `signal`.
class FakeStopSignal : public StopSignal {
  public:
    int signal = 0;
    int received() const override { return signal; }
};

// A reload request, as SIGHUP would make one.
class FakeReloadRequests : public ReloadRequests {
  public:
    bool pending = false;  // a SIGHUP has come

  protected:
    bool take_signal() override { return std::exchange(pending, false); }
};

// Records what a service manager would be told, in the protocol's words
// ("READY=1", "STATUS=Connected", "WATCHDOG=1", "STOPPING=1").
class FakeServiceNotifier : public ServiceNotifier {
  public:
    std::vector<std::string> messages;
    std::optional<std::uint32_t> watchdog_ms;  // none: no watchdog
    void ready() override { messages.push_back("READY=1"); }
    void status(std::string_view text) override {
        messages.push_back("STATUS=" + std::string(text));
    }
    void alive() override { messages.push_back("WATCHDOG=1"); }
    void stopping() override { messages.push_back("STOPPING=1"); }
    std::optional<std::uint32_t> watchdog_interval_ms() const override { return watchdog_ms; }
};

// All fakes together, wired as Services.
struct FakeServices {
    FakeClock clock;
    FakeSleeper sleeper{&clock};
    FakeConsole console;
    FakeNetwork network;
    MemoryFileSystem files;
    FakeStopSignal stop;
    FakeReloadRequests reload;
    FakeServiceNotifier notifier;
    FakeServices() {
        network.clock = &clock;
        network.stop = &stop;
    }
    Services services() {
        return Services{clock, sleeper, console, network, files, stop, reload, notifier};
    }
};

}  // namespace channelbot::testing
