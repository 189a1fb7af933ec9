#pragma once

// chatsim's interactive mode: a person types what simulated users do (join,
// say, whisper, operator status, leave, whois replies) and chatsim plays the
// server around the bot: the login welcome, the listing when the bot enters
// a channel, whois answers for known accounts, and the leave of a user the
// bot kicks or bans while it holds operator status. Both directions are
// echoed as in a scripted run.

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/chatsim/session.h"

namespace channelbot::chatsim {

struct InteractiveOptions {
    std::string lobby = "Chat";      // the channel a freshly logged-in bot is put in
    bool echo_input = false;         // repeat each played line ("## ..."), for piped input
    double keep_alive_seconds = 60;  // a null event after this long without a line to the bot
};

class Interactive {
  public:
    Interactive(Session& session, std::ostream& out, InteractiveOptions options);

    // Reads lines from `input_fd` until "quit" or the end of the input (once
    // every line has been played) and returns chatsim's exit status: 0, or 3
    // at the run's time-out, 4 on a stop signal.
    int run(int input_fd);

  private:
    struct Member {
        std::string name;
        std::string product;
        bool ops = false;
    };
    // What a line needs before it can be played.
    enum class Need { nothing, login, channel };
    enum class Played { next, wait, quit };

    void read_input(int fd);
    // Sends a null event when the bot has had no line for a minute.
    void keep_alive();
    // Plays held lines until one must wait, a pause runs or the run ends.
    void play_lines();
    Played play(const std::string& line);
    void help();
    void show_state();

    void take_bot_lines();
    void on_bot_line(const BotLine& line);
    void on_login();
    // The lobby lists the bot alone; any other channel lists everyone.
    void enter_channel(const std::string& channel, bool lobby);
    void remove_by_bot(std::string_view verb, std::string_view rest);

    void send_line(std::string_view line);
    void tell(std::string_view text) { session_.note(text); }
    bool bot_ready(Need need) const;

    Member* find_member(std::string_view name);
    bool is_bot(std::string_view name) const;
    std::string flags_of(bool ops) const { return ops ? "0002" : "0000"; }

    Session& session_;
    std::ostream& out_;
    InteractiveOptions options_;

    std::string input_buffer_;
    bool input_ended_ = false;
    std::deque<std::string> held_;  // typed lines not yet played, oldest first
    bool told_waiting_ = false;     // the front line's wait has been explained
    std::optional<SteadyClock::time_point> paused_until_;
    Deadline next_keep_alive_{};  // epoch: not scheduled on this connection yet
    bool quit_ = false;

    int connection_seen_ = 0;
    std::string bot_name_;
    bool logged_in_ = false;
    bool in_channel_ = false;  // the bot's "/join" or "/rejoin" has been answered
    std::string channel_;
    bool bot_ops_ = false;
    std::vector<Member> members_;  // the simulated users, in order of arrival
    struct Account {
        std::string name;  // as it was typed
        long number = 0;
    };
    std::map<std::string, Account> accounts_;  // by lower-case name
};

}  // namespace channelbot::chatsim
