#include <array>
#include <functional>

#include "bot/channel_bot.h"

namespace channelbot {

namespace {

// Another bot's whispers start with this; answering them could start an
// endless exchange between the two bots.
constexpr std::string_view kOtherBotPrefix = "Corvane bot ";
// Our own unrecognised answer, whispered back by a bot like us.
constexpr std::string_view kUnrecognisedEcho = "Unrecognized command";
// One sender gets at most this many unrecognised answers in a row.
constexpr int kUnrecognisedRepeatLimit = 3;

bool listed(const std::vector<std::string>& words, std::string_view word) {
    for (const std::string& w : words) {
        if (names_equal(w, word)) return true;
    }
    return false;
}

using CommandFn = void (ChannelBot::*)(bool, std::string_view, Tokenizer&);

}  // namespace

bool ChannelBot::is_spoken_reload(const std::optional<std::string>& first) const {
    if (!first || first->front() != '!') return false;
    const std::string_view bare = std::string_view(*first).substr(1);
    // A COMMAND of that name comes before the built-in one.
    return names_equal(bare, "reload") && !find_custom_command(bare);
}

const CustomCommand* ChannelBot::find_custom_command(std::string_view word) const {
    for (const CustomCommand& c : custom_commands) {
        if (names_equal(c.name, word)) return &c;
    }
    return nullptr;
}

std::string ChannelBot::banner_name(std::string_view caller) {
    if (const UserRecord* r = find_user(caller)) return r->main_nick;
    return std::string(caller);
}

void ChannelBot::run_custom_command(const CustomCommand& command, bool whisper_reply,
                                    std::string_view caller, Tokenizer& words) {
    capture_args(command.templates, words.remaining(), users, template_args);
    for (const std::string& t : command.templates) {
        if (whisper_reply) send_logged("/m %s ", caller);
        const bool sent = expand_template(
            std::optional<std::string>(t), caller,
            whisper_reply ? LineStart::after_prefix : LineStart::starts_line, caller);
        // Once the whisper prefix is out the line must be ended, or the next
        // line sent would be glued onto it.
        if (sent || whisper_reply) send_logged("\r\n");
    }
    // The words belong to this line only; a later greeting must not see them.
    template_args.clear();
}

bool ChannelBot::run_builtin_command(std::string_view word, bool whisper_reply,
                                     std::string_view caller, Tokenizer& words) {
    struct Builtin {
        std::string_view word;
        CommandFn run;
    };
    static const std::array<Builtin, 24> kBuiltins{{
        {"iam", &ChannelBot::cmd_iam},
        {"notmynick", &ChannelBot::cmd_notmynick},
        {"seen", &ChannelBot::cmd_seen},
        {"allseen", &ChannelBot::cmd_allseen},
        {"whois", &ChannelBot::cmd_whois},
        {"who", &ChannelBot::cmd_who},
        {"operators", &ChannelBot::cmd_operators},
        {"regulars", &ChannelBot::cmd_regulars},
        {"tagban", &ChannelBot::cmd_tagban},
        {"server", &ChannelBot::cmd_server},
        {"say", &ChannelBot::cmd_say},
        {"about", &ChannelBot::cmd_about},
        {"kick", &ChannelBot::cmd_kick},
        {"ban", &ChannelBot::cmd_ban},
        {"unban", &ChannelBot::cmd_unban},
        {"killuser", &ChannelBot::cmd_killuser},
        {"designate", &ChannelBot::cmd_designate},
        {"promote", &ChannelBot::cmd_promote},
        {"demote", &ChannelBot::cmd_demote},
        {"meeting", &ChannelBot::cmd_meeting},
        {"mail", &ChannelBot::cmd_mail},
        {"resign", &ChannelBot::cmd_resign},
        {"reload", &ChannelBot::cmd_reload},
        {"shutdown", &ChannelBot::cmd_shutdown},
    }};
    for (const Builtin& b : kBuiltins) {
        if (names_equal(b.word, word)) {
            (this->*b.run)(whisper_reply, caller, words);
            return true;
        }
    }
    return false;
}

bool ChannelBot::on_talk(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_talk(name, flags, text);
    log_line("%s says '%s'\n", name, text);
    if (!in_home_channel) return true;

    if (const ChannelMember* m = find_member(name); m && m->product == kProductDiabloDemo) {
        log_line("***** talk ignored\n");
        return true;
    }
    // Every line of a known user refreshes the record, command or not. A
    // "!reload" is given for a hand edit of database.txt: saving first would
    // write over the edit before it is read (the refreshed record is saved
    // with the next change if the reload is refused).
    Tokenizer words(text);
    const std::optional<std::string> first = words.next_word();
    if (UserRecord* r = find_user(name)) {
        users.touch_user(*r, name, now());
        if (!is_spoken_reload(first)) save_database();
    }
    if (match_tagban(name) || is_banned_user(name) || product_barred(name)) {
        log_line("***** talk ignored\n");
        return true;
    }
    if (ignore_guests) {
        const UserRecord* r = find_user(name);
        if (!r || r->status < Regular) return true;
    }

    // The server relays some lines as talk of the bot itself, and the bot says
    // users' words (say, custom commands): obeyed, such a line would run with
    // the bot's own rights.
    if (names_equal(name, own_name)) return true;

    if (!first || first->front() != '!') return true;
    answer_within_budget(name, [&] { answer_talk(name, *first, words); });
    return true;
}

void ChannelBot::answer_talk(std::string_view name, std::string_view first, Tokenizer& words) {
    const std::string_view bare = first.substr(1);

    const bool whisper_reply = listed(whisperback_commands, bare);
    if (const CustomCommand* c = find_custom_command(bare)) {
        run_custom_command(*c, whisper_reply, name, words);
        return;
    }
    if (names_equal(bare, "help")) {
        send_logged("Whisper 'help' to me for a list of commands\r\n");
        return;
    }
    // allseen has a whispered form only.
    if (!names_equal(bare, "allseen") && run_builtin_command(bare, whisper_reply, name, words)) {
        return;
    }
    if (bare.size() >= 1 && bare.front() != '!') {
        send_logged("Unrecognized command.  Whisper 'help' to me for a list of commands\r\n");
    }
}

bool ChannelBot::on_whisper(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_whisper(name, flags, text);
    if (names_equal_n(text, kOtherBotPrefix, static_cast<long>(kOtherBotPrefix.size()))) {
        return true;
    }
    log_line("%s whispers '%s'\n", name, text);
    if (!in_home_channel) return true;
    if (names_equal(name, own_name)) return true;
    if (names_equal_n(text, kUnrecognisedEcho, static_cast<long>(kUnrecognisedEcho.size()))) {
        return true;
    }

    // Only a user who is present may command the bot by whisper; the bare
    // word "unban" is the exception, so that a banned-out regular can get
    // back in.
    const ChannelMember* member = find_member(name);
    if ((!member || member->product == kProductDiabloDemo) && !names_equal(text, "unban")) {
        log_line("***** whisper ignored\n");
        return true;
    }
    if (!is_regular_or_above(name)) {
        const UserRecord* r = find_user(name);
        if (!r || r->status == Banned || !member || match_tagban(name) || product_barred(name) ||
            ignore_guests) {
            log_line("***** whisper ignored\n");
            return true;
        }
    }

    Tokenizer words(text);
    const std::optional<std::string> first = words.next_word();
    if (!first) return true;
    answer_within_budget(name, [&] { answer_whisper(name, *first, words); });
    return true;
}

void ChannelBot::answer_whisper(std::string_view name, const std::string& first, Tokenizer& words) {
    const bool whisper_reply = !listed(talkback_commands, first);
    if (const CustomCommand* c = find_custom_command(first)) {
        run_custom_command(*c, whisper_reply, name, words);
        return;
    }
    if (run_builtin_command(first, whisper_reply, name, words)) return;

    if (first.front() == '!') {
        send_logged("/m %s Don't use '!' in front of whispered commands\r\n", name);
        return;
    }
    // Case-sensitive on purpose: the limiter only has to notice the same
    // sender repeating, and the server spells a name the same way each time.
    if (name != last_unrecognised_sender) {
        last_unrecognised_sender = std::string(name);
        unrecognised_repeat_count = 0;
    } else {
        ++unrecognised_repeat_count;
        if (unrecognised_repeat_count >= kUnrecognisedRepeatLimit) return;
    }
    send_logged("/m %s Unrecognized command.  Whisper 'help' to me for a list of commands\r\n",
                name);
}

void ChannelBot::answer_within_budget(std::string_view caller,
                                      const std::function<void()>& answer) {
    if (is_regular_or_above(caller)) {
        answer();
        return;
    }
    // Steady time: a step of the wall clock must neither free nor hold a caller.
    const Ticks started = steady_now();
    if (output_budget.remaining_ms(caller, started) == 0) {
        refuse_over_budget(caller, started);
        return;
    }
    // The whole answer is looked at before any of it goes out, so that it
    // stops at the first line the caller's budget cannot pay for.
    output().begin_capture();
    answer();
    const std::vector<Output::Piece> pieces = output().end_capture();

    std::vector<Output::Piece> line;
    for (std::size_t i = 0; i < pieces.size();) {
        line.clear();
        while (i < pieces.size()) {
            line.push_back(pieces[i]);
            if (pieces[i++].text.find('\n') != std::string::npos) break;
        }
        const std::uint32_t cost = output().pause_if_sent(line);
        if (cost > output_budget.remaining_ms(caller, started)) {
            refuse_over_budget(caller, started);
            return;
        }
        for (const Output::Piece& p : line) output().send_piece(p);
        output_budget.charge(caller, started, cost);
    }
}

void ChannelBot::refuse_over_budget(std::string_view caller, Ticks when) {
    if (output_budget.first_refusal(caller, when)) {
        log_line("***** %s has used up the output budget; commands ignored for a while\n", caller);
    }
}

}  // namespace channelbot
