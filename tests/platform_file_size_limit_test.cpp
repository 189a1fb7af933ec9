// A file size limit (RLIMIT_FSIZE, `ulimit -f`, LimitFSIZE= in a unit) below
// the size of a data file: the save fails like one on a full disk, the old
// file stays, the temporary file goes, and the process lives on. The limit
// is set in a forked child, so that it binds nothing else.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "bot/bot_parts.h"
#include "db/database_file.h"
#include "db/durable_file.h"
#include "platform/posix_file_system.h"
#include "support/bot_harness.h"
#include "support/fakes.h"
#include "support/scratch_folder.h"

namespace channelbot {
namespace {

using Scratch = testing::ScratchFolder;

struct ChildEnd {
    bool exited = false;
    int code = -1;
    int signal = 0;
};

constexpr rlim_t kLimit = 4096;

// Runs `body` in a child whose writes may not take a file beyond kLimit
// bytes, with SIGXFSZ ignored as the program ignores it at start (or left at
// its default, which ends the process). The child's exit status is what
// `body` returns.
ChildEnd run_limited(bool ignore_signal, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kLimit) ::_exit(101);
        limit.rlim_cur = kLimit;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(102);
        if (ignore_signal) {
            ignore_file_size_signal();
        } else {
            ::signal(SIGXFSZ, SIG_DFL);
        }
        ::_exit(body());
    }
    ChildEnd end;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return end;
    end.exited = WIFEXITED(status);
    if (end.exited) end.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

TEST(FileSizeLimit, AReplacementPastTheLimitFailsLikeAFullDisk) {
    struct Case {
        const char* label;
        std::size_t size;  // of the new content
        bool ignored;
        ReplaceResult result;  // when the child lives
        bool killed;           // by SIGXFSZ
    } cases[] = {
        {"one byte below the limit", kLimit - 1, true, ReplaceResult::ok, false},
        {"exactly at the limit", kLimit, true, ReplaceResult::ok, false},
        {"one byte past the limit", kLimit + 1, true, ReplaceResult::write_failed, false},
        {"far past the limit", 5 * kLimit, true, ReplaceResult::write_failed, false},
        // What the program did before it ignored the signal.
        {"past the limit, signal at its default", kLimit + 1, false, ReplaceResult::ok, true},
    };
    for (const Case& c : cases) {
        for (const char* name : {"database.txt", "mail.txt"}) {
            SCOPED_TRACE(std::string(c.label) + ", " + name);
            const std::string temp =
                std::string(name) == "database.txt" ? "databasetmp.txt" : "mailtmp.txt";
            Scratch dir;
            const std::string old_content = "old content\n";
            dir.write(name, old_content);
            const std::string new_content(c.size, 'n');

            const ChildEnd end = run_limited(c.ignored, [&] {
                PosixFileSystem files(dir.path());
                return static_cast<int>(replace_file_durably(files, name, temp, new_content));
            });
            if (c.killed) {
                EXPECT_FALSE(end.exited);
                EXPECT_EQ(end.signal, SIGXFSZ);
                EXPECT_EQ(dir.read(name), old_content);
                continue;
            }
            ASSERT_TRUE(end.exited) << "signal " << end.signal;
            EXPECT_EQ(end.code, static_cast<int>(c.result));
            EXPECT_EQ(dir.read(name), c.result == ReplaceResult::ok ? new_content : old_content);
            EXPECT_FALSE(dir.exists(temp));
        }
    }
}

// The bot's own save under the limit: reported as a failed write, the old
// database.txt kept byte for byte, and the bot still there to try again.
TEST(FileSizeLimit, TheBotsSaveIsRefusedAndTheBotGoesOn) {
    Scratch dir;
    const std::string old_database = "M [01BEBB4A EA8C7480] *Zed\n";
    dir.write("database.txt", old_database);

    enum Outcome { as_expected = 0, saved = 10, silent = 11, second_save_differs = 12 };
    const ChildEnd end = run_limited(true, [&] {
        testing::FakeServices fakes;
        PosixFileSystem files(dir.path());
        BotParts bot(Services{fakes.clock, fakes.sleeper, fakes.console, fakes.network, files,
                              fakes.stop, fakes.reload, fakes.notifier});
        for (int i = 0; i < 500; ++i)
            bot.users().add_new("user" + std::to_string(i), Guest, fakes.clock.now);
        if (bot.store.save()) return static_cast<int>(saved);
        if (fakes.console.output.find("Couldn't write database file!!\n") == std::string::npos)
            return static_cast<int>(silent);
        // Still running, and just as refused the next time.
        if (bot.store.save()) return static_cast<int>(second_save_differs);
        return static_cast<int>(as_expected);
    });
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.code, as_expected);
    EXPECT_EQ(dir.read("database.txt"), old_database);
    EXPECT_FALSE(dir.exists("databasetmp.txt"));
}

// A database large enough to go out in several pieces: the limit may cut
// the first piece short, or accept some and refuse a later one. Wherever it
// bites, the whole save is abandoned; a file that fits exactly is saved.
TEST(FileSizeLimit, AWriteCutShortAnywhereAbandonsTheWholeSave) {
    testing::BotHarness h;
    for (int i = 0; i < 40000; ++i)
        h.parts->users().add_new("user" + std::to_string(i), Guest, h.fakes.clock.now);
    const std::string full = format_database(h.parts->users());
    ASSERT_GT(full.size(), 2 * kDatabaseWriteChunkBytes);
    const std::string old_database = "M [01BEBB4A EA8C7480] *Zed\n";

    struct Case {
        const char* label;
        std::size_t limit;
        bool saved;
    } cases[] = {
        {"nothing fits", 0, false},
        {"the first piece cut short", kDatabaseWriteChunkBytes / 2, false},
        {"a later piece cut short", kDatabaseWriteChunkBytes + 100, false},
        {"all but the last byte", full.size() - 1, false},
        {"exactly the file", full.size(), true},
    };
    testing::MemoryFileSystem& fs = h.fakes.files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs.files[kDatabaseFile] = old_database;
        fs.size_limit = c.limit;
        h.take_console();
        EXPECT_EQ(h.parts->store.save(), c.saved);
        EXPECT_EQ(fs.files[kDatabaseFile] == full, c.saved);
        const std::string console = h.take_console();
        if (!c.saved) {
            EXPECT_EQ(fs.files[kDatabaseFile], old_database);
            // Logged when the run of failures starts, not at every try.
            EXPECT_EQ(console.find("Couldn't write database file!!\n") != std::string::npos,
                      c.limit == 0)
                << console;
        } else {
            EXPECT_EQ(console, "Database saved again\n");
        }
        EXPECT_FALSE(fs.exists(kDatabaseTempFile));
    }
}

}  // namespace
}  // namespace channelbot
