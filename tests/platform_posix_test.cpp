// The POSIX layer against the real OS: pipes for the console, a scratch
// directory for files, and a tiny tmpfs (when the test may mount one) for a
// disk that runs full in the middle of a save.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log_file.h"
#include "bot/bot_parts.h"
#include "db/durable_file.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/posix_file_system.h"
#include "support/fakes.h"
#include "support/in_child.h"
#include "support/scratch_folder.h"

namespace channelbot {
namespace {

using ScratchDir = testing::ScratchFolder;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        if (fds[0] >= 0) close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    void write_text(const std::string& s) {
        ASSERT_EQ(write(fds[1], s.data(), s.size()), (ssize_t)s.size());
    }
    void close_writer() {
        close(fds[1]);
        fds[1] = -1;
    }
};

std::string read_keys(Console& console) {
    std::string keys;
    while (console.key_waiting()) keys.push_back(static_cast<char>(console.read_key()));
    return keys;
}

TEST(PosixConsoleInput, LineEndsFromAPipeReadAsEnterOncePerLine) {
    struct Case {
        const char* label;
        std::string input;
        std::string keys;
    };
    const Case cases[] = {
        {"LF", "hello\n", "hello\r"},
        {"CR LF is one line end", "a\r\nb\r\n", "a\rb\r"},
        {"empty lines stay", "\n\n", "\r\r"},
        {"no line end yet", "part", "part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Pipe in;
        PosixConsole console(in.fds[0], STDOUT_FILENO);
        in.write_text(c.input);
        EXPECT_EQ(read_keys(console), c.keys);
    }
}

TEST(PosixConsoleInput, EndOfInputStopsPollingWithoutEndingAnything) {
    Pipe in;
    PosixConsole console(in.fds[0], STDOUT_FILENO);
    in.write_text("x\n");
    in.close_writer();
    EXPECT_EQ(read_keys(console), "x\r");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(console.key_waiting());
}

TEST(PosixConsoleOutput, WritesReachTheDescriptorAtOnce) {
    Pipe out;
    PosixConsole console(out.fds[0], out.fds[1]);
    console.write("line\n");
    char buf[16] = {};
    ASSERT_EQ(read(out.fds[0], buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf), "line\n");
}

TEST(PosixClockTicks, CountsFrom1601) {
    PosixClock clock;
    // 2020-01-01 in ticks; any machine running this is later.
    EXPECT_GT(clock.now_ticks(), 132223104000000000ULL);
}

TEST(PosixFiles, MissingIsToldApartFromUnreadable) {
    ScratchDir dir;
    PosixFileSystem files(dir.path());
    EXPECT_EQ(files.read_file("absent.txt").status, ReadStatus::missing);
    EXPECT_EQ(files.read_file("absent/config.txt").status, ReadStatus::missing);
    dir.write("plain", "x");
    EXPECT_EQ(files.read_file("plain/config.txt").status, ReadStatus::error);
    ASSERT_TRUE(files.append_file("log.txt", "a"));
    ASSERT_TRUE(files.append_file("log.txt", "b\n"));
    ReadResult r = files.read_file("log.txt");
    EXPECT_EQ(r.status, ReadStatus::ok);
    EXPECT_EQ(r.content, "ab\n");
}

// Opening a FIFO to read waits for a writer, for ever if none comes: the
// bot would freeze at a SIGHUP and --check would never return. Run in a
// child that an alarm ends should a read hang.
TEST(PosixFiles, OnlyRegularFilesAreReadAndNothingElseIsWaitedOn) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("config.txt").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("database.txt").c_str(), 0700), 0);
    ASSERT_EQ(symlink("config.txt", dir.file("mail.txt").c_str()), 0);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    const std::string socket_path = dir.file("socket.txt");
    ASSERT_LT(socket_path.size(), sizeof at.sun_path);
    std::memcpy(at.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    dir.write("regular.txt", "text\n");

    const char* const names[] = {"config.txt (a FIFO)", "database.txt (a folder)",
                                 "mail.txt (a link to the FIFO)", "socket.txt (a socket)",
                                 "/dev/null (a device)"};
    const char* const paths[] = {"config.txt", "database.txt", "mail.txt", "socket.txt",
                                 "/dev/null"};
    const int result = testing::run_in_child(
        [&] {
            PosixFileSystem files(dir.path());
            for (int i = 0; i < 5; ++i) {
                if (files.read_file(paths[i]).status != ReadStatus::not_regular) return i + 1;
            }
            const ReadResult regular = files.read_file("regular.txt");
            return regular.status == ReadStatus::ok && regular.content == "text\n" ? 0 : 10;
        },
        5);
    close(listening);
    ASSERT_NE(result, 128 + SIGALRM) << "a read waited";
    ASSERT_NE(result, 10) << "a regular file was not read";
    EXPECT_EQ(result, 0) << "not reported as not_regular: " << names[result - 1];
}

// A log file that is a FIFO without a reader fails at once rather than hold
// every line the bot logs.
TEST(PosixFiles, AnAppendNeverWaitsForAReader) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("bot.log").c_str(), 0600), 0);
    const int result = testing::run_in_child(
        [&] {
            PosixFileSystem files(dir.path());
            const AppendResult appended = files.append_file("bot.log", "line\n");
            return !appended.ok && appended.written == 0 ? 0 : 1;
        },
        5);
    EXPECT_EQ(result, 0) << (result == 128 + SIGALRM ? "the append waited" : "it succeeded");
}

TEST(PosixConsoleOutput, TellsATerminalFromAPipe) {
    Pipe out;
    EXPECT_FALSE(PosixConsole(out.fds[0], out.fds[1]).is_terminal());
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) close(master);
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    EXPECT_TRUE(PosixConsole(out.fds[0], terminal).is_terminal());
    close(terminal);
    close(master);
}

// A pipe nobody reads (`channelbot | sleep 1e6`): once it is full, a
// write takes nothing and returns at once; what it takes is whole pieces
// from the start of the text. In a child, so that a write that waits ends
// by the alarm instead of holding the test binary.
TEST(PosixConsoleOutput, APipeNobodyReadsIsNeverWaitedOn) {
    Pipe out;
    const int capacity = fcntl(out.fds[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const int code = testing::run_in_child(
        [&out, capacity] {
            PosixConsole console(out.fds[0], out.fds[1]);
            const std::string line = std::string(99, 'x') + "\n";
            std::size_t taken = 0;
            int refused = 0;
            for (int i = 0; i < 3 * capacity / 100; ++i) {
                const std::size_t n = console.write(line);
                // Whole pieces or nothing: this one is smaller than PIPE_BUF.
                if (n != 0 && n != line.size()) return 2;
                taken += n;
                if (n == 0) ++refused;
            }
            // The pipe took some, at most what fits, and refused the rest
            // without waiting.
            return taken >= 4096 && taken <= static_cast<std::size_t>(capacity) && refused > 0 ? 0
                                                                                               : 1;
        },
        10);
    EXPECT_EQ(code, 0) << "the child failed, or hung on a full pipe";
}

// Ctrl-S in the bot's terminal would pause its output, and a paused
// terminal takes no write: the mode taken for the keys turns that flow
// control off (and puts it back when it goes), and a terminal paused all
// the same (by another program), or one whose reader has stalled, is not
// waited on.
TEST(PosixConsoleOutput, CtrlSCannotPauseTheBot) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) close(master);
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(terminal, &before), 0);
    ASSERT_NE(before.c_iflag & IXON, 0u) << "a new terminal has flow control on";
    {
        PosixConsole console(terminal, terminal);
        termios during{};
        ASSERT_EQ(tcgetattr(terminal, &during), 0);
        EXPECT_EQ(during.c_iflag & IXON, 0u);
        const int code = testing::run_in_child(
            [&console, terminal] {
                if (tcflow(terminal, TCOOFF) != 0) return 2;
                std::size_t taken = 0;
                for (int i = 0; i < 1000; ++i) taken += console.write(std::string(99, 'y') + "\n");
                return taken < 1000 * 100 ? 0 : 1;
            },
            10);
        EXPECT_EQ(code, 0) << "the child failed, or hung on a paused terminal";
        (void)tcflow(terminal, TCOON);
        // A terminal whose reader has stalled (nothing reads the master
        // side here): its buffer fills, and then it takes nothing more.
        const int stalled = testing::run_in_child(
            [&console] {
                const std::string line = std::string(99, 'z') + "\n";
                std::size_t taken = 0;
                int refused = 0;
                for (int i = 0; i < 10000; ++i) {
                    const std::size_t n = console.write(line);
                    taken += n;
                    if (n < line.size()) ++refused;
                }
                return taken > 0 && refused > 0 ? 0 : 1;
            },
            10);
        EXPECT_EQ(stalled, 0) << "the child failed, or hung on a terminal nobody reads";
    }
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_NE(after.c_iflag & IXON, 0u) << "the mode is restored when the console goes";
    close(terminal);
    close(master);
}

TEST(PosixFiles, DurableReplacementOnARealDirectory) {
    ScratchDir dir;
    PosixFileSystem files(dir.path());
    ASSERT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", "one\n"),
              ReplaceResult::ok);
    ASSERT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", "two\n"),
              ReplaceResult::ok);
    EXPECT_EQ(slurp(dir.file("database.txt")), "two\n");
    EXPECT_NE(access(dir.file("databasetmp.txt").c_str(), F_OK), 0);
}

// A 64 KiB tmpfs in a scratch folder, unmounted when it goes. Mounting
// needs rights a test may not have: the test then skips.
class SmallDisk {
  public:
    SmallDisk() : path_(dir_.file("small")) {
        folder_made_ = mkdir(path_.c_str(), 0755) == 0;
        mounted_ = folder_made_ && mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount(path_.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool folder_made() const { return folder_made_; }
    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }

  private:
    ScratchDir dir_;
    std::string path_;
    bool folder_made_ = false;
    bool mounted_ = false;
};

TEST(PosixFiles, ADiskThatRunsFullKeepsTheOldFileByteForByte) {
    SmallDisk disk;
    ASSERT_TRUE(disk.folder_made());
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string& mnt = disk.path();

    PosixFileSystem files(mnt);
    const std::string old_content(40 * 1024, 'o');
    ASSERT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", old_content),
              ReplaceResult::ok);
    // Both versions cannot fit at once: the write of the new one runs out of space.
    const std::string new_content(40 * 1024, 'n');
    EXPECT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", new_content),
              ReplaceResult::write_failed);
    EXPECT_EQ(slurp(mnt + "/database.txt"), old_content);
    EXPECT_NE(access((mnt + "/databasetmp.txt").c_str(), F_OK), 0);

    // The bot's own save of a database that no longer fits says so and
    // leaves the file it had.
    testing::FakeServices fakes;
    BotParts bot(Services{fakes.clock, fakes.sleeper, fakes.console, fakes.network, files,
                          fakes.stop, fakes.reload, fakes.notifier});
    for (int i = 0; i < 1500; ++i)
        bot.users().add_new("user" + std::to_string(i), Guest, fakes.clock.now);
    EXPECT_FALSE(bot.store.save());
    EXPECT_EQ(fakes.console.output, "Couldn't write database file!!\n");
    EXPECT_EQ(slurp(mnt + "/database.txt"), old_content);
    EXPECT_NE(access((mnt + "/databasetmp.txt").c_str(), F_OK), 0);
}

// The log on a disk that runs full in the middle of a line: the file keeps
// its form (every line dated, the cut one ended), and once there is room
// again a line counts what the log missed.
TEST(PosixFiles, ALogOnADiskThatRunsFullCountsTheLinesItMissed) {
    SmallDisk disk;
    ASSERT_TRUE(disk.folder_made());
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string& mnt = disk.path();

    PosixFileSystem files(mnt);
    testing::FakeClock clock;
    LogFile log(files, clock);
    log.set_name("bot.log");
    ASSERT_TRUE(log.append("Started\n"));
    // Whatever the log's last block does not hold is taken.
    {
        std::ofstream filler(mnt + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    int written = 0;
    int missed = 0;
    for (int i = 0; i < 400; ++i) {
        const bool ok = log.append("Line number " + std::to_string(i) + " of many\n");
        if (ok && missed > 0) FAIL() << "a line reached a full disk";
        (ok ? written : missed) += 1;
    }
    ASSERT_GT(written, 0);
    ASSERT_GT(missed, 0) << "the disk never ran full";
    ASSERT_EQ(unlink((mnt + "/filler").c_str()), 0);
    clock.advance_seconds(12 * 3600);
    ASSERT_TRUE(log.append("Database saved again\n"));

    const std::string text = slurp(mnt + "/bot.log");
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    ASSERT_GE(all.size(), 3u);
    for (const std::string& l : all) {
        EXPECT_TRUE(l.rfind("2000-01-01 00:00:00 ", 0) == 0 ||
                    l.rfind("2000-01-01 12:00:00 ", 0) == 0)
            << "a line without its date: " << l;
    }
    EXPECT_EQ(all[all.size() - 2], "2000-01-01 12:00:00 The log missed " + std::to_string(missed) +
                                       " lines while the disk was full");
    EXPECT_EQ(all.back(), "2000-01-01 12:00:00 Database saved again");
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace channelbot
