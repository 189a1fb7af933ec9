// Botmail delivery is bounded per sighting, the queue per recipient, and a
// botmail leaves mail.txt only once the server has shown that the
// connection carried it.

#include <gtest/gtest.h>

#include <string>

#include "support/test_helpers.h"
#include "support/text_count.h"

namespace channelbot::testing {
namespace {

// A bot in its home channel with operator rights; bob (with a second nick)
// and the banned evil on record; `waiting` botmails to bob queued a minute
// apart, numbered from the oldest, and saved.
struct Mailroom {
    BotHarness h;
    explicit Mailroom(int waiting) {
        h.add_record("bob", Regular, {"bobby"});
        h.parts->users().ban(h.add_record("evil", Guest), "Zed", "flooding");
        h.add_record("Olga", Operator);
        h.parts->store.count_as_stored();
        for (int i = 0; i < waiting; ++i) {
            h.parts->mail.queue("s" + std::to_string(i), i % 2 ? "bob" : "BOBBY",
                                "note " + std::to_string(i));
            h.fakes.clock.advance_seconds(60);
        }
        h.enter_home_channel();
        h.give_bot_ops();
        h.list_user("Olga", 0, "CHAT");
        h.bot->on_pass_end();
        h.take_sent();
        h.take_console();
    }
};

TEST(MailDelivery, ASightingDeliversTheFiveOldestAndSaysHowManyAreLeft) {
    Mailroom m(30);
    m.h.pass({"1002 JOIN bob 0000 [CHAT]", "1002 JOIN evil 0000 [CHAT]"});
    const std::string sent = m.h.take_sent();
    EXPECT_EQ(count_of(sent, "Botmail from"), kMailDeliveredPerSighting) << sent;
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(sent.find(": note " + std::to_string(i) + "\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find(": note 5\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("/m bob Botmails still waiting for you: 25; they follow when you next "
                        "join\r\n/ban evil"),
              std::string::npos)
        << "the banned joiner is banned right after the bounded delivery\n"
        << sent;

    // Nothing is dropped: the next sighting brings the next five.
    m.h.line("1003 LEAVE bob 0000");
    EXPECT_EQ(m.h.parts->mail.items().size(), 25u);
    m.h.line("1002 JOIN bob 0000 [CHAT]");
    const std::string again = m.h.take_sent();
    EXPECT_NE(again.find(": note 5\r\n"), std::string::npos) << again;
    EXPECT_EQ(count_of(again, "Botmail from"), 5u);
    EXPECT_NE(again.find("still waiting for you: 20;"), std::string::npos);
}

TEST(MailDelivery, FiveOrFewerComeWithoutANotice) {
    Mailroom m(5);
    m.h.line("1002 JOIN bobby 0000 [CHAT]");
    const std::string sent = m.h.take_sent();
    EXPECT_EQ(count_of(sent, "Botmail from"), 5u);
    EXPECT_EQ(sent.find("still waiting"), std::string::npos);
}

TEST(MailDelivery, AtMostFiftyWaitForOneUserUnderAnyOfTheirNicks) {
    // The number itself, not only the constant: 50 is what users are told.
    Mailroom m(49);
    m.h.list_user("Gina");
    m.h.add_record("Gina", Guest);
    m.h.take_sent();
    EXPECT_EQ(whisper(m.h, "Gina", "mail bobby one more"),
              "/m Gina Botmail queued for delivery\r\n");
    EXPECT_EQ(whisper(m.h, "Gina", "mail bob and another"),
              "/m Gina Too many botmails are waiting for bob\r\n");
    EXPECT_EQ(m.h.parts->mail.items().size(), 50u);
    // An operator's broadcast is never refused.
    EXPECT_EQ(whisper(m.h, "Olga", "mail regulars meeting"),
              "/m Olga Botmail to regulars queued for delivery\r\n");
}

TEST(MailDelivery, ABotmailLeavesTheFileOnlyOnceTheServerSentSomethingAfterIt) {
    Mailroom m(1);
    m.h.fakes.files.operations.clear();
    m.h.handle("1002 JOIN bob 0000 [CHAT]");
    EXPECT_NE(m.h.take_sent().find("Botmail from s0: note 0"), std::string::npos);
    // Lines of the same receive were on their way before the botmail left.
    m.h.handle("1005 TALK Olga 0000 \"hi\"");
    m.h.bot->on_pass_end();
    EXPECT_NE(m.h.mail_file().find("note 0"), std::string::npos);
    // The next receive shows the connection carried it.
    m.h.line("2000 NULL");
    EXPECT_EQ(m.h.mail_file(), "");
}

TEST(MailDelivery, ABotmailHandedOverWhenTheConnectionDropsIsDeliveredAtTheNextSighting) {
    Mailroom m(2);
    FakeNetwork::Connection& c = *m.h.fakes.network.connections.back();
    c.incoming.push_back("1002 JOIN bob 0000 [CHAT]\r\n");
    c.closed_by_server = true;
    m.h.run_session();
    m.h.bot->end_connection();
    EXPECT_EQ(count_of(m.h.take_sent(), "Botmail from"), 2u);
    EXPECT_EQ(m.h.parts->mail.items().size(), 2u);
    EXPECT_EQ(count_of(m.h.mail_file(), "note "), 2u);

    // A new connection, a new sighting: handed over again.
    ASSERT_TRUE(m.h.connect());
    m.h.enter_home_channel();
    m.h.line("1002 JOIN bob 0000 [CHAT]");
    EXPECT_EQ(count_of(m.h.take_sent(), "Botmail from"), 2u);
    m.h.line("2000 NULL");
    EXPECT_TRUE(m.h.parts->mail.items().empty());
    EXPECT_EQ(m.h.mail_file(), "");
}

}  // namespace
}  // namespace channelbot::testing
