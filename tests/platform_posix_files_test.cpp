// The file-keeping calls of the POSIX layer against a real scratch
// directory: modes and owners kept by a replacement, private new files,
// links, folders, and the lock that keeps a second bot out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bot/channel_bot.h"
#include "db/durable_file.h"
#include "db/file_keeping.h"
#include "platform/posix_file_system.h"
#include "support/scratch_folder.h"

namespace channelbot {
namespace {

using Scratch = testing::ScratchFolder;
using testing::Umask;

TEST(PosixFileKeeping, AReplacedFileKeepsItsModeAndANewFileIsPrivate) {
    Scratch dir;
    Umask mask(022);
    PosixFileSystem files(dir.path());
    dir.write("database.txt", "old\n");
    ASSERT_EQ(::chmod(dir.file("database.txt").c_str(), 0640), 0);
    const struct stat before = dir.stat_of("database.txt");

    ASSERT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", "new\n"),
              ReplaceResult::ok);
    EXPECT_EQ(dir.read("database.txt"), "new\n");
    const struct stat after = dir.stat_of("database.txt");
    EXPECT_NE(after.st_ino, before.st_ino);  // really replaced
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);

    // A file the program creates: mail.txt and the log file.
    ASSERT_EQ(replace_file_durably(files, "mail.txt", "mailtmp.txt", "mail\n"), ReplaceResult::ok);
    EXPECT_EQ(dir.stat_of("mail.txt").st_mode & 07777, 0600u);
    ASSERT_TRUE(files.append_file("bot.log", "line\n"));
    EXPECT_EQ(dir.stat_of("bot.log").st_mode & 07777, 0600u);
}

TEST(PosixFileKeeping, NewFilesLinksFoldersAndListings) {
    Scratch dir;
    PosixFileSystem files(dir.path());
    dir.write("a.txt", "first\n");

    EXPECT_EQ(files.create_new_file("a.txt"), nullptr);  // never replaces
    EXPECT_EQ(dir.read("a.txt"), "first\n");
    ASSERT_EQ(keep_copy(files, "a.txt", "second\n"), std::optional<std::string>("a.txt-2"));
    EXPECT_EQ(dir.read("a.txt-2"), "second\n");

    EXPECT_FALSE(files.list_directory("sub"));
    ASSERT_TRUE(files.make_directory("sub"));
    ASSERT_TRUE(files.make_directory("sub"));  // already there is fine
    EXPECT_EQ(dir.stat_of("sub").st_mode & 0077, 0u);
    ASSERT_TRUE(files.link_file("a.txt", "sub/b.txt"));
    EXPECT_FALSE(files.link_file("a.txt", "sub/b.txt"));
    EXPECT_EQ(dir.stat_of("sub/b.txt").st_ino, dir.stat_of("a.txt").st_ino);
    std::optional<std::vector<std::string>> names = files.list_directory("sub");
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>{"b.txt"});

    EXPECT_FALSE(files.attributes("missing.txt"));
    ASSERT_TRUE(files.attributes("a.txt"));
}

TEST(PosixFileKeeping, ABackupKeepsTheOldFileAcrossTheReplacement) {
    Scratch dir;
    PosixFileSystem files(dir.path());
    dir.write("database.txt", "yesterday\n");
    ASSERT_EQ(keep_daily_backup(files, "database.txt", "backups/database-20000101.txt"),
              BackupResult::made);
    ASSERT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", "today\n"),
              ReplaceResult::ok);
    EXPECT_EQ(dir.read("backups/database-20000101.txt"), "yesterday\n");
    EXPECT_EQ(dir.read("database.txt"), "today\n");
    EXPECT_EQ(keep_daily_backup(files, "database.txt", "backups/database-20000101.txt"),
              BackupResult::already_made);
}

// A file of several megabytes written in pieces is handed to the disk while
// it is still being written; what lands must be every byte, in order.
TEST(PosixFileKeeping, AFileWrittenInManyPiecesLandsWhole) {
    Scratch dir;
    PosixFileSystem files(dir.path());
    std::string content;
    for (int i = 0; content.size() < 3 * 1024 * 1024 + 777; ++i) {
        content +=
            "G [01DD8AF6 B5548C53] *user" + std::to_string(i) + " nick" + std::to_string(i) + "\n";
    }
    const ContentProducer pieces = [&content](const ContentWriter& write) {
        for (std::size_t at = 0; at < content.size(); at += 100'000) {
            if (!write(std::string_view(content).substr(at, 100'000))) return false;
        }
        return true;
    };
    ASSERT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", pieces),
              ReplaceResult::ok);
    EXPECT_TRUE(dir.read("database.txt") == content);
}

TEST(PosixFileKeeping, TheLockIsExclusiveAndDiesWithItsHolder) {
    Scratch dir;
    PosixFileSystem files(dir.path());
    {
        LockAttempt first = files.lock_exclusive(kLockFile);
        ASSERT_EQ(first.status, LockStatus::acquired);
        // A second open of the file is a second bot as far as flock goes.
        EXPECT_EQ(files.lock_exclusive(kLockFile).status, LockStatus::held_elsewhere);
    }
    EXPECT_EQ(files.lock_exclusive(kLockFile).status, LockStatus::acquired);

    // A holder killed outright leaves no lock behind.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LockAttempt held = files.lock_exclusive(kLockFile);
        char c = held.status == LockStatus::acquired ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(files.lock_exclusive(kLockFile).status, LockStatus::held_elsewhere);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(files.lock_exclusive(kLockFile).status, LockStatus::acquired);

    // A folder where the lock file cannot be made.
    PosixFileSystem nowhere(dir.file("no-such-folder"));
    EXPECT_EQ(nowhere.lock_exclusive(kLockFile).status, LockStatus::failed);
}

}  // namespace
}  // namespace channelbot

namespace channelbot {
namespace {

// A file that has no business being large is judged by its size before a
// byte is read: a sparse file of 2 GB costs neither memory nor time.
TEST(PosixFileKeeping, ACappedReadKnowsAFileIsTooLargeBeforeReadingIt) {
    testing::ScratchFolder dir;
    PosixFileSystem files(dir.path());
    struct Case {
        const char* label;
        std::size_t bytes;
        std::size_t cap;
        ReadStatus status;
    };
    const Case cases[] = {
        {"below the cap", 9, 10, ReadStatus::ok},
        {"at the cap", 10, 10, ReadStatus::ok},
        {"a byte over", 11, 10, ReadStatus::too_large},
        {"empty", 0, 10, ReadStatus::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dir.write("config.txt", std::string(c.bytes, 'x'));
        const ReadResult r = files.read_file_at_most("config.txt", c.cap);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.content, c.status == ReadStatus::ok ? std::string(c.bytes, 'x') : "");
    }

    const int fd = ::open(dir.file("sparse.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{2} * 1024 * 1024 * 1024), 0);
    ::close(fd);
    EXPECT_EQ(files.read_file_at_most("sparse.txt", 1024 * 1024).status, ReadStatus::too_large);
    // What is no file is still said to be none, and a missing one missing.
    EXPECT_EQ(files.read_file_at_most(".", 10).status, ReadStatus::not_regular);
    EXPECT_EQ(files.read_file_at_most("gone.txt", 10).status, ReadStatus::missing);
}

}  // namespace
}  // namespace channelbot
