/*
 * Runs chatsim's interactive mode, in which a person types commands that play a simulated server
 * to a connected bot. run() loops: it plays the held keyboard lines, sends keep-alives, waits in
 * the session until input, a pause's end, a keep-alive or the idle bound, then takes the bot's
 * lines and reads the keyboard. Keyboard lines queue in held_ and each plays only once the bot is
 * ready for it, so their order is kept. The bot's own lines drive the shared state: its name and
 * login, the channel it is in and its operator status. Its /join, /rejoin, /whois, /kick and /ban
 * are answered from members_ and accounts_. A new connection resets that bot state, but the
 * members and accounts stay.
 */
#include "tools/chatsim/interactive.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tools/chatsim/text_escape.h"

namespace channelbot::chatsim {

namespace {

// Bytes read from the keyboard per call; a longer line is pieced together across reads in
// input_buffer_.
constexpr std::size_t kReadChunk = 4096;
// How long one wait lasts when nothing is due; only bounds the loop.
constexpr double kIdleWaitSeconds = 60;
// Upper bound of "pause MS": one hour.
constexpr long kMaxPauseMillis = 3'600'000;
// The bot gives a session up after about 180 s without a server line; a
// real server keeps it alive with null events, and so does this one while
// the person at the keyboard types nothing.
constexpr std::string_view kKeepAliveLine = "2000 NULL";
// Prefix of the bot line with index 1; whatever follows it is taken as the bot's name.
constexpr std::string_view kLoginMarker = "\x03\x04";
// Product given to a joining member who names none.
constexpr std::string_view kDefaultProduct = "STAR";
// Product the bot itself is listed with, in the lobby and in its channel.
constexpr std::string_view kBotProduct = "CHAT";

constexpr std::string_view kHelp =
    "Commands (one a line; NAME is a simulated user, TEXT runs to the end of the line):\n"
    "  join NAME [PRODUCT] [ops] [account=N]   NAME enters the channel (product STAR unless\n"
    "                                  given; ops: with operator status; account=N: the\n"
    "                                  account whois answers name)\n"
    "  leave NAME                      NAME leaves the channel\n"
    "  say NAME TEXT                   NAME says TEXT in the channel (\"!seen bob\")\n"
    "  whisper NAME TEXT               NAME whispers TEXT to the bot (\"seen bob\")\n"
    "  op [NAME] / deop [NAME]         give or take operator status (no NAME: the bot)\n"
    "  whois NAME ACCOUNT              the server's whois reply, now and whenever the bot asks\n"
    "  raw LINE                        send LINE, CR LF added (escapes as in a script's raw)\n"
    "  pause MS                        wait before playing the next line\n"
    "  who                             who is in the channel, and the known accounts\n"
    "  help                            this text\n"
    "  quit                            end (so does the end of the input)\n"
    "chatsim answers the bot's /join and /rejoin with the channel's listing, /whois with a\n"
    "known account, and /kick and /ban (while the bot holds operator status) with a leave.\n"
    "Lines that need the bot wait for it: raw for its login, say, whisper and op/deop of\n"
    "the bot for its entry into a channel.\n";

// Lowercases ASCII letters only and leaves every other byte as it is, so names compare without
// regard to ASCII case.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

// The next blank-separated word of `text` from `pos`; `pos` moves past it
// and past the single blank that ends it, so what is left is the "rest".
std::string_view next_word(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != ' ') ++pos;
    std::string_view word = text.substr(start, pos - start);
    // Skips just one blank, so any further blanks stay in the rest: for "say bob  hi" the rest
    // after "bob" is " hi".
    if (pos < text.size()) ++pos;
    return word;
}

// Accepts only 1 to 10 decimal digits whose value lies in 1..max; "0", "-3", "12a" and an empty
// word give none, while "007" gives 7.
std::optional<long> parse_number(std::string_view word, long max) {
    if (word.empty() || word.size() > 10) return std::nullopt;
    long value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > max) return std::nullopt;
    return value;
}

}  // namespace

Interactive::Interactive(Session& session, std::ostream& out, InteractiveOptions options)
    : session_(session), out_(out), options_(std::move(options)) {}

// Returns 0 after quit or the end of input, 3 when the session's run time-out expires, and 4 when
// a signal interrupts the wait.
int Interactive::run(int input_fd) {
    tell("interactive mode: waiting for the bot to connect; type help for the commands");
    for (;;) {
        play_lines();
        if (quit_) break;
        keep_alive();
        // Without a pause the wait is bounded by kIdleWaitSeconds, and only so that the loop comes
        // round again.
        Deadline until = paused_until_ ? *paused_until_ : deadline_after(kIdleWaitSeconds);
        // A logged-in bot must get its keep-alive on time, so the wait never runs past that
        // deadline.
        if (session_.connected() && logged_in_) until = std::min(until, next_keep_alive_);
        // Once the input has ended, -1 goes in place of the descriptor so the session stops
        // watching the keyboard.
        ServeEvent event = session_.serve_once(input_ended_ ? -1 : input_fd, until);
        // Bot lines are taken after every wait, whatever woke it, so that the state is current
        // before the next keyboard line plays.
        take_bot_lines();
        if (event == ServeEvent::input) read_input(input_fd);
        if (event == ServeEvent::expired) {
            out_ << "chatsim: the run's time-out was reached\n";
            out_.flush();
            return 3;
        }
        if (event == ServeEvent::interrupted) {
            out_ << "chatsim: stopped by a signal\n";
            out_.flush();
            return 4;
        }
    }
    session_.close_connection();
    tell("interactive mode ended");
    return 0;
}

// The first call after a login finds next_keep_alive_ unset (Deadline{}) and only arms the
// deadline; each later call that is due sends a null event and re-arms it.
void Interactive::keep_alive() {
    if (!session_.connected() || !logged_in_) return;
    const Deadline now = SteadyClock::now();
    if (now < next_keep_alive_) return;
    if (next_keep_alive_ != Deadline{}) send_line(kKeepAliveLine);
    next_keep_alive_ = deadline_after(options_.keep_alive_seconds);
}

// Splits the bytes read into held lines; at the end of input a queued "quit" ends the run once
// every line before it has played.
void Interactive::read_input(int fd) {
    char buffer[kReadChunk];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        // Any error other than EINTR or EAGAIN is handled as the end of input.
        n = 0;  // an unreadable keyboard ends the input like its end
    }
    if (n == 0) {
        input_ended_ = true;
        // A last line with no LF is still played before the quit.
        if (!input_buffer_.empty()) held_.push_back(std::move(input_buffer_));
        input_buffer_.clear();
        held_.push_back("quit");
        return;
    }
    input_buffer_.append(buffer, static_cast<std::size_t>(n));
    // Each LF completes a line, and a CR just before it is dropped, so CR LF input reads like LF
    // input.
    for (std::size_t feed; (feed = input_buffer_.find('\n')) != std::string::npos;) {
        std::string line = input_buffer_.substr(0, feed);
        input_buffer_.erase(0, feed + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        held_.push_back(std::move(line));
    }
}

// Each need includes the ones before it: a channel needs a login, and a login needs a connection.
bool Interactive::bot_ready(Need need) const {
    switch (need) {
        case Need::nothing:
            return true;
        case Need::login:
            return session_.connected() && logged_in_;
        case Need::channel:
            return session_.connected() && logged_in_ && in_channel_;
    }
    return false;
}

// An expired pause is cleared before the front line plays. A line that must wait stays at the
// front, so nothing behind it overtakes it. Once a line has played, told_waiting_ is reset so the
// next waiting line is announced once.
void Interactive::play_lines() {
    while (!quit_ && !held_.empty()) {
        if (paused_until_) {
            if (SteadyClock::now() < *paused_until_) return;
            paused_until_.reset();
        }
        Played played = play(held_.front());
        if (played == Played::wait) return;
        told_waiting_ = false;
        held_.pop_front();
        if (played == Played::quit) quit_ = true;
    }
}

// Plays one keyboard line. It returns wait when the bot is not ready, quit for quit, and next
// otherwise, even for lines with usage errors.
Interactive::Played Interactive::play(const std::string& line) {
    std::size_t pos = 0;
    std::string_view text = line;
    std::string command = lower(next_word(text, pos));
    // Blank lines and lines starting with # are skipped.
    if (command.empty() || command.front() == '#') return Played::next;

    // First what the line needs, so that a line that must wait changes nothing.
    Need need = Need::nothing;
    // Peeks at the first argument through a copy of pos, so the commands still read it as their
    // own first word.
    std::size_t peek = pos;
    std::string_view first_argument = next_word(text, peek);
    if (command == "say" || command == "whisper") {
        need = Need::channel;
    } else if (command == "raw") {
        need = Need::login;
    } else if ((command == "op" || command == "deop") && !find_member(first_argument)) {
        need = Need::channel;  // the bot itself, whose name comes with its login
    }
    if (!bot_ready(need)) {
        if (!told_waiting_) {
            tell(std::string(need == Need::login ? "waiting for the bot to log in"
                                                 : "waiting for the bot to enter its channel") +
                 " before playing: " + line);
            told_waiting_ = true;
        }
        return Played::wait;
    }
    if (options_.echo_input) {
        out_ << "## " << line << '\n';
        out_.flush();
    }

    // A usage error consumes the line, so a malformed command never blocks the queue.
    auto usage = [&](std::string_view form) {
        tell("usage: " + std::string(form));
        return Played::next;
    };

    if (command == "help") {
        out_ << kHelp;
        out_.flush();
        return Played::next;
    }
    if (command == "quit") return Played::quit;
    if (command == "who") {
        show_state();
        return Played::next;
    }
    if (command == "pause") {
        auto millis = parse_number(next_word(text, pos), kMaxPauseMillis);
        if (!millis) return usage("pause MS (1 to 3600000)");
        // play_lines holds every later line until this time, and run's wait ends at it.
        paused_until_ = SteadyClock::now() + std::chrono::milliseconds(*millis);
        return Played::next;
    }
    if (command == "join") {
        std::string name(next_word(text, pos));
        if (name.empty()) return usage("join NAME [PRODUCT] [ops] [account=N]");
        if (is_bot(name)) {
            tell(name + " is the bot");
            return Played::next;
        }
        if (find_member(name)) {
            tell(name + " is already in the channel");
            return Played::next;
        }
        // An empty product means none has been given yet, so the first word that is neither "ops"
        // nor "account=" becomes the product.
        Member member{name, "", false};
        for (std::string_view word = next_word(text, pos); !word.empty();
             word = next_word(text, pos)) {
            if (lower(word) == "ops") {
                member.ops = true;
            } else if (lower(word).starts_with("account=")) {
                // Skips the eight characters of "account="; for example "account=42" records
                // account 42 under the lowercased name.
                auto account = parse_number(word.substr(8), 2'147'483'647);
                if (!account) return usage("join NAME [PRODUCT] [ops] [account=N], N from 1");
                accounts_[lower(name)] = {name, *account};
            } else if (member.product.empty()) {
                member.product = std::string(word);
            } else {
                return usage("join NAME [PRODUCT] [ops] [account=N]");
            }
        }
        if (member.product.empty()) member.product = std::string(kDefaultProduct);
        // When the bot is not yet in its channel, the member is only stored; enter_channel's
        // listing will carry it.
        members_.push_back(member);
        if (bot_ready(Need::channel)) {
            send_line("1002 JOIN " + name + " " + flags_of(member.ops) + " [" + member.product +
                      "]");
        } else {
            tell(name + " is in the channel; the bot will see " + name + " listed when it enters");
        }
        return Played::next;
    }
    if (command == "leave") {
        std::string name(next_word(text, pos));
        if (name.empty()) return usage("leave NAME");
        Member* member = find_member(name);
        if (!member) {
            tell(name + " is not in the channel");
            return Played::next;
        }
        // The LEAVE line is built before the erase, because the erase invalidates the member
        // pointer.
        std::string leave_line = "1003 LEAVE " + member->name + " " + flags_of(member->ops);
        members_.erase(members_.begin() + (member - members_.data()));
        if (bot_ready(Need::channel)) send_line(leave_line);
        return Played::next;
    }
    if (command == "say" || command == "whisper") {
        std::string name(next_word(text, pos));
        // The text runs to the end of the line with its inner blanks kept; min keeps the substr in
        // range.
        std::string_view said = text.substr(std::min(pos, text.size()));
        if (name.empty()) return usage(command + " NAME TEXT");
        Member* member = find_member(name);
        if (command == "say") {
            if (!member) {
                tell(name + " is not in the channel (join " + name + " first)");
                return Played::next;
            }
            send_line("1005 TALK " + member->name + " " + flags_of(member->ops) + " \"" +
                      std::string(said) + "\"");
        } else {
            // Whispers reach the bot from anywhere on the server.
            send_line("1004 WHISPER " + (member ? member->name : name) + " " +
                      flags_of(member && member->ops) + " \"" + std::string(said) + "\"");
        }
        return Played::next;
    }
    if (command == "op" || command == "deop") {
        const bool ops = command == "op";
        std::string name(first_argument);
        // With no name, or with the bot's name, the bot's status changes; play has already made
        // sure the bot is in its channel.
        if (name.empty() || is_bot(name)) {
            bot_ops_ = ops;
            send_line("1009 USER " + bot_name_ + " " + flags_of(ops));
            return Played::next;
        }
        Member* member = find_member(name);
        if (!member) {
            tell(name + " is not in the channel");
            return Played::next;
        }
        member->ops = ops;
        // A member's new status is stored even while the bot is away, so that the next listing
        // shows it.
        if (bot_ready(Need::channel)) send_line("1009 USER " + member->name + " " + flags_of(ops));
        return Played::next;
    }
    if (command == "whois") {
        std::string name(next_word(text, pos));
        // The account stays in accounts_ and answers every later /whois for that name.
        auto account = parse_number(next_word(text, pos), 2'147'483'647);
        if (name.empty() || !account) return usage("whois NAME ACCOUNT (a number from 1)");
        accounts_[lower(name)] = {name, *account};
        if (bot_ready(Need::login)) {
            send_line("1018 INFO \"" + name + " is logged on from account #" +
                      std::to_string(*account) + "\"");
        } else {
            tell("noted; the bot is told when it asks");
        }
        return Played::next;
    }
    if (command == "raw") {
        std::string error;
        // On failure decode_escapes returns none and fills error, which is then shown in the usage
        // line.
        auto bytes = decode_escapes(text.substr(std::min(pos, text.size())), error);
        if (!bytes) return usage("raw LINE (" + error + ")");
        send_line(*bytes);
        return Played::next;
    }
    tell("unknown command '" + command + "'; type help");
    return Played::next;
}

// Shows the bot's connection and login stage, the members with their products and status, and the
// known accounts.
void Interactive::show_state() {
    std::string state = "bot: ";
    if (!session_.connected()) {
        state += "not connected";
    } else if (!logged_in_) {
        state += "connected, not logged in";
    } else if (!in_channel_) {
        state += bot_name_ + " in the lobby \"" + options_.lobby + "\"";
    } else {
        state += bot_name_ + " in \"" + channel_ + "\"" + (bot_ops_ ? " with operator status" : "");
    }
    tell(state);
    std::string present = "in the channel:";
    for (const Member& m : members_) {
        present += " " + m.name + " [" + m.product + "]" + (m.ops ? " (ops)" : "");
    }
    if (members_.empty()) present += " nobody";
    tell(present);
    std::string known = "known accounts:";
    for (const auto& [key, account] : accounts_) {
        known += " " + account.name + "=" + std::to_string(account.number);
    }
    if (accounts_.empty()) known += " none";
    tell(known);
}

// Compares connection_count with the count last seen to notice a new connection, even one that
// opened and closed between two calls.
void Interactive::take_bot_lines() {
    if (session_.connection_count() != connection_seen_) {
        // A new connection: the bot logs in afresh and starts in the lobby.
        connection_seen_ = session_.connection_count();
        logged_in_ = false;
        in_channel_ = false;
        bot_ops_ = false;
        bot_name_.clear();
        // Unsetting the deadline makes the first keep_alive after the login only arm it.
        next_keep_alive_ = Deadline{};
    }
    while (auto line = session_.take_line()) on_bot_line(*line);
    // After a disconnection the bot counts as logged out, but its name is kept until the next
    // connection clears it.
    if (!session_.connected() && (logged_in_ || in_channel_)) {
        logged_in_ = false;
        in_channel_ = false;
        bot_ops_ = false;
    }
}

// The line with index 1 may carry the bot's name after kLoginMarker, and the line with index 2
// completes the login, but only once a name has been seen.
void Interactive::on_bot_line(const BotLine& line) {
    if (line.index == 1) {
        if (line.text.starts_with(kLoginMarker)) bot_name_ = line.text.substr(kLoginMarker.size());
        return;
    }
    if (line.index == 2) {
        if (!bot_name_.empty()) on_login();
        return;
    }
    // Until the login, and for lines that do not start with "/", nothing is answered.
    if (!logged_in_ || line.text.empty() || line.text.front() != '/') return;
    std::size_t pos = 0;
    std::string_view text = line.text;
    std::string verb = lower(next_word(text, pos));
    std::string_view rest = text.substr(std::min(pos, text.size()));
    if (verb == "/join") {
        // A /join without a channel name is ignored.
        if (rest.empty()) return;
        enter_channel(std::string(rest), false);
    } else if (verb == "/rejoin") {
        // From the lobby a rejoin only goes back into the lobby.
        enter_channel(in_channel_ ? channel_ : options_.lobby, !in_channel_);
    } else if (verb == "/whois") {
        std::size_t at = 0;
        std::string name(next_word(rest, at));
        // The lookup uses the lowercased name, so the bot may ask in any case.
        auto known = accounts_.find(lower(name));
        if (known == accounts_.end()) {
            tell("no account known for " + name + "; answer with: whois " + name + " ACCOUNT");
            return;
        }
        // Named as the server knows the user, whatever case the bot asked in.
        const Member* member = find_member(name);
        send_line("1018 INFO \"" + (member ? member->name : known->second.name) +
                  " is logged on from account #" + std::to_string(known->second.number) + "\"");
    } else if (verb == "/kick" || verb == "/ban") {
        remove_by_bot(verb, rest);
    }
}

// Three server lines go out in one send, joined by CR LF; send_line adds the last CR LF.
void Interactive::on_login() {
    logged_in_ = true;
    in_channel_ = false;
    bot_ops_ = false;
    // As a real server does: the bot's name, then a lobby where it is alone.
    send_line("2010 NAME " + bot_name_ + "\r\n1007 CHANNEL \"" + options_.lobby +
              "\"\r\n1001 USER " + bot_name_ + " 0000 [" + std::string(kBotProduct) + "]");
    tell(bot_name_ + " logged in; it is in the lobby \"" + options_.lobby +
         "\" until it joins its channel");
}

// In the lobby the listing holds only the bot; in a channel every simulated member follows it.
void Interactive::enter_channel(const std::string& channel, bool lobby) {
    // Everyone simulated is in the one channel the bot joins, whatever its
    // name; entering it (again) takes the bot's operator status away.
    channel_ = channel;
    in_channel_ = !lobby;
    bot_ops_ = false;
    std::string listing = "1007 CHANNEL \"" + channel + "\"\r\n1001 USER " + bot_name_ + " 0000 [" +
                          std::string(kBotProduct) + "]";
    if (!lobby) {
        for (const Member& m : members_) {
            listing += "\r\n1001 USER " + m.name + " " + flags_of(m.ops) + " [" + m.product + "]";
        }
    }
    send_line(listing);
    if (!lobby) tell(bot_name_ + " is in \"" + channel + "\"; give it operator status with: op");
}

// Without operator status the verb is only reported. Otherwise the member leaves just as with
// "leave"; a /ban of someone absent is silent, while a /kick of someone absent is reported.
void Interactive::remove_by_bot(std::string_view verb, std::string_view rest) {
    std::size_t at = 0;
    std::string name(next_word(rest, at));
    if (!in_channel_ || !bot_ops_) {
        tell("the bot holds no operator status: the server ignores its " + std::string(verb));
        return;
    }
    Member* member = find_member(name);
    if (!member) {
        if (verb == "/kick") tell(name + " is not in the channel");
        return;
    }
    std::string leave_line = "1003 LEAVE " + member->name + " " + flags_of(member->ops);
    members_.erase(members_.begin() + (member - members_.data()));
    send_line(leave_line);
    tell(name + (verb == "/kick" ? " was kicked out of the channel"
                                 : " was banned and leaves the channel"));
}

// A failed send leaves the keep-alive deadline as it was.
void Interactive::send_line(std::string_view line) {
    if (!session_.send_bytes(std::string(line) + "\r\n")) {
        tell("no bot connected: not sent");
        return;
    }
    // Any line counts for the bot: the next keep-alive is due a minute later.
    next_keep_alive_ = deadline_after(options_.keep_alive_seconds);
}

// The pointer returned stays valid only until members_ changes. An empty name gives nullptr, which
// is how a bare op or deop reaches the bot.
Interactive::Member* Interactive::find_member(std::string_view name) {
    if (name.empty()) return nullptr;
    for (Member& m : members_) {
        if (same_name(m.name, name)) return &m;
    }
    return nullptr;
}

// Before the bot's name is known, no name counts as the bot.
bool Interactive::is_bot(std::string_view name) const {
    return !bot_name_.empty() && same_name(name, bot_name_);
}

}  // namespace channelbot::chatsim
