// Nothing stored is lost: files that cannot be read are never saved over,
// damaged lines are kept aside before a save drops them, reloads keep what
// they should, replaced files keep their modes, one bot per folder, daily
// backups and a bound on one sender's waiting botmail.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bot/channel_bot.h"
#include "db/file_keeping.h"
#include "support/bot_harness.h"
#include "support/fakes.h"
#include "support/roster.h"
#include "support/test_helpers.h"
#include "support/wired_bot.h"

namespace channelbot {
namespace {

using testing::BotHarness;
using testing::FakeServices;
using testing::main_nicks;
using testing::MemoryFileSystem;
using testing::talk;
using testing::whisper;
using testing::WiredBot;
using Names = std::vector<std::string>;

// OWNER names Zed, who is also the Master record in kDatabase.
constexpr const char* kConfig = "SERVER sim\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n";
// The records every Startup begins with unless a test passes its own text. Tests compare the files
// with these constants to show nothing was written.
constexpr const char* kDatabase = "M [01BEBB4A EA8C7480] *Zed\nR [01BEBB4A EA8C7480] *alice\n";
// One waiting botmail. Startup leaves mail.txt absent unless a test passes text for it.
constexpr const char* kMail = "[01BEBBC6 89A28200] Zed alice read the rules\n";

// Startup builds the fakes, then the parts, then the bot over one FakeServices. The order matters:
// members are initialized in declaration order and the later two take fakes.services(). The
// constructor only plants config.txt and the data files; each test calls start_up() itself, which
// returns std::nullopt to go on or an exit code to stop.
struct Startup {
    FakeServices fakes;
    BotParts parts{fakes.services()};
    ChannelBot bot{fakes.services(), parts};
    explicit Startup(std::optional<std::string> database = kDatabase,
                     std::optional<std::string> mail = std::nullopt) {
        fakes.files.files["config.txt"] = kConfig;
        if (database) fakes.files.files[kDatabaseFile] = *database;
        if (mail) fakes.files.files[kMailFile] = *mail;
    }
    // Returns a planted or written file's text from the fake filesystem by reference.
    const std::string& file(const std::string& name) { return fakes.files.files[name]; }
};

// ---- files that must not be saved over -------------------------------------

TEST(StoredDataStartup, AnUnreadableMailFileEndsStartUpAndIsLeftUntouched) {
    Startup s(kDatabase, kMail);
    s.fakes.files.unreadable.insert(kMailFile);
    // 255 is the stop code. The unreadable mail file stops start-up before the database's start-up
    // save.
    EXPECT_EQ(s.bot.start_up(), 255);
    EXPECT_EQ(s.file(kMailFile), kMail);
    // No mail temp file exists, so no save of mail even began.
    EXPECT_FALSE(s.fakes.files.exists(kMailTempFile));
    // Not even the start-up save of the database has run.
    EXPECT_EQ(s.file(kDatabaseFile), kDatabase);
    // No connection was tried.
    EXPECT_TRUE(s.fakes.network.attempts.empty());
    EXPECT_EQ(s.fakes.console.output,
              "Started channelbot " CHANNELBOT_VERSION
              " in .\n"
              "Couldn't read mail file!!\n"
              "mail.txt exists but cannot be read; stopping so that it is not overwritten\n");
}

TEST(StoredDataStartup, DamagedLinesAreKeptByteForByteBeforeTheStartUpSave) {
    // CR LF line ends, a damaged line and a last line without a line end:
    // the copy is the file exactly as read.
    const std::string database =
        "M [01BEBB4A EA8C7480] *Zed\r\nR [01BEBB4A EA8C7480 *alice\r\n"
        "G [01BEBB4A EA8C7480] bob";
    // The added mail line has a time stamp and a sender but no recipient.
    const std::string mail = std::string(kMail) + "[01BEBBC6 89A28200] Zed\n";
    Startup s(database, mail);
    // 3723 s is 1 h 2 min 3 s past the test epoch, which gives both copies the suffix
    // -20000101-010203.
    s.fakes.clock.advance_seconds(3723);  // 01:02:03 UTC
    EXPECT_EQ(s.bot.start_up(), std::nullopt);

    // Each copy must equal the input exactly, so its CR LF pairs and its missing final line end
    // survive.
    EXPECT_EQ(s.file("database.txt.damaged-20000101-010203"), database);
    EXPECT_EQ(s.file("mail.txt.damaged-20000101-010203"), mail);
    // The save dropped the damaged line; the copy still has it.
    EXPECT_EQ(s.file(kDatabaseFile), "M [01BEBB4A EA8C7480] *Zed\nG [01BEBB4A EA8C7480] *bob\n");
    const std::string& console = s.fakes.console.output;
    EXPECT_NE(
        console.find("Skipped damaged line 2 of database.txt (time stamp not closed after two "
                     "numbers; kept in database.txt.damaged-20000101-010203)\n"),
        std::string::npos);
    EXPECT_NE(console.find("Skipped damaged line 2 of mail.txt (no recipient; kept in "
                           "mail.txt.damaged-20000101-010203)\n"),
              std::string::npos);
}

TEST(StoredDataStartup, AnEarlierCopyOfTheSameSecondIsNeverReplaced) {
    const std::string damaged = "R [01BEBB4A EA8C7480] *alice\nbroken\n";
    Startup s(damaged);
    // A copy named for this very second already exists. The new copy gets "-2" appended, and the
    // old one keeps its text.
    s.fakes.files.files["database.txt.damaged-20000101-000000"] = "an older copy\n";
    EXPECT_EQ(s.bot.start_up(), std::nullopt);
    EXPECT_EQ(s.file("database.txt.damaged-20000101-000000"), "an older copy\n");
    EXPECT_EQ(s.file("database.txt.damaged-20000101-000000-2"), damaged);
}

// Create fails for every file, so the copy of the damaged lines cannot be made and start-up stops
// with 255. In the mail case the database is sound, yet it is not saved either.
TEST(StoredDataStartup, ACopyThatCannotBeWrittenStopsStartUpBeforeAnySave) {
    struct Case {
        const char* label;
        std::string database;
        std::string mail;
        std::string last_message;
    };
    const Case cases[] = {
        {"database", "broken\n" + std::string(kDatabase), "",
         "database.txt has damaged lines that could not be kept; stopping so that they are not "
         "lost\n"},
        {"mail", kDatabase, "broken\n",
         "mail.txt has damaged lines that could not be kept; stopping so that they are not lost\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Startup s(c.database, c.mail);
        s.fakes.files.failing_steps.insert(MemoryFileSystem::Step::create);
        EXPECT_EQ(s.bot.start_up(), 255);
        EXPECT_EQ(s.file(kDatabaseFile), c.database);
        EXPECT_EQ(s.file(kMailFile), c.mail);
        const std::string& console = s.fakes.console.output;
        // Guards the substr below, which takes the tail of the console.
        ASSERT_GE(console.size(), c.last_message.size());
        EXPECT_EQ(console.substr(console.size() - c.last_message.size()), c.last_message);
    }
}

TEST(StoredDataStartup, AFileThatCannotBeReadWholeStopsStartUpWithItsOwnReason) {
    struct Case {
        const char* label;
        const char* file;
        bool not_regular;  // otherwise: exists but cannot be read
        std::string said;  // after the start line
    };
    const Case cases[] = {
        {"database.txt unreadable", kDatabaseFile, false,
         "Couldn't read database file!!\n"
         "database.txt exists but cannot be read; stopping so that it is not overwritten\n"},
        {"database.txt a FIFO or folder", kDatabaseFile, true,
         "database.txt is not a regular file; stopping so that it is not overwritten\n"},
        {"mail.txt a FIFO or folder", kMailFile, true,
         "mail.txt is not a regular file; stopping so that it is not overwritten\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Startup s(kDatabase, kMail);
        (c.not_regular ? s.fakes.files.not_regular : s.fakes.files.unreadable).insert(c.file);
        EXPECT_EQ(s.bot.start_up(), 255);
        // The whole console is compared: the start line, then the reason and nothing more. A
        // non-regular file gets no "Couldn't read" line before its reason.
        EXPECT_EQ(s.fakes.console.output,
                  "Started channelbot " CHANNELBOT_VERSION " in .\n" + c.said);
        // Nothing was saved over either file.
        EXPECT_EQ(s.file(kDatabaseFile), kDatabase);
        EXPECT_EQ(s.file(kMailFile), kMail);
        EXPECT_TRUE(s.fakes.network.attempts.empty());
    }
}

TEST(StoredDataStartup, AnUnknownStatusLetterLoadsAsBannedAndIsSaidAsCheckSaysIt) {
    const std::string database = std::string(kDatabase) +
                                 "o [01BEBB4A EA8C7480] *olga\n"
                                 "\x01 [01BEBB4A EA8C7480] *ctrl\n"
                                 "B [01BEBB4A EA8C7480] *bert\n";
    Startup s(database);
    EXPECT_EQ(s.bot.start_up(), std::nullopt);
    const std::string& console = s.fakes.console.output;
    EXPECT_NE(console.find("\ndatabase.txt:3: status letter 'o' is read as Banned\n"
                           "database.txt:4: status letter '\\x01' is read as Banned\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("database.txt:5"), std::string::npos) << "B is Banned's own letter";
    EXPECT_EQ(s.parts.users().find_user("olga")->status, Banned);
    EXPECT_EQ(s.parts.users().find_user("ctrl")->status, Banned);
}

// ---- line ends ---------------------------------------------------------------

TEST(StoredDataLines, ACarriageReturnInsideADatabaseLineNeverStartsARecord) {
    struct Case {
        const char* label;
        std::string text;
        Names main_nicks;
        std::optional<std::string> reason;
    };
    // A lone CR is no line end: no mallory record follows it, and the reason holds only "spam".
    // Only CR LF ends a line, as the second case shows with two records. In the last case the
    // whole text after the mark becomes the reason.
    const Case cases[] = {
        {"ban reason holding a CR",
         "B [01BEB726 98042000] *spammer &Zed spam\rM [01D00000 00000000] *mallory\n",
         {"spammer"},
         "spam"},
        {"CR LF is one line end",
         "B [01BEB726 98042000] *spammer &Zed spam\r\nM [01D00000 00000000] *mallory\r\n",
         {"spammer", "mallory"},
         "spam"},
        {"CR parts words", "G [01BEB726 98042000] *a\rb\n", {"a"}, std::nullopt},
        // The CR that ends the mark separates it from the reason, as a blank would.
        {"CR right after the ban mark",
         "B [01BEB726 98042000] *x &Zed\rM [1 2] *y\n",
         {"x"},
         "M [1 2] *y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UserDatabase db;
        // parse_database returns its damaged-line notes. Each case expects none, so none of these
        // texts counts as damaged.
        EXPECT_TRUE(parse_database(c.text, db).empty());
        Names mains;
        for (const UserRecord& r : db.records()) mains.emplace_back(r.main_nick());
        EXPECT_EQ(mains, c.main_nicks);
        const UserRecord& first = db.records().front();
        EXPECT_EQ(first.ban_reason(), c.reason);
        // With a single record, the "M" after the CR must not have made that record a Master.
        if (c.main_nicks.size() == 1) {
            EXPECT_NE(first.status, Master);
        }
    }
    // The words a CR parts are nicks of the one record.
    UserDatabase db;
    // Both words that the CR parts, "a" and "b", become nicks of the same record.
    parse_database("G [01BEB726 98042000] *a\rb\n", db);
    EXPECT_EQ(testing::nicks_of(db.records().front()), (Names{"a", "b"}));
}

TEST(StoredDataLines, ACarriageReturnInsideAMailLineNeverStartsAnItem) {
    MailQueue queue;
    // The CR inside the first item neither ends it nor starts a second one, so only the item for
    // bob is queued.
    EXPECT_TRUE(
        parse_mail("[01BEBBC6 89A28200] Zed bob hi\r[01BEBBC6 89A28200] Zed carl x\r\n", queue)
            .empty());
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.front().recipient, "bob");
}

// ---- reload ------------------------------------------------------------------

// Mark (Master, present) and Olga (Operator, away), saved to database.txt.
struct SavedRoster : testing::Roster {
    SavedRoster() : Roster({testing::known("Olga", Operator), testing::present("Mark", Master)}) {
        h.parts->store.save();
        h.take_console();
    }
    std::string& database() { return h.fakes.files.files[kDatabaseFile]; }
};

TEST(StoredDataReload, ASpokenOrWhisperedReloadLoadsTheFileAsItStoodWhenItArrived) {
    // The edit drops Olga and adds Newbie. Afterwards memory holds exactly Mark and Newbie and the
    // file still equals the edit, so the reload wrote nothing over it first.
    const std::string edited = "M [01BEBB4A EA8C7480] *Mark\nR [01BEBB4A EA8C7480] *Newbie\n";
    for (bool spoken : {true, false}) {
        SCOPED_TRACE(spoken ? "spoken" : "whispered");
        SavedRoster ch;
        ch.database() = edited;
        const std::string sent =
            spoken ? talk(ch.h, "Mark", "!reload") : whisper(ch.h, "Mark", "reload");
        EXPECT_EQ(sent, spoken ? "Database loaded from disk\r\n"
                               : "/m Mark Database loaded from disk\r\n");
        EXPECT_EQ(main_nicks(*ch.h.parts), (Names{"Mark", "Newbie"}));
        EXPECT_EQ(ch.database(), edited);
    }
}

TEST(StoredDataReload, ASpokenLineThatIsNoReloadStillSavesTheRefreshedRecord) {
    SavedRoster ch;
    // Moving the clock 60 s gives Mark's refreshed record a new last-seen time, so there is a
    // change to save. "!reloadx" is not the reload command, and the save count rises by one.
    ch.h.fakes.clock.advance_seconds(60);
    const int before = testing::database_saves(ch.h);
    talk(ch.h, "Mark", "!reloadx");
    EXPECT_EQ(testing::database_saves(ch.h), before + 1);
}

TEST(StoredDataReload, AMissingFileKeepsTheRecordsAndSaysSo) {
    SavedRoster ch;
    // With the file gone, memory still holds Mark and Olga after the answer.
    ch.h.fakes.files.files.erase(kDatabaseFile);
    EXPECT_EQ(talk(ch.h, "Mark", "!reload"),
              "Couldn't find the database; kept the records in memory\r\n");
    EXPECT_EQ(main_nicks(*ch.h.parts), (Names{"Mark", "Olga"}));
}

TEST(StoredDataReload, DamagedLinesAreCountedInTheAnswerAndKeptAside) {
    SavedRoster ch;
    const std::string edited =
        "M [01BEBB4A EA8C7480] *Mark\nbroken\nR [1 2 x\nR [01BEBB4A EA8C7480] *Newbie\n";
    ch.database() = edited;
    // One day and five seconds past the test epoch name the copy with the suffix -20000102-000005.
    ch.h.fakes.clock.advance_seconds(86400 + 5);
    EXPECT_EQ(whisper(ch.h, "Mark", "reload"),
              "/m Mark Database loaded from disk; skipped 2 damaged lines\r\n");
    EXPECT_EQ(main_nicks(*ch.h.parts), (Names{"Mark", "Newbie"}));
    EXPECT_EQ(ch.h.fakes.files.files["database.txt.damaged-20000102-000005"], edited);
}

TEST(StoredDataReload, ACopyThatCannotBeWrittenKeepsTheRecordsInMemory) {
    SavedRoster ch;
    ch.database() = "broken\n";
    // The failing create stops the copy of "broken" from being written, so the reload is refused.
    ch.h.fakes.files.failing_steps.insert(MemoryFileSystem::Step::create);
    EXPECT_EQ(
        whisper(ch.h, "Mark", "reload"),
        "/m Mark Couldn't keep the damaged lines of the database; kept the records in memory\r\n");
    EXPECT_EQ(main_nicks(*ch.h.parts), (Names{"Mark", "Olga"}));
}

// Each case spoils the database a different way. Every one must leave Mark and Olga in memory,
// answer the whisper with its reason and log the expected lines.
TEST(StoredDataReload, EveryRefusedReloadKeepsTheRecordsAndLogsAndAnswersWhy) {
    struct Case {
        const char* label;
        void (*plant)(MemoryFileSystem& files);
        std::string logged;
        std::string answer;
    };
    const Case cases[] = {
        {"unreadable", [](MemoryFileSystem& files) { files.unreadable.insert(kDatabaseFile); },
         "Couldn't read database file!!\n"
         "database.txt could not be read; the records in memory are kept\n",
         "Couldn't read the database; kept the records in memory"},
        {"a FIFO or folder in its place",
         [](MemoryFileSystem& files) { files.not_regular.insert(kDatabaseFile); },
         "database.txt is not a regular file; the records in memory are kept\n",
         "database.txt is not a regular file; kept the records in memory"},
        {"missing", [](MemoryFileSystem& files) { files.files.erase(kDatabaseFile); },
         "Couldn't open database file!!\n"
         "database.txt is missing; the records in memory are kept\n",
         "Couldn't find the database; kept the records in memory"},
        {"damaged lines that cannot be kept",
         [](MemoryFileSystem& files) {
             files.files[kDatabaseFile] = "M [01BEBB4A EA8C7480] *Mark\nbroken\n";
             files.failing_steps.insert(MemoryFileSystem::Step::create);
         },
         "Skipped damaged line 2 of database.txt (no time stamp in brackets)\n"
         "Couldn't keep a copy of database.txt with its damaged lines!!\n"
         "database.txt has damaged lines that could not be kept; the records in memory are "
         "kept\n",
         "Couldn't keep the damaged lines of the database; kept the records in memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SavedRoster ch;
        // The damage is planted after SavedRoster's save, so that save cannot undo it.
        c.plant(ch.h.fakes.files);
        EXPECT_EQ(whisper(ch.h, "Mark", "reload"), "/m Mark " + c.answer + "\r\n");
        EXPECT_EQ(main_nicks(*ch.h.parts), (Names{"Mark", "Olga"}));
        const std::string console = ch.h.take_console();
        EXPECT_NE(console.find(c.logged), std::string::npos) << console;
    }
}

// ---- file modes --------------------------------------------------------------

TEST(StoredDataModes, AReplacedFileKeepsItsModeAndOwnersAndANewOneIsPrivate) {
    BotHarness h;
    h.add_record("alice", Regular);
    h.fakes.files.files[kDatabaseFile] = kDatabase;
    // The planted mode 0640, owner 1001 and group 50 must survive the replacement. mail.txt never
    // existed, so its save creates the file with mode 0600.
    h.fakes.files.file_attributes[kDatabaseFile] = FileAttributes{0640, 1001, 50};
    ASSERT_TRUE(h.parts->store.save());
    std::optional<FileAttributes> kept = h.fakes.files.attributes(kDatabaseFile);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->mode, 0640u);
    EXPECT_EQ(kept->owner, 1001u);
    EXPECT_EQ(kept->group, 50u);

    h.parts->mail.queue("alice", "bob", "hi");
    ASSERT_TRUE(h.parts->mail.save());
    std::optional<FileAttributes> fresh = h.fakes.files.attributes(kMailFile);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->mode, 0600u);
}

// ---- one bot per folder ------------------------------------------------------

TEST(StoredDataLock, ASecondBotInTheSameFolderStopsBeforeReadingAnything) {
    Startup first;
    // The first bot starts and holds kLockFile.
    ASSERT_EQ(first.bot.start_up(), std::nullopt);
    const std::string database = first.file(kDatabaseFile);

    {
        // The second WiredBot shares the first one's fake services and so sees its lock. The
        // console and operation log are cleared so that only the second start-up is checked.
        WiredBot second(first.fakes.services());
        first.fakes.console.output.clear();
        first.fakes.files.operations.clear();
        // The second bot stops with kAlreadyRunningExit before any file operation or connection.
        EXPECT_EQ(second.bot.start_up(), kAlreadyRunningExit);
        EXPECT_EQ(first.fakes.console.output,
                  "Another channelbot is already running in this folder; stopping\n");
        EXPECT_TRUE(first.fakes.files.operations.empty());
        EXPECT_EQ(first.file(kDatabaseFile), database);
        EXPECT_TRUE(first.fakes.network.attempts.empty());
    }
    // The first runs on and still holds the lock.
    EXPECT_TRUE(first.fakes.files.locked.count(kLockFile));
}

TEST(StoredDataLock, TheLockGoesWithTheBotAndAFailingLockFileStopsStartUp) {
    FakeServices fakes;
    fakes.files.files["config.txt"] = kConfig;
    {
        // Destroying this bot at the end of the block releases the lock, so a new bot over the
        // same services starts.
        WiredBot wired(fakes.services());
        ASSERT_EQ(wired.bot.start_up(), std::nullopt);
    }
    WiredBot again(fakes.services());
    EXPECT_EQ(again.bot.start_up(), std::nullopt);

    Startup s;
    // lock_fails makes the lock file itself fail to open. Start-up stops with 255, the console
    // holds only that line, and the database is untouched.
    s.fakes.files.lock_fails = true;
    EXPECT_EQ(s.bot.start_up(), 255);
    EXPECT_EQ(s.fakes.console.output, "Couldn't open lock file channelbot.lock!!\n");
    EXPECT_EQ(s.file(kDatabaseFile), kDatabase);
}

// ---- botmail bound -----------------------------------------------------------

TEST(StoredDataMail, TheTwentyFirstWaitingBotmailOfOneSenderIsRefused) {
    SavedRoster ch;
    ch.h.add_record("bob", Guest);
    ch.h.add_record("Spammer", Guest);
    ch.h.list_user("Spammer");
    ch.h.take_sent();
    // Twenty botmails fill the bound exactly. The sender's name alternates between two letter
    // cases.
    for (int i = 0; i < 20; ++i) {
        // Spread out, so that the output budget of a Guest never answers
        // for the bound.
        ch.h.fakes.clock.advance_seconds(300);
        // The sender's name in any case counts as the same sender.
        ASSERT_EQ(
            whisper(ch.h, i % 2 ? "Spammer" : "spammer", "mail bob hello " + std::to_string(i)),
            std::string("/m ") + (i % 2 ? "Spammer" : "spammer") +
                " Botmail queued for delivery\r\n");
    }
    // Kept to show that the refused botmail is neither queued nor saved.
    const std::string mail_before = ch.h.mail_file();
    EXPECT_EQ(whisper(ch.h, "Spammer", "mail Olga one more"),
              "/m Spammer Too many of your botmails are waiting for delivery\r\n");
    EXPECT_EQ(ch.h.parts->mail.items().size(), 20u);
    EXPECT_EQ(ch.h.mail_file(), mail_before);

    // Another sender is not held back, nor is an operator's broadcast.
    EXPECT_EQ(whisper(ch.h, "Mark", "mail bob hi"), "/m Mark Botmail queued for delivery\r\n");
    // These twenty direct queue calls skip the command, leaving Mark with 21 waiting. The operator
    // broadcast is still accepted.
    for (int i = 0; i < 20; ++i) ch.h.parts->mail.queue("Mark", "bob", "x");
    EXPECT_EQ(whisper(ch.h, "Mark", "mail operators meeting"),
              "/m Mark Botmail to operators queued for delivery\r\n");
    // 20 from Spammer, 21 from Mark and the 2 items the broadcast queued: 43 in all.
    EXPECT_EQ(ch.h.parts->mail.items().size(), 20u + 21u + 2u);

    // Once delivered, room is made again.
    ch.h.parts->events.deliver_mail(*ch.h.parts->users().find_user("bob"), "bob");
    ch.h.take_sent();
    EXPECT_EQ(whisper(ch.h, "Spammer", "mail bob again"),
              "/m Spammer Botmail queued for delivery\r\n");
}

// ---- daily backups -----------------------------------------------------------

TEST(StoredDataBackup, TheFirstSaveOfEachDayKeepsTheOldFileAndOnlySevenAreKept) {
    BotHarness h;
    MemoryFileSystem& fs = h.fakes.files;
    h.add_record("alice", Regular);
    fs.files[kDatabaseFile] = "day one\n";
    fs.directories.insert(kBackupFolder);
    for (const char* day :
         {"19991225", "19991226", "19991227", "19991228", "19991229", "19991230", "19991231"}) {
        // Seven backups of consecutive days and notes.txt, a file not named like a backup.
        fs.files[std::string("backups/database-") + day + ".txt"] = day;
    }
    fs.files["backups/notes.txt"] = "mine";
    // 86399 s keeps the clock in the test epoch's first day, so today's backup is
    // database-20000101.txt.
    h.fakes.clock.advance_seconds(86400 - 1);  // 1 January 2000, 23:59:59
    ASSERT_TRUE(h.parts->store.save());
    // The backup holds the file as it was before the save.
    EXPECT_EQ(fs.files["backups/database-20000101.txt"], "day one\n");
    // The new backup made eight, so the oldest was removed to leave seven. notes.txt, not named
    // like a backup, is never counted or removed.
    EXPECT_FALSE(fs.exists("backups/database-19991225.txt"));  // the eighth oldest
    EXPECT_TRUE(fs.exists("backups/database-19991226.txt"));
    EXPECT_EQ(fs.files["backups/notes.txt"], "mine");

    // Later saves of the same day leave the backup alone.
    const std::string first_save = fs.files[kDatabaseFile];
    h.add_record("bob", Guest);
    ASSERT_TRUE(h.parts->store.save());
    EXPECT_EQ(fs.files["backups/database-20000101.txt"], "day one\n");

    // Past midnight the first save keeps the file as the last save left it.
    const std::string before_midnight = fs.files[kDatabaseFile];
    // One more second crosses midnight. The first save of the new day backs up the file as the
    // previous save left it and removes the oldest remaining backup.
    h.fakes.clock.advance_seconds(1);
    ASSERT_TRUE(h.parts->store.save());
    EXPECT_EQ(fs.files["backups/database-20000102.txt"], before_midnight);
    EXPECT_FALSE(fs.exists("backups/database-19991226.txt"));
    std::optional<std::vector<std::string>> left = fs.list_directory(kBackupFolder);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->size(), 8u);  // seven backups and the user's own file
    // Pruning and backing up print nothing when they succeed.
    EXPECT_EQ(h.take_console(), "");
}

TEST(StoredDataBackup, ARestartOnTheSameDayKeepsTheDaysFirstBackup) {
    Startup s;
    s.fakes.files.directories.insert(kBackupFolder);
    s.fakes.files.files["backups/database-20000101.txt"] = "as the day began\n";
    // The start-up save finds today's backup already there and leaves its text alone.
    ASSERT_EQ(s.bot.start_up(), std::nullopt);
    EXPECT_EQ(s.file("backups/database-20000101.txt"), "as the day began\n");
}

TEST(StoredDataBackup, AFailedBackupIsReportedOnceAndNeverStopsTheSave) {
    // Each case fails one step of making the backup, creating the folder or the link. The save
    // still returns true and writes the new records.
    for (MemoryFileSystem::Step step :
         {MemoryFileSystem::Step::make_directory, MemoryFileSystem::Step::link}) {
        BotHarness h;
        h.fakes.files.files[kDatabaseFile] = "old\n";
        h.fakes.files.failing_steps.insert(step);
        h.add_record("alice", Regular);
        EXPECT_TRUE(h.parts->store.save());
        EXPECT_EQ(h.database_file(), "R [01BF53EB 256D4000] *alice\n");
        EXPECT_EQ(h.take_console(),
                  "Couldn't back up database file to backups/database-20000101.txt!!\n");
        // A second save on the same day prints nothing; the failure was reported once.
        EXPECT_TRUE(h.parts->store.save());
        EXPECT_EQ(h.take_console(), "");
    }
}

TEST(StoredDataBackup, NoDatabaseYetMeansNothingToKeep) {
    BotHarness h;
    h.add_record("alice", Regular);
    EXPECT_TRUE(h.parts->store.save());
    // Without a database file there is nothing to back up, so not even the backup folder is
    // created.
    EXPECT_FALSE(h.fakes.files.directories.count(kBackupFolder));
    EXPECT_EQ(h.take_console(), "");
}

TEST(StoredDataBackup, DateStampsAreUtcCalendarDates) {
    struct Case {
        Ticks t;
        const char* date;
        const char* time;
    };
    // The third case is 60 days less one tick past the test epoch: 31 days of January and 29 of
    // February, so its last tick falls on the 29th at 23:59:59, which shows leap days are counted.
    // The last case is the Unix epoch.
    const Case cases[] = {
        {testing::kTestEpoch, "20000101", "20000101-000000"},
        {125743770050000000ULL, "19990620", "19990620-183005"},  // 20 June 1999 18:30:05
        {testing::kTestEpoch + 60ULL * 86400 * kTicksPerSecond - 1, "20000229", "20000229-235959"},
        {kUnixEpochInTicks, "19700101", "19700101-000000"},
    };
    for (const Case& c : cases) {
        // utc_date_stamp gives yyyymmdd and utc_time_stamp adds -hhmmss, both taken from ticks in
        // UTC.
        EXPECT_EQ(utc_date_stamp(c.t), c.date);
        EXPECT_EQ(utc_time_stamp(c.t), c.time);
    }
}

}  // namespace
}  // namespace channelbot
