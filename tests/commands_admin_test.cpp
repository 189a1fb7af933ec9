// mail, resign, reload and shutdown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/roster.h"
#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

using Names = std::vector<std::string>;

// The cast each Roster starts from. Gina, Olga and Mark are in the channel. Rita is only a record,
// with rita2 as a second nick, so she joins later in the delivery test. Each status decides which
// commands its holder may use.
const std::vector<RosterEntry> kPeople = {
    present("Gina", Guest),
    known("Rita", Regular, {"rita2"}),
    present("Olga", Operator),
    present("Mark", Master),
};

// Compares mail items by sender, recipient and text alone, leaving other MailItem fields out of
// the expectations. The defaulted operator== lets EXPECT_EQ compare whole vectors.
struct Queued {
    std::string sender, recipient, text;
    bool operator==(const Queued&) const = default;
};

// Keeps the order in which mail.items() returns the queue, which the broadcast test checks as
// newest first.
std::vector<Queued> queued(const BotParts& bot) {
    std::vector<Queued> out;
    for (const MailItem& m : bot.mail.items()) out.push_back({m.sender, m.recipient, m.text});
    return out;
}

// Counts renames of the mail temp file over mail.txt in the fake file system's log of operations.
// Each mail save ends with that rename, so the count is the number of saves.
int mail_saves(const BotHarness& h) {
    const std::string replace = std::string("rename ") + kMailTempFile + " " + kMailFile;
    return static_cast<int>(
        std::count(h.fakes.files.operations.begin(), h.fakes.files.operations.end(), replace));
}

// ---- mail ----

TEST(CommandMail, Refusals) {
    // The caller whispers text to the bot; sent is everything the bot writes back.
    struct Case {
        const char* label;
        const char* caller;
        const char* text;
        std::string sent;
    };
    const Case cases[] = {
        {"no recipient", "Gina", "mail", "/m Gina Send botmail to whom?\r\n"},
        {"no message", "Gina", "mail Rita", "/m Gina Send what message in the botmail?\r\n"},
        {"a single blank is no message", "Gina", "mail Rita ",
         "/m Gina Send what message in the botmail?\r\n"},
        {"never seen", "Gina", "mail Zed hello", "/m Gina Haven't ever noticed Zed\r\n"},
        {"broadcast by a guest", "Gina", "mail OPERATORS hi",
         "/m Gina Must be operator to broadcast botmail\r\n"},
    };
    // A fresh Roster per case keeps one case's queue out of the next; no refusal may queue
    // anything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Roster ch(kPeople);
        EXPECT_EQ(whisper(ch.h, c.caller, c.text), c.sent);
        EXPECT_TRUE(ch.h.parts->mail.items().empty());
    }
    // list_user lets Rita, who is not in the channel, be handled as a caller. As a regular she is
    // refused a broadcast just as a guest is.
    Roster ch(kPeople);
    ch.h.list_user("Rita");
    EXPECT_EQ(whisper(ch.h, "Rita", "mail regulars hi"),
              "/m Rita Must be operator to broadcast botmail\r\n");
    EXPECT_TRUE(ch.h.parts->mail.items().empty());
}

TEST(CommandMail, QueuedToTheNickAsTypedAndDeliveredUnderAnother) {
    // The recipient is kept as typed, "RITA2". Only the one blank after the nick is dropped, so
    // "mail RITA2  see you  later" queues " see you  later", keeping its leading blank and double
    // space.
    Roster ch(kPeople);
    EXPECT_EQ(whisper(ch.h, "Gina", "mail RITA2  see you  later"),
              "/m Gina Botmail queued for delivery\r\n");
    EXPECT_EQ(queued(*ch.h.parts), (std::vector<Queued>{{"Gina", "RITA2", " see you  later"}}));
    // The queue reaches mail.txt as soon as the command is answered.
    EXPECT_EQ(ch.h.mail_file(), format_mail(ch.h.parts->mail.items()));

    // Rita comes in under her main nick: the mail to her other nick is hers.
    ch.h.line("1002 JOIN Rita 0000 [CHAT]");
    const std::string sent = ch.h.take_sent();
    EXPECT_NE(sent.find("/m Rita Botmail from Gina:  see you  later\r\n"), std::string::npos)
        << sent;
    // Gone once the server has shown that the connection carried it.
    ch.h.line("1018 INFO \"still there\"");
    EXPECT_TRUE(ch.h.parts->mail.items().empty());
}

TEST(CommandMail, OperatorBroadcasts) {
    Roster ch(kPeople);
    ch.h.add_record("Otto", Operator);
    ch.h.add_record("Rob", Regular);
    // Ghost is a regular without a main nick, and the regulars broadcast below reaches only Rita
    // and Rob. Otto is the third operator-or-master recipient.
    add_record_without_main_nick(ch.h, "Ghost", Regular);
    const int saves = mail_saves(ch.h);

    EXPECT_EQ(whisper(ch.h, "Olga", "mail Operators meet at noon"),
              "/m Olga Botmail to operators queued for delivery\r\n");
    // Newest first: one item per operator or master, the sender included.
    EXPECT_EQ(queued(*ch.h.parts), (std::vector<Queued>{{"Olga", "Olga", "meet at noon"},
                                                        {"Olga", "Mark", "meet at noon"},
                                                        {"Olga", "Otto", "meet at noon"}}));
    EXPECT_EQ(mail_saves(ch.h), saves + 1) << "one save for the whole broadcast";

    // Items queued before the regulars broadcast; only the two new ones, at the front, are
    // compared.
    const std::size_t before = ch.h.parts->mail.items().size();
    EXPECT_EQ(whisper(ch.h, "Mark", "mail regulars hi"),
              "/m Mark Botmail to regulars queued for delivery\r\n");
    std::vector<Queued> newest = queued(*ch.h.parts);
    ASSERT_EQ(newest.size(), before + 2);
    newest.resize(2);
    EXPECT_EQ(newest, (std::vector<Queued>{{"Mark", "Rita", "hi"}, {"Mark", "Rob", "hi"}}));
}

TEST(CommandMail, BroadcastToNobodyStillAnswers) {
    Roster ch(kPeople);
    // With Rita demoted, no regular is left, yet the sender still gets the usual answer.
    ch.h.parts->users().set_status(*ch.h.parts->users().find_user("Rita"), Guest);
    EXPECT_EQ(whisper(ch.h, "Olga", "mail regulars hi"),
              "/m Olga Botmail to regulars queued for delivery\r\n");
    EXPECT_TRUE(ch.h.parts->mail.items().empty());
}

// ---- resign ----

TEST(CommandResign, MasterOnly) {
    Roster ch(kPeople);
    EXPECT_EQ(whisper(ch.h, "Olga", "resign"), "/m Olga You are not bot master\r\n");
    // A master's resign draws no whisper, only /rejoin.
    EXPECT_EQ(whisper(ch.h, "Mark", "resign"), "/rejoin\r\n");
}

// ---- reload ----

TEST(CommandReload, HandEditsAreInForceAtOnce) {
    // A database holding only Mark and a new regular replaces the file on disk. The reload must
    // take it as it stands, dropping Olga's record.
    Roster ch(kPeople);
    UserDatabase edited;
    UserRecord mark;
    mark.status = Master;
    mark.set_nicks({"Mark"}, "Mark");
    edited.add_back(mark);
    UserRecord newbie;
    newbie.status = Regular;
    newbie.account = 55;
    newbie.set_nicks({"Newbie"}, "Newbie");
    edited.add_back(newbie);
    ch.h.fakes.files.files[kDatabaseFile] = format_database(edited);

    EXPECT_EQ(whisper(ch.h, "Mark", "reload"), "/m Mark Database loaded from disk\r\n");
    EXPECT_EQ(main_nicks(*ch.h.parts), (Names{"Mark", "Newbie"}));
    EXPECT_EQ(ch.h.parts->users().find_user("Olga"), nullptr);
    // Olga lost her record with the edit, and her rights with it.
    EXPECT_EQ(whisper(ch.h, "Olga", "kick Gina"), "");
}

TEST(CommandReload, MissingFileKeepsTheRecords) {
    Roster ch(kPeople);
    ch.h.fakes.files.files.erase(kDatabaseFile);
    const Names before = main_nicks(*ch.h.parts);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(whisper(ch.h, "Mark", "reload"),
              "/m Mark Couldn't find the database; kept the records in memory\r\n");
    EXPECT_EQ(main_nicks(*ch.h.parts), before);
    EXPECT_NE(ch.h.take_console().find("database.txt is missing; the records in memory are kept\n"),
              std::string::npos);
    // The next save writes them back, the owner's record with them.
    EXPECT_TRUE(ch.h.parts->store.save());
    EXPECT_NE(ch.h.database_file().find("*Mark"), std::string::npos);
}

TEST(CommandReload, UnreadableFileKeepsTheRecords) {
    Roster ch(kPeople);
    ch.h.fakes.files.files[kDatabaseFile] = format_database(ch.h.parts->users());
    // The file exists but cannot be read, unlike the missing-file case above.
    ch.h.fakes.files.unreadable.insert(kDatabaseFile);
    const std::string before = format_database(ch.h.parts->users());

    EXPECT_EQ(whisper(ch.h, "Mark", "reload"),
              "/m Mark Couldn't read the database; kept the records in memory\r\n");
    EXPECT_EQ(format_database(ch.h.parts->users()), before);
    EXPECT_NE(ch.h.take_console().find("the records in memory are kept"), std::string::npos);
    // The rights that come from the records still hold.
    EXPECT_EQ(whisper(ch.h, "Olga", "kick Gina"), "/kick Gina\r\n/m Olga Kicked Gina\r\n");
}

// ---- shutdown ----

TEST(CommandShutdown, MasterSavesAndEnds) {
    Roster ch(kPeople);
    // The unsaved change makes the shutdown's own save visible as one more database save, and the
    // file must then match memory.
    ch.h.parts->users().set_status(*ch.h.parts->users().find_user("Gina"),
                                   Regular);  // a change not yet on disk
    const int saves = database_saves(ch.h);
    // Shutdown whispers nothing back. It asks the bot to exit with code 0.
    EXPECT_EQ(whisper(ch.h, "Mark", "shutdown"), "");
    EXPECT_EQ(ch.h.parts->exit.requested(), std::optional<int>(0));
    EXPECT_EQ(database_saves(ch.h), saves + 1);
    EXPECT_EQ(ch.h.database_file(), format_database(ch.h.parts->users()));
    // The log says who stopped the bot, as its last line.
    const std::string console = ch.h.take_console();
    const std::string stop = "Stopping on the shutdown command of Mark\n";
    ASSERT_GE(console.size(), stop.size());
    EXPECT_EQ(console.substr(console.size() - stop.size()), stop);
}

TEST(CommandShutdown, OperatorIsRefused) {
    Roster ch(kPeople);
    // Olga is refused both by whisper and in open talk. Only the talk saves, once, because it
    // refreshes her record.
    const int saves = database_saves(ch.h);
    EXPECT_EQ(whisper(ch.h, "Olga", "shutdown"), "/m Olga You are not bot master\r\n");
    EXPECT_EQ(talk(ch.h, "Olga", "!shutdown"), "You are not bot master\r\n");
    EXPECT_FALSE(ch.h.parts->exit.requested().has_value());
    // Only the talk refreshed Olga's record.
    EXPECT_EQ(database_saves(ch.h), saves + 1);
}

}  // namespace
}  // namespace channelbot::testing
