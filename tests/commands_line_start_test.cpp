// The line-start guard judges a said line exactly as it goes out: CR, LF and
// NUL in a user's words are dropped on the way, so what stood behind them
// begins the line. Neither "/" (a server command) nor "!" (a command to other
// bots) may begin a said line because of a user's words.

#include <gtest/gtest.h>

#include <string>

#include "support/test_helpers.h"

namespace channelbot::testing {
namespace {

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Each case gets a fresh harness, so one case's refusal log and channel state never reach the
// next. For a refused case `sent` is empty and `refused_for` names the character that would have
// begun the line. For example, "!echo \r/designate X" makes %0 "\r/designate"; the CR is dropped
// and the line would begin "/designate was here", so nothing goes out and "/" is logged. A "!"
// that the template itself begins with is allowed, because only the user's words are judged.
TEST(CommandLineStart, TemplatesAreJudgedAsSent) {
    struct Case {
        const char* label;
        const char* config;
        std::string text;
        std::string sent;
        const char* refused_for;  // the character named in the log, or "" if sent
    };
    const Case cases[] = {
        {"CR before a command", "COMMAND echo {%0 was here}\n", "!echo \r/designate X", "", "/"},
        {"CR and TAB before a command", "COMMAND echo {%0 was here}\n", "!echo \r\t/designate", "",
         "/"},
        {"LF and CR before a command", "COMMAND echo {%rest}\n", "!echo \n\r/unban Carl", "", "/"},
        {"CR runs in the first word", "COMMAND kick {%0}\n", "!kick \r\r\r\r/unban", "", "/"},
        {"control byte before a command", "COMMAND echo {%rest}\n", "!echo \x05/ban x", "", "/"},
        {"user words begin with !", "COMMAND echo {%0 was here}\n", "!echo !shutdown", "", "!"},
        {"CR before !", "COMMAND echo {%rest}\n", "!echo \r!kick Zed", "", "!"},
        {"blank before !", "COMMAND echo {%rest}\n", "!echo  !kick Zed", "", "!"},
        {"template begins with !", "COMMAND relay {!seen %0}\n", "!relay Zed", "!seen Zed\r\n", ""},
        {"! inside the line", "COMMAND echo {%0 was here}\n", "!echo hi!", "hi! was here\r\n", ""},
        {"CR in the middle is dropped", "COMMAND echo {%0 was here}\n", "!echo a\r/b",
         "a/b was here\r\n", ""},
    };
    for (const Case& c : cases) {
        BotHarness h(config_with(c.config));
        h.enter_home_channel();
        h.list_user("Gina");
        // Drains what the join and listing produced, so `sent` and `console` hold only the answer
        // to the command under test.
        h.take_sent();
        h.take_console();
        const std::string sent = talk(h, "Gina", c.text);
        EXPECT_EQ(sent, c.sent) << c.label;
        // A second check on whatever went out, which also covers the cases that are expected to be
        // sent.
        EXPECT_FALSE(sent_a_command_line(sent)) << c.label;
        const std::string console = h.take_console();
        // For cases that are sent, `refused_for` is empty, so this builds a message that quotes
        // nothing; the test expects that message to be absent.
        const std::string refusal =
            std::string("Refused to say a line for Gina: it would begin with \"") + c.refused_for +
            "\"\n";
        // True exactly when a refusal is expected: the log must hold the message in that case and
        // must lack it in every other case.
        EXPECT_EQ(console.find(refusal) != std::string::npos, *c.refused_for != '\0')
            << c.label << ": " << console;
    }
}

// A whispered answer begins with "/m Gina ", so the user's words never start the line. A leading
// "!" goes out as is, and "\r/ban" loses its CR and follows the prefix.
TEST(CommandLineStart, WhisperedAnswersAreOnlyWhispers) {
    BotHarness h(config_with("COMMAND echo {%0 was here}\n"));
    h.enter_home_channel();
    h.list_user("Gina");
    h.add_record("Gina", Guest);
    h.take_sent();
    EXPECT_EQ(whisper(h, "Gina", "echo !shutdown"), "/m Gina !shutdown was here\r\n");
    EXPECT_EQ(whisper(h, "Gina", "echo \r/ban"), "/m Gina /ban was here\r\n");
}

// The notmynick answer begins with the user's argument, so "!shutdown" would start the said line;
// the bot sends nothing and logs the refusal instead.
TEST(CommandLineStart, BuiltinAnswersBeginningWithUserWords) {
    BotHarness h;
    h.enter_home_channel();
    h.list_user("Gina");
    h.add_record("Gina", Guest);
    h.take_sent();
    h.take_console();
    EXPECT_EQ(talk(h, "Gina", "!notmynick !shutdown"), "");
    EXPECT_TRUE(
        contains(h.take_console(), "Refused to say a line for Gina: it would begin with \"!\"\n"));
}

// The greeting begins with %name, so someone joining under the nick "!kick" would make the
// greeting start with "!"; no greeting goes out.
TEST(CommandLineStart, GreetingsBeginningWithANameOfBang) {
    BotHarness h(config_with("TGREET %name, welcome\n"));
    h.enter_home_channel();
    h.take_sent();
    h.line("1002 JOIN !kick 0000 [CHAT]");
    EXPECT_EQ(h.take_sent(), "");
}

// The list comes out newest first, ten names to a line, so "/designate", added before the ten
// regulars, lands on a second line of its own. That line begins with a blank and then the name,
// and the refusal shows that the blank does not shield it.
TEST(CommandLineStart, FurtherLinesOfASaidListBeginWithAName) {
    BotHarness h;
    h.enter_home_channel();
    h.list_user("Zed");
    h.add_record("/designate", Regular);
    for (int i = 0; i < 10; ++i) h.add_record("reg" + std::to_string(i), Regular);
    h.add_record("Zed", Master);
    h.take_sent();
    h.take_console();
    const std::string sent = talk(h, "Zed", "!regulars");
    EXPECT_EQ(sent, "Channel regulars: reg9 reg8 reg7 reg6 reg5 reg4 reg3 reg2 reg1 reg0\r\n");
    EXPECT_FALSE(sent_a_command_line(sent));
    EXPECT_TRUE(
        contains(h.take_console(), "Refused to say a line for Zed: it would begin with \"/\"\n"));
    // Whispered, the line begins with the whisper prefix.
    EXPECT_EQ(whisper(h, "Zed", "regulars"),
              "/m Zed Channel regulars: reg9 reg8 reg7 reg6 reg5 reg4 reg3 reg2 reg1 reg0\r\n"
              "/m Zed  /designate\r\n");
}

}  // namespace
}  // namespace channelbot::testing
