/*
 * Checks the mail file that format_mail writes and parse_mail reads: one botmail a line as "[hi
 * lo] sender recipient text", with the send time as two eight-digit hexadecimal 32-bit halves.
 * parse_mail appends each good line to the queue it is given and returns a SkippedLine, with line
 * number and reason, for each damaged one, so a load keeps every readable botmail. Items are built
 * with mail(), and skipped lines are compared by number through line_numbers().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/mail_store.h"

namespace channelbot {
namespace {

// Sets each field directly, so a test can use any send time, including values close to the 64-bit
// limit.
MailItem mail(Ticks sent_at, std::string sender, std::string recipient, std::string text) {
    MailItem item;
    item.sent_at = sent_at;
    item.sender = std::move(sender);
    item.recipient = std::move(recipient);
    item.text = std::move(text);
    return item;
}

// Keeps only the line numbers, so a case can say where lines were skipped without spelling out
// each reason.
std::vector<std::size_t> line_numbers(const std::vector<SkippedLine>& skipped) {
    std::vector<std::size_t> out;
    for (const SkippedLine& s : skipped) out.push_back(s.line_number);
    return out;
}

constexpr Ticks kJune21 = 125744301000000000ULL;  // 21 June 1999 09:15:00 UTC

TEST(DbMailTest, WorkedExampleIsWrittenAndReadBack) {
    MailQueue queue{mail(kJune21, "Zed", "newbie", "welcome, read the channel rules")};
    // The bracket holds kJune21 as its high and low 32-bit halves in upper-case hex, eight digits
    // each, and a single blank separates each part.
    const std::string line = "[01BEBBC6 89A28200] Zed newbie welcome, read the channel rules\n";
    EXPECT_EQ(format_mail(queue), line);

    MailQueue back;
    EXPECT_TRUE(parse_mail(line, back).empty());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front().sent_at, kJune21);
    EXPECT_EQ(back.front().sender, "Zed");
    EXPECT_EQ(back.front().recipient, "newbie");
    EXPECT_EQ(back.front().text, "welcome, read the channel rules");
}

TEST(DbMailTest, ThreeItemsKeepTheirOrderThroughSaveAndLoad) {
    // The first two times fit in the low half and the last uses the high one, so both halves of
    // the bracket are exercised; the order of the queue, not the times, decides the order on file.
    MailQueue queue{mail(3, "c", "x", "third"), mail(2, "b", "y", "second"),
                    mail(0xFFFFFFFF00000001ULL, "a", "z", "first")};
    std::string text = format_mail(queue);
    MailQueue back;
    EXPECT_TRUE(parse_mail(text, back).empty());
    ASSERT_EQ(back.size(), 3u);
    std::vector<std::string> texts;
    for (const MailItem& m : back) texts.push_back(m.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(back.back().sent_at, 0xFFFFFFFF00000001ULL);
    // Writing what was read gives the same bytes, so a load followed by a save leaves the file
    // unchanged.
    EXPECT_EQ(format_mail(back), text);
}

// After the recipient, exactly one blank or tab is taken as the separator, and everything after it
// is the text, with blanks, percent signs and a lone CR included. Blanks before the words and
// inside the bracket are allowed, and CR LF ends a line just as LF does.
TEST(DbMailTest, TextIsReadExactly) {
    struct Case {
        const char* label;
        const char* file;
        const char* text;
    } cases[] = {
        {"leading blanks of the text are kept", "[0 1] a b   three blanks\n", "  three blanks"},
        {"trailing blanks are kept", "[0 1] a b end  \n", "end  "},
        {"CR LF is one line end", "[0 1] a b hello\r\n", "hello"},
        {"last line without a line end keeps its last character", "[0 1] a b hello", "hello"},
        {"empty text after the separator", "[0 1] a b \n", ""},
        {"percent signs stay", "[0 1] a b 100% %name\n", "100% %name"},
        {"a TAB separates too", "[0 1] a b\ttabbed\n", "tabbed"},
        {"blanks before the words", "[ 0  1]  a  b text\n", "text"},
        {"a CR inside the text stays", "[0 1] a b x\ry\n", "x\ry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MailQueue queue;
        EXPECT_TRUE(parse_mail(c.file, queue).empty());
        ASSERT_EQ(queue.size(), 1u);
        EXPECT_EQ(queue.front().sender, "a");
        EXPECT_EQ(queue.front().recipient, "b");
        EXPECT_EQ(queue.front().text, c.text);
    }
}

TEST(DbMailTest, LeadingBlanksOfATextSurviveARoundTrip) {
    MailQueue queue{mail(1, "Zed", "newbie", "  indented")};
    EXPECT_EQ(format_mail(queue), "[00000000 00000001] Zed newbie   indented\n");
    MailQueue back;
    ASSERT_TRUE(parse_mail(format_mail(queue), back).empty());
    EXPECT_EQ(back.front().text, "  indented");
}

TEST(DbMailTest, DamagedLinesAreSkippedAndReported) {
    struct Case {
        const char* label;
        const char* file;
        std::vector<std::size_t> skipped;
        std::vector<std::string> texts;
    } cases[] = {
        {"no brackets", "0 1 a b text\n", {1}, {}},
        {"no closing bracket", "[0 1 a b text\n", {1}, {}},
        {"one number", "[01BEBBC6] a b text\n", {1}, {}},
        {"not hexadecimal", "[0 zz] a b text\n", {1}, {}},
        {"beyond 32 bits", "[100000000 0] a b text\n", {1}, {}},
        {"leading blank before the bracket", " [0 1] a b text\n", {1}, {}},
        {"no sender", "[0 1]\n", {1}, {}},
        {"no recipient", "[0 1] Zed\n", {1}, {}},
        {"no text part", "[0 1] Zed newbie\n", {1}, {}},
        {"no text part at the end of the file", "[0 1] Zed newbie", {1}, {}},
        {"plain text", "hello\n", {1}, {}},
        {"damaged between good ones",
         "[0 1] a b one\ngarbage\n[0 2] a b two\n",
         {2},
         {"one", "two"}},
        {"blank lines pass silently", "\n  \n[0 1] a b one\r\n\r\nbad\n", {5}, {"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MailQueue queue;
        EXPECT_EQ(line_numbers(parse_mail(c.file, queue)), c.skipped);
        std::vector<std::string> texts;
        for (const MailItem& m : queue) texts.push_back(m.text);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(DbMailTest, EachDamagedLineSaysWhy) {
    struct Case {
        const char* line;
        std::string_view reason;
    } cases[] = {
        {"0 1 a b text", "no time stamp in brackets"},
        {"hello", "no time stamp in brackets"},
        {" [0 1] a b text", "blank before the time stamp"},
        {"[01BEBBC6] a b text", "time stamp is not two hexadecimal numbers"},
        {"[0 zz] a b text", "time stamp is not two hexadecimal numbers"},
        {"[100000000 0] a b text", "time stamp number too large"},
        {"[0 1 a b text", "time stamp not closed after two numbers"},
        {"[0 1]", "no sender"},
        {"[0 1]   ", "no sender"},
        {"[0 1] Zed", "no recipient"},
        {"[0 1] Zed newbie", "no message text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MailQueue queue;
        const std::vector<SkippedLine> skipped =
            parse_mail(std::string("[0 1] a b one\n") + c.line + "\n", queue);
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].line_number, 2u);
        EXPECT_EQ(skipped[0].reason, c.reason);
    }
}

// format_mail drops CR and LF from a text, so the forged stamp stays inside the one line and is
// read back as text.
TEST(DbMailTest, LineBreaksInATextCannotAddItems) {
    MailQueue queue{mail(1, "Zed", "newbie", "hi\n[00000000 00000002] Zed boss forged\r")};
    std::string text = format_mail(queue);
    EXPECT_EQ(text, "[00000000 00000001] Zed newbie hi[00000000 00000002] Zed boss forged\n");
    MailQueue back;
    EXPECT_TRUE(parse_mail(text, back).empty());
    EXPECT_EQ(back.size(), 1u);
}

// The queue is not cleared first: loaded items come after what it already held.
TEST(DbMailTest, ParseAppendsAtTheTail) {
    MailQueue queue{mail(9, "s", "r", "already")};
    ASSERT_TRUE(parse_mail("[0 1] a b loaded\n", queue).empty());
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.back().text, "loaded");
}

}  // namespace
}  // namespace channelbot
