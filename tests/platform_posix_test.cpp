// The POSIX layer against the real OS: pipes for the console, a scratch
// directory for files, and a tiny tmpfs (when the test may mount one) for a
// disk that runs full in the middle of a save.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bot/channel_bot.h"
#include "db/durable_file.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/posix_file_system.h"
#include "support/fakes.h"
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
    ASSERT_EQ(mkdir(dir.file("adir").c_str(), 0755), 0);
    EXPECT_EQ(files.read_file("adir").status, ReadStatus::error);
    ASSERT_TRUE(files.append_file("log.txt", "a"));
    ASSERT_TRUE(files.append_file("log.txt", "b\n"));
    ReadResult r = files.read_file("log.txt");
    EXPECT_EQ(r.status, ReadStatus::ok);
    EXPECT_EQ(r.content, "ab\n");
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

TEST(PosixFiles, ADiskThatRunsFullKeepsTheOldFileByteForByte) {
    ScratchDir dir;
    const std::string mnt = dir.file("small");
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{mnt};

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
    ChannelBot bot(Services{fakes.clock, fakes.sleeper, fakes.console, fakes.network, files,
                            fakes.stop, fakes.reload});
    for (int i = 0; i < 1500; ++i)
        bot.users().add_new("user" + std::to_string(i), Guest, fakes.clock.now);
    EXPECT_FALSE(bot.store().save());
    EXPECT_EQ(fakes.console.output, "Couldn't write database file!!\n");
    EXPECT_EQ(slurp(mnt + "/database.txt"), old_content);
    EXPECT_NE(access((mnt + "/databasetmp.txt").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace channelbot
