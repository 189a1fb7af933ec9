#pragma once

// A ChannelBot wired to fakes and connected to a fake server, for driving
// handlers with event lines and reading back exactly what went out.

#include <memory>
#include <string>
#include <string_view>

#include "bot/channel_bot.h"
#include "support/fakes.h"

namespace channelbot::testing {

class BotHarness {
  public:
    // `config_text` is parsed as config.txt would be and applied; the bot is
    // then connected (nothing is sent: no login) with empty output buffers.
    explicit BotHarness(std::string_view config_text = kDefaultConfig);

    static constexpr std::string_view kDefaultConfig =
        "SERVER sim\nNAME Bot\nPASS secret\nCHAN Lobby\n";

    FakeServices fakes;
    // The components, wired on the fakes, and the driver working on them.
    std::unique_ptr<BotParts> parts;
    std::unique_ptr<ChannelBot> bot;

    // Feeds one server line (without line end) through the parser, as a
    // receive of its own: the pass ends after it.
    void line(std::string_view server_line);
    // Hands one server line to the bot as the session loop hands each line of
    // a receive, without ending the pass.
    void handle(std::string_view server_line);
    // Runs the real session loop on the fake connection until it ends.
    void run_session();
    // Connects to the next server of the ring, without a login (the
    // constructor's connection).
    bool connect();
    // Feeds server lines that arrived in one receive, then ends the pass.
    void pass(std::initializer_list<std::string_view> server_lines);
    // The once-a-second tick, then the end of its pass, as the session loop
    // runs them when no line came.
    void tick();
    // What the bot sent to the server since the last take_sent(), and clears
    // it. Lines a test had a component write outside a pass are a turn that
    // ends (is committed and sent) first.
    std::string take_sent();
    // What the console showed since the last take_console(), and clears it;
    // a turn left open is ended first, as for take_sent().
    std::string take_console();
    // Ends the turn a test left open by calling a component directly.
    void end_turn_if_open();
    // The database file as it stands in the fake file system ("" if none).
    std::string database_file() const;
    std::string mail_file() const;

    // Puts the bot in its home channel (1007 for the primary channel), then
    // clears what that sent and showed.
    void enter_home_channel();
    // Lists a user (1001 line) with flags and product.
    void list_user(std::string_view name, std::uint32_t flags = 0,
                   std::string_view product = "STAR");
    // Gives the bot operator status (1009 for its own name with flags 2).
    void give_bot_ops();
    // A record added straight to the database (no file write).
    // A record put together before it is stored (disowned nicks, ban data).
    [[nodiscard]] UserRecord record_named(
        std::string_view main_nick, int status,
        std::initializer_list<std::string_view> other_nicks = {}) const;
    const UserRecord& add_record(UserRecord record);
    const UserRecord& add_record(std::string_view main_nick, int status,
                                 std::initializer_list<std::string_view> other_nicks = {});
};

}  // namespace channelbot::testing
