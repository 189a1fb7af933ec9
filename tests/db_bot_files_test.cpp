// The bot's data files and botmail, driven through a bot wired to fakes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/durable_file.h"
#include "support/bot_harness.h"
#include "support/test_helpers.h"

namespace channelbot {
namespace {

using testing::BotHarness;
using testing::MemoryFileSystem;
using Step = MemoryFileSystem::Step;

// A one-record database line in the saved format. The main nick "*old" is starred, as the files
// written in the tests below show.
constexpr const char* kOldDatabase = "G [01BEBBC6 89A28200] *old\n";
constexpr const char* kOldMail = "[01BEBBC6 89A28200] Zed newbie old mail\n";

class DbBotFilesTest : public ::testing::Test {
  protected:
    BotHarness h;
    BotParts& bot() { return *h.parts; }
    // Direct access to the fake file system's map from file name to contents.
    std::map<std::string, std::string>& files() { return h.fakes.files.files; }
};

// A load replaces the records only with a file read whole: at start-up
// the store is empty anyway, and a reload keeps what is in memory.
TEST_F(DbBotFilesTest, LoadingAMissingDatabaseReportsItAndKeepsTheRecords) {
    h.add_record("leftover", Guest);
    // A missing file leaves the in-memory record in place and reports it on the console.
    EXPECT_EQ(bot().store.load(), LoadResult::missing);
    EXPECT_EQ(testing::main_nicks(bot()), std::vector<std::string>{"leftover"});
    EXPECT_EQ(h.take_console(), "Couldn't open database file!!\n");

    // The first save creates the file.
    h.add_record("owner", Master);
    EXPECT_TRUE(bot().store.save());
    // The record added last stands first in the file.
    EXPECT_EQ(h.database_file(), "M [01BF53EB 256D4000] *owner\nG [01BF53EB 256D4000] *leftover\n");
}

TEST_F(DbBotFilesTest, AnUnreadableDatabaseIsReportedApartFromAMissingOne) {
    files()[kDatabaseFile] = kOldDatabase;
    h.fakes.files.unreadable.insert(kDatabaseFile);
    h.add_record("leftover", Guest);
    EXPECT_EQ(bot().store.load(), LoadResult::unreadable);
    EXPECT_EQ(testing::main_nicks(bot()), std::vector<std::string>{"leftover"});
    EXPECT_EQ(h.take_console(), "Couldn't read database file!!\n");
    // A failed read leaves the file on disk untouched.
    EXPECT_EQ(h.database_file(), kOldDatabase);
}

TEST_F(DbBotFilesTest, LoadingKeepsTheFileOrderAndReportsDamagedLines) {
    files()[kDatabaseFile] =
        "O [01BEBB4A EA8C7480] #1234567 *Zed zed_afk /Zed2\n"
        "this line is damaged\n"
        "\n"
        "G [01BEBBC6 89A28200] newbie\r\n"
        "[01BEBBC6 89A28200] damaged too\n";
    h.add_record("leftover", Guest);
    EXPECT_EQ(bot().store.load(), LoadResult::loaded);
    EXPECT_EQ(
        h.take_console(),
        "Skipped damaged line 2 of database.txt (no time stamp in brackets; kept in "
        "database.txt.damaged-20000101-000000)\n"
        "Skipped damaged line 5 of database.txt (no status letter before the time stamp; kept in "
        "database.txt.damaged-20000101-000000)\n");
    ASSERT_EQ(bot().users().size(), 2u);
    EXPECT_EQ(bot().users().records().front().main_nick(), "Zed");
    EXPECT_EQ(bot().users().records().back().main_nick(), "newbie");
    EXPECT_EQ(bot().users().find_user("leftover"), nullptr);
}

// The copy of a file with damaged lines is made only where it leaves room
// for a save after it: a copy that filled the disk would cost the log and
// every save. Without the copy, the load refuses, as for any copy that
// could not be written.
TEST_F(DbBotFilesTest, ADamagedFileIsCopiedOnlyWhenTheCopyFitsTheFreeSpace) {
    // 27 bytes of good line plus 21 of damage give 48. Copy and save together need 96, so 95 free
    // bytes are refused, as the third case's console shows.
    const std::string damaged = std::string(kOldDatabase) + "this line is damaged\n";
    struct Case {
        const char* label;
        std::optional<std::uint64_t> free;
        LoadResult result;
        std::string console;
    } cases[] = {
        {"room for the copy and a save", 2 * damaged.size(), LoadResult::loaded,
         "Skipped damaged line 2 of database.txt (no time stamp in brackets; kept in "
         "database.txt.damaged-20000101-000000)\n"},
        {"free space not known", std::nullopt, LoadResult::loaded,
         "Skipped damaged line 2 of database.txt (no time stamp in brackets; kept in "
         "database.txt.damaged-20000101-000000)\n"},
        {"room for the copy alone", 2 * damaged.size() - 1, LoadResult::copy_failed,
         "Not enough free space for a copy of database.txt and a save after it (96 bytes needed, "
         "95 free)\n"
         "Skipped damaged line 2 of database.txt (no time stamp in brackets)\n"
         "Couldn't keep a copy of database.txt with its damaged lines!!\n"},
    };
    ASSERT_EQ(damaged.size(), 48u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness fresh;
        fresh.fakes.files.files[kDatabaseFile] = damaged;
        // nullopt means the free space is unknown; the copy is then made.
        fresh.fakes.files.free_bytes = c.free;
        fresh.take_console();
        EXPECT_EQ(fresh.parts->store.load(), c.result);
        EXPECT_EQ(fresh.take_console(), c.console);
        // The copy exists exactly when the load succeeded, and the original file stays unchanged
        // in every case.
        EXPECT_EQ(fresh.fakes.files.exists("database.txt.damaged-20000101-000000"),
                  c.result == LoadResult::loaded);
        EXPECT_EQ(fresh.fakes.files.files[kDatabaseFile], damaged);
    }
}

TEST_F(DbBotFilesTest, SaveReplacesTheFileInOneRename) {
    files()[kDatabaseFile] = kOldDatabase;
    h.add_record("new", Regular);
    // Cleared, so that only the save's own steps are compared.
    h.fakes.files.operations.clear();
    EXPECT_TRUE(bot().store.save());
    EXPECT_EQ(h.database_file(), "R [01BF53EB 256D4000] *new\n");
    EXPECT_FALSE(h.fakes.files.exists(kDatabaseTempFile));
    // Never a moment without database.txt: no removal before the rename.
    EXPECT_EQ(h.fakes.files.operations,
              (std::vector<std::string>{
                  "mkdir backups", "link database.txt backups/database-20000101.txt",
                  "create databasetmp.txt", "attributes databasetmp.txt", "write databasetmp.txt",
                  "sync databasetmp.txt", "close databasetmp.txt",
                  "rename databasetmp.txt database.txt", "syncdir database.txt"}));
    EXPECT_EQ(h.take_console(), "");
}

// message is the word in the console line: "open" when create fails, "write" for every later step.
struct FaultCase {
    const char* label;
    Step step;
    const char* message;
    bool new_content_in_place;  // only a failed directory sync comes after the rename
};

const FaultCase kFaults[] = {
    {"create", Step::create, "open", false},
    {"write (partly written)", Step::write, "write", false},
    {"sync", Step::sync, "write", false},
    {"close", Step::close, "write", false},
    {"rename", Step::rename, "write", false},
    {"directory sync", Step::sync_directory, "write", true},
};

TEST_F(DbBotFilesTest, AFailedDatabaseSaveLeavesTheOldFileByteForByte) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.label);
        BotHarness fresh;
        MemoryFileSystem& fs = fresh.fakes.files;
        fs.files[kDatabaseFile] = kOldDatabase;
        // Only this step fails. With 5 partial bytes, a failed write leaves a partly written temp
        // file, which must still be removed.
        fs.failing_steps = {c.step};
        fs.partial_write_bytes = 5;
        fresh.add_record("new", Regular);

        EXPECT_FALSE(fresh.parts->store.save());
        EXPECT_EQ(fresh.database_file(),
                  c.new_content_in_place ? "R [01BF53EB 256D4000] *new\n" : kOldDatabase);
        EXPECT_FALSE(fs.exists(kDatabaseTempFile));
        EXPECT_EQ(fresh.take_console(),
                  std::string("Couldn't ") + c.message + " database file!!\n");
    }
}

TEST_F(DbBotFilesTest, AFailedMailSaveLeavesTheOldFileByteForByte) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.label);
        BotHarness fresh;
        MemoryFileSystem& fs = fresh.fakes.files;
        fs.files[kMailFile] = kOldMail;
        fs.failing_steps = {c.step};
        fs.partial_write_bytes = 5;
        // A fixed clock gives the expected mail line a fixed stamp.
        fresh.fakes.clock.now = 1;
        fresh.parts->mail.queue("a", "b", "new");
        EXPECT_FALSE(fresh.parts->mail.save());
        EXPECT_EQ(fresh.mail_file(),
                  c.new_content_in_place ? "[00000000 00000001] a b new\n" : kOldMail);
        EXPECT_FALSE(fs.exists(kMailTempFile));
        EXPECT_EQ(fresh.take_console(), std::string("Couldn't ") + c.message + " mail file!!\n");
        EXPECT_EQ(fresh.parts->mail.items().size(), 1u) << "the change stays in memory";
    }
}

TEST_F(DbBotFilesTest, AFailedSaveIsMadeGoodByTheNextOne) {
    files()[kDatabaseFile] = kOldDatabase;
    h.add_record("new", Regular);
    h.fakes.files.failing_steps = {Step::write};
    EXPECT_FALSE(bot().store.save());
    // Once the fault is gone, the next save writes everything held in memory.
    h.fakes.files.failing_steps.clear();
    EXPECT_TRUE(bot().store.save());
    EXPECT_EQ(h.database_file(), "R [01BF53EB 256D4000] *new\n");
}

TEST_F(DbBotFilesTest, LoadMailIsSilentWithoutAFileAndReportsTrouble) {
    struct Case {
        const char* label;
        std::optional<std::string> file;
        bool unreadable;
        std::size_t items;
        const char* console;
    } cases[] = {
        {"no file", std::nullopt, false, 0, ""},
        {"unreadable", std::string(kOldMail), true, 0, "Couldn't read mail file!!\n"},
        {"damaged line", "junk\n" + std::string(kOldMail), false, 1,
         "Skipped damaged line 1 of mail.txt (no time stamp in brackets; kept in "
         "mail.txt.damaged-20000101-000000)\n"},
        {"good file", std::string(kOldMail), false, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BotHarness fresh;
        // The load replaces the queue in every case, even with no file or an unreadable one. By
        // contrast, a missing database keeps the records in memory.
        fresh.parts->mail.queue("x", "y", "must not survive the load");
        // Removed, so that the "no file" case really has none.
        fresh.fakes.files.files.erase(kMailFile);
        if (c.file) fresh.fakes.files.files[kMailFile] = *c.file;
        if (c.unreadable) fresh.fakes.files.unreadable.insert(kMailFile);
        EXPECT_EQ(fresh.parts->mail.load(),
                  c.unreadable ? LoadResult::unreadable : LoadResult::loaded);
        EXPECT_EQ(fresh.parts->mail.items().size(), c.items);
        EXPECT_EQ(fresh.take_console(), c.console);
    }
}

TEST_F(DbBotFilesTest, QueuedMailGoesToTheHeadAndIsSaved) {
    bot().mail.queue("Zed", "newbie", "first");
    h.fakes.clock.advance_seconds(1);
    // Leading blanks in the text are kept, which gives three spaces after "bob" in the file.
    bot().mail.queue("Zed", "bob", "  second");
    ASSERT_EQ(bot().mail.items().size(), 2u);
    EXPECT_EQ(bot().mail.items().front().text, "  second");
    EXPECT_EQ(bot().mail.items().front().sent_at, h.fakes.clock.now);
    EXPECT_EQ(h.mail_file(), "") << "saved at the end of the pass";
    h.bot->on_pass_end();
    EXPECT_EQ(h.mail_file(),
              "[01BF53EB 2605D680] Zed bob   second\n"
              "[01BF53EB 256D4000] Zed newbie first\n");
    EXPECT_EQ(h.take_sent(), "") << "queueing sends nothing";
}

TEST_F(DbBotFilesTest, DeliveryGoesNickByNickOldestFirstToThePresentName) {
    h.add_record("Zed", Operator, {"zed_old"});
    const UserRecord& newbie = h.add_record("newbie", Guest, {"oldnick"});
    const Ticks start = h.fakes.clock.now;

    bot().mail.queue("zed_old", "oldnick", "first to old");
    h.fakes.clock.advance_seconds(2500);
    bot().mail.queue("ghost", "NEWBIE", "hello 100% %name");
    h.fakes.clock.advance_seconds(500);
    bot().mail.queue("Zed", "someone_else", "not yours");
    h.fakes.clock.advance_seconds(3300);
    bot().mail.queue("zed", "newbie", "second to newbie");
    // Queue times are +0, +2500, +3000 and +6300 seconds. At +10000 the spans are 7500 s (2 hr, 5
    // min), 3700 s (1 hr, 1 min) and 10000 s (2 hr, 46 min).
    h.fakes.clock.now = start + 10000 * kTicksPerSecond;
    h.bot->on_pass_end();
    h.take_sent();
    // Cleared, so that the saves counted below come from delivery alone.
    h.fakes.files.operations.clear();

    // Items go out by newbie's nicks in list order, "newbie" and then "oldnick", oldest first
    // within a nick. Senders with a record are named by their main nick, "ghost" as given, and the
    // text is sent unexpanded.
    bot().events.deliver_mail(newbie, "NewBie");

    // Pacing moves the fake clock on by a few seconds per line; the spans
    // are chosen so that this does not change their text.
    EXPECT_EQ(h.take_sent(),
              "/m NewBie Botmail from ghost: hello 100% %name\r\n"
              "/m NewBie Botmail sent 2 hr, 5 min ago\r\n"
              "/m NewBie Botmail from Zed: second to newbie\r\n"
              "/m NewBie Botmail sent 1 hr, 1 min ago\r\n"
              "/m NewBie Botmail from Zed: first to old\r\n"
              "/m NewBie Botmail sent 2 hr, 46 min ago\r\n");
    // Handed over, not yet known to have arrived: still queued, and not
    // handed over twice.
    EXPECT_EQ(bot().mail.items().size(), 4u);
    // Items awaiting confirmation are not handed over again.
    bot().events.deliver_mail(newbie, "NewBie");
    EXPECT_EQ(h.take_sent(), "");
    h.bot->on_received();
    // on_received confirms the delivery, and the pass end drops the three items and saves once.
    h.bot->on_pass_end();
    ASSERT_EQ(bot().mail.items().size(), 1u);
    EXPECT_EQ(bot().mail.items().front().text, "not yours");
    EXPECT_EQ(h.mail_file(), "[01BF53F2 2190EC00] Zed someone_else not yours\n");
    int saves = 0;
    for (const std::string& op : h.fakes.files.operations) {
        if (op == "rename mailtmp.txt mail.txt") ++saves;
    }
    EXPECT_EQ(saves, 1) << "the delivered items leave the file together";
}

TEST_F(DbBotFilesTest, NoMailMeansNothingSent) {
    const UserRecord& bob = h.add_record("bob", Regular);
    bot().mail.queue("Zed", "alice", "for alice");
    h.take_sent();
    // Only items for bob's nicks are sent, so alice's item stays queued.
    bot().events.deliver_mail(bob, "bob");
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_EQ(bot().mail.items().size(), 1u);
}

TEST_F(DbBotFilesTest, MailFromTheQueueSurvivesARestart) {
    bot().mail.queue("a", "x", "one");
    bot().mail.queue("b", "y", "two");
    bot().mail.queue("c", "z", "three");
    h.bot->on_pass_end();
    ASSERT_EQ(bot().mail.load(), LoadResult::loaded);
    std::vector<std::string> texts;
    for (const MailItem& m : bot().mail.items()) texts.push_back(m.text);
    // Reloaded newest first, the same order as in memory before the save.
    EXPECT_EQ(texts, (std::vector<std::string>{"three", "two", "one"}));
}

TEST_F(DbBotFilesTest, TemplatesAreExpandedAndSentAsWholeLines) {
    struct Case {
        const char* label;
        std::optional<std::string> text;
        const char* name;
        // Text placed before the expansion. Once it is present, the expanded text no longer starts
        // the line.
        const char* prefix;  // the program's own text before the expansion
        const char* sent;
        bool result;
    } cases[] = {
        {"greeting", "Hi %name, welcome to %chan", "bob", "", "Hi bob, welcome to Lobby\r\n", true},
        {"bot name", "I am %bot", "", "", "I am Bot\r\n", true},
        {"no template", std::nullopt, "bob", "", "", false},
        {"the operator's own command", "/me waves at %name", "bob", "", "/me waves at bob\r\n",
         true},
        {"own command after blanks", "  /me waves", "bob", "", "  /me waves\r\n", true},
        {"a name after a prefix may begin with a slash", "%name", "/ban Zed", "[x] ",
         "[x] /ban Zed\r\n", true},
        {"empty expansion", "", "bob", "", "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LineText prefix;
        // A prefix is added only when the case has one.
        if (*c.prefix) prefix.add(c.prefix);
        // It returns false, sending nothing, when there is no template. A template that itself
        // begins with "/" is sent as the operator wrote it.
        EXPECT_EQ(bot().templates.send_line(bot().outbox, prefix, c.text, c.name, "test"),
                  c.result);
        EXPECT_EQ(h.take_sent(), c.sent);
    }
}

TEST_F(DbBotFilesTest, AnExpansionThatWouldBecomeACommandIsRefused) {
    struct Case {
        const char* label;
        const char* text;
        const char* name;
        const char* word;
    } cases[] = {
        {"name at the start", "%name", "/ban Zed", ""},
        {"name after blanks", "  %name", "/kick x", ""},
        {"argument at the start", "%0 is here", "bob", "/designate me"},
        {"rest at the start", "%rest", "bob", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Arguments are cleared every case, and slot 0 is set only when the case gives a word.
        bot().templates.args().clear();
        if (*c.word) bot().templates.args().slots[0] = c.word;
        // The rest slot begins with a tab, so a leading tab before "/" also counts as blank space.
        bot().templates.args().slots[kRestSlot] = "\t/resign";
        EXPECT_FALSE(bot().templates.send_line(bot().outbox, LineText(), std::string(c.text),
                                               c.name, "greeting"));
        EXPECT_EQ(h.take_sent(), "");
        EXPECT_EQ(h.take_console(),
                  "Refused to say a line for greeting: it would begin with \"/\"\n");
    }
}

TEST_F(DbBotFilesTest, TheSpanBetweenTwoTimesInWords) {
    EXPECT_EQ(span_between(h.fakes.clock.now - 7500 * kTicksPerSecond, h.fakes.clock.now),
              "2 hr, 5 min");
    // With the times reversed, the span is written with a minus sign.
    EXPECT_EQ(span_between(h.fakes.clock.now + 5 * kTicksPerSecond, h.fakes.clock.now), "-5 sec");
}

}  // namespace
}  // namespace channelbot
