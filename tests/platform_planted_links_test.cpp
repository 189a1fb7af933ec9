// Links planted where the bot creates or replaces files, on a real scratch
// directory: the file a link points at is never written, created, removed,
// chmodded or chowned, whichever file of the bot's the link stands in for.
// Only the log file may be a link, on purpose.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "bot/channel_bot.h"
#include "db/durable_file.h"
#include "db/file_keeping.h"
#include "platform/posix_file_system.h"
#include "support/scratch_folder.h"

namespace channelbot {
namespace {

// Files are made 0644 unless told otherwise, and links planted.
class Scratch : public testing::ScratchFolder {
  public:
    void write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
        ScratchFolder::write(name, text, mode);
    }
    void link(const std::string& name, const std::string& target, bool hard) const {
        if (hard) {
            ASSERT_EQ(::link(file(target).c_str(), file(name).c_str()), 0) << name;
        } else {
            ASSERT_EQ(::symlink(file(target).c_str(), file(name).c_str()), 0) << name;
        }
    }
};

using testing::Umask;

// What a planted link points at: another file of the same user (its mode a
// mark of its own), or a name where nothing exists yet.
constexpr const char* kTarget = "elsewhere/precious.txt";
constexpr const char* kNowhere = "elsewhere/not-yet.txt";
const std::string kPrecious = "not the bot's\n";
constexpr mode_t kTargetMode = 0604;

TEST(PlantedLinks, NoFileTheBotMakesIsWrittenThroughALink) {
    Umask mask(022);
    struct Case {
        const char* label;
        const char* link;    // the name the link is planted as
        const char* target;  // kTarget or kNowhere
        // What the bot does, and what else must hold afterwards.
        std::function<void(PosixFileSystem&, const Scratch&)> act;
        bool hard = false;  // a second name for the target instead of a symbolic link
    } cases[] = {
        {"temporary database file", "databasetmp.txt", kTarget,
         [](PosixFileSystem& files, const Scratch& dir) {
             dir.write("database.txt", "old\n", 0640);
             EXPECT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", "new\n"),
                       ReplaceResult::ok);
             EXPECT_EQ(dir.read("database.txt"), "new\n");
             EXPECT_FALSE(dir.is_link("database.txt"));
             EXPECT_EQ(dir.mode_of("database.txt"), 0640u);  // the replaced file's mode
             EXPECT_FALSE(dir.exists("databasetmp.txt"));
         }},
        {"temporary mail file", "mailtmp.txt", kTarget,
         [](PosixFileSystem& files, const Scratch& dir) {
             EXPECT_EQ(replace_file_durably(files, "mail.txt", "mailtmp.txt", "mail\n"),
                       ReplaceResult::ok);
             EXPECT_EQ(dir.read("mail.txt"), "mail\n");
             EXPECT_EQ(dir.mode_of("mail.txt"), 0600u);  // a file of the bot's own
             EXPECT_FALSE(dir.exists("mailtmp.txt"));
         }},
        {"temporary mail file as a second name of another file", "mailtmp.txt", kTarget,
         [](PosixFileSystem& files, const Scratch& dir) {
             EXPECT_EQ(replace_file_durably(files, "mail.txt", "mailtmp.txt", "mail\n"),
                       ReplaceResult::ok);
             EXPECT_EQ(dir.read("mail.txt"), "mail\n");
             EXPECT_EQ(dir.mode_of("mail.txt"), 0600u);
         },
         true},
        {"temporary file pointing nowhere yet", "databasetmp.txt", kNowhere,
         [](PosixFileSystem& files, const Scratch& dir) {
             EXPECT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", "new\n"),
                       ReplaceResult::ok);
             EXPECT_EQ(dir.read("database.txt"), "new\n");
         }},
        // Replaced by a regular file of the bot's own, private: the mode of
        // whatever the link points at is not copied.
        {"database file itself", "database.txt", kTarget,
         [](PosixFileSystem& files, const Scratch& dir) {
             EXPECT_EQ(replace_file_durably(files, "database.txt", "databasetmp.txt", "new\n"),
                       ReplaceResult::ok);
             EXPECT_FALSE(dir.is_link("database.txt"));
             EXPECT_EQ(dir.read("database.txt"), "new\n");
             EXPECT_EQ(dir.mode_of("database.txt"), 0600u);
         }},
        {"mail file itself", "mail.txt", kTarget,
         [](PosixFileSystem& files, const Scratch& dir) {
             EXPECT_EQ(replace_file_durably(files, "mail.txt", "mailtmp.txt", "mail\n"),
                       ReplaceResult::ok);
             EXPECT_FALSE(dir.is_link("mail.txt"));
             EXPECT_EQ(dir.read("mail.txt"), "mail\n");
             EXPECT_EQ(dir.mode_of("mail.txt"), 0600u);
         }},
        // Taken as a name in use: the copy goes beside it.
        {"damaged-lines copy", "database.txt.damaged-20261212-213700", kTarget,
         [](PosixFileSystem& files, const Scratch& dir) {
             EXPECT_EQ(keep_copy(files, "database.txt.damaged-20261212-213700", "damaged\n"),
                       std::optional<std::string>("database.txt.damaged-20261212-213700-2"));
             EXPECT_EQ(dir.read("database.txt.damaged-20261212-213700-2"), "damaged\n");
         }},
        {"damaged-lines copy pointing nowhere yet", "mail.txt.damaged-20261212-213700", kNowhere,
         [](PosixFileSystem& files, const Scratch& dir) {
             EXPECT_EQ(keep_copy(files, "mail.txt.damaged-20261212-213700", "damaged\n"),
                       std::optional<std::string>("mail.txt.damaged-20261212-213700-2"));
             EXPECT_EQ(dir.read("mail.txt.damaged-20261212-213700-2"), "damaged\n");
         }},
        {"daily backup", "backups/database-20261212.txt", kNowhere,
         [](PosixFileSystem& files, const Scratch& dir) {
             dir.write("database.txt", "today\n", 0600);
             EXPECT_NE(keep_daily_backup(files, "database.txt", "backups/database-20261212.txt"),
                       BackupResult::made);
         }},
        {"lock file", "channelbot.lock", kTarget,
         [](PosixFileSystem& files, const Scratch&) {
             EXPECT_EQ(files.lock_exclusive("channelbot.lock").status, LockStatus::failed);
         }},
        {"lock file pointing nowhere yet", "channelbot.lock", kNowhere,
         [](PosixFileSystem& files, const Scratch&) {
             EXPECT_EQ(files.lock_exclusive("channelbot.lock").status, LockStatus::failed);
         }},
        // A temporary file swapped for a link between its creation and the
        // setting of its mode: the link's target keeps its own.
        {"mode set on a swapped temporary file", "databasetmp.txt", kTarget,
         [](PosixFileSystem& files, const Scratch&) {
             EXPECT_FALSE(files.apply_attributes("databasetmp.txt", FileAttributes{0666, 0, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch dir;
        PosixFileSystem files(dir.path());
        ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.file("backups").c_str(), 0700), 0);
        dir.write(kTarget, kPrecious, kTargetMode);
        dir.link(c.link, c.target, c.hard);

        c.act(files, dir);

        EXPECT_EQ(dir.read(kTarget), kPrecious);
        EXPECT_EQ(dir.mode_of(kTarget), kTargetMode);
        EXPECT_FALSE(dir.exists(kNowhere)) << "created through the link";
    }
}

// A backups folder that is a link to another folder: nothing is kept in
// that folder, and none of its files is pruned as an old backup.
TEST(PlantedLinks, ABackupsFolderThatIsALinkIsNotUsed) {
    Scratch dir;
    PosixFileSystem files(dir.path());
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    for (int day = 1; day <= 9; ++day) {
        dir.write("elsewhere/database-2026120" + std::to_string(day) + ".txt", "theirs\n");
    }
    dir.link("backups", "elsewhere", false);
    dir.write("database.txt", "today\n", 0600);

    EXPECT_EQ(keep_daily_backup(files, "database.txt", "backups/database-20261212.txt"),
              BackupResult::failed);
    EXPECT_FALSE(dir.exists("elsewhere/database-20261212.txt"));
    for (int day = 1; day <= 9; ++day) {
        EXPECT_EQ(dir.read("elsewhere/database-2026120" + std::to_string(day) + ".txt"), "theirs\n")
            << day;
    }
}

// The operator may point the log wherever they like.
TEST(PlantedLinks, TheLogFileMayStayALink) {
    Scratch dir;
    PosixFileSystem files(dir.path());
    ASSERT_EQ(::mkdir(dir.file("logs").c_str(), 0755), 0);
    dir.write("logs/bot.log", "earlier\n");
    dir.link("bot.log", "logs/bot.log", false);
    ASSERT_TRUE(files.append_file("bot.log", "line\n"));
    EXPECT_TRUE(dir.is_link("bot.log"));
    EXPECT_EQ(dir.read("logs/bot.log"), "earlier\nline\n");
}

}  // namespace
}  // namespace channelbot
