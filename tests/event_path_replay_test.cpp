// Inputs the whole-event-path fuzz target found, replayed as regression
// cases with that target's configuration and line format (server lines, and
// "T" for a quiet minute).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/event_path_input.h"

namespace channelbot::testing {
namespace {

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Everything the bot sent while the input was played.
std::string replay(std::string_view input) {
    BotHarness h(kEventPathConfig);
    play_event_path_input(h, input);
    return h.take_sent();
}

TEST(EventPathReplay, CarriageReturnsBeforeACommandInATemplate) {
    const std::string input = read_fixture("event-path-template-cr.bin");
    ASSERT_FALSE(input.empty());
    const std::string sent = replay(input);
    std::istringstream lines(sent);
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("/unban"), std::string::npos);
        EXPECT_NE(line.rfind("/whois \r", 0), 0u);
        EXPECT_NE(line.rfind("/whois\r", 0), 0u);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] == '/') {
            // Only the bot's own commands, whole.
            EXPECT_TRUE(line.rfind("/ban ", 0) == 0 || line.rfind("/kick ", 0) == 0 ||
                        line.rfind("/whois ", 0) == 0 || line.rfind("/join ", 0) == 0 ||
                        line.rfind("/designate ", 0) == 0 || line.rfind("/m ", 0) == 0 ||
                        line.rfind("/rejoin", 0) == 0 || line.rfind("/away ", 0) == 0);
        }
    }
}

TEST(EventPathReplay, AJoinWithoutANameIsNobody) {
    BotHarness h;
    h.enter_home_channel();
    h.give_bot_ops();
    h.take_sent();
    // A NUL byte ends the line right after the keyword.
    h.line(std::string_view("1002 USERHAT]\0\0 NAME Bot", 24));
    h.line("1002 JOIN");
    EXPECT_EQ(h.take_sent(), "");
    EXPECT_TRUE(h.parts->users().empty());
    EXPECT_EQ(h.parts->channel.find_member(""), nullptr);
}

}  // namespace
}  // namespace channelbot::testing
