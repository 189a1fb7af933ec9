#include "commands/dispatch.h"

#include <functional>

#include "commands/builtin_commands.h"
#include "commands/command_table.h"
#include "commands/command_texts.h"

namespace channelbot {

namespace {

// Another bot's whispers start with this; answering them could start an
// endless exchange between the two bots.
constexpr std::string_view kOtherBotPrefix = "Corvane bot ";
// Our own unrecognised answer, whispered back by a bot like us.
constexpr std::string_view kUnrecognisedEcho = "Unrecognized command";
// One sender gets at most this many unrecognised answers in a row.
constexpr int kUnrecognisedRepeatLimit = 3;
constexpr std::string_view kTalkIgnored = "***** talk ignored\n";
constexpr std::string_view kWhisperIgnored = "***** whisper ignored\n";

bool listed(const std::vector<std::string>& words, std::string_view word) {
    for (const std::string& w : words) {
        if (names_equal(w, word)) return true;
    }
    return false;
}

// Runs the built-in command `word` (spoken form without "!", or whispered
// form), after the checks its row declares; false if there is none to run
// as given (allseen has a whispered form only).
bool run_builtin_command(CommandContext& ctx, std::string_view word, const CommandCall& call,
                         bool spoken) {
    const CommandRow* row = find_command_row(word);
    if (!row || (row->whisper_only && spoken)) return false;
    if (row->needs != Needs::nothing) {
        Tokenizer probe = call.words;
        const bool given =
            row->needs == Needs::word ? probe.next_word().has_value() : probe.rest().has_value();
        if (!given) {
            if (!row->prompt.empty()) ctx.reply(call, row->prompt);
            return true;
        }
    }
    if (!row->refusal.empty() && !ctx.bot.users().has_status_at_least(
                                     call.caller, row->least_status, ctx.bot.client.own_name())) {
        ctx.reply(call, row->refusal);
        return true;
    }
    row->run(ctx, call);
    return true;
}

}  // namespace

bool is_command_word(std::string_view word) { return find_command_row(word) != nullptr; }

CommandInterpreter::CommandInterpreter(CommandContext context) : ctx_(context) {}

bool CommandInterpreter::is_spoken_reload(const std::optional<std::string>& first) const {
    if (!first || first->front() != '!') return false;
    const std::string_view bare = std::string_view(*first).substr(1);
    // A COMMAND of that name comes before the built-in one.
    return names_equal(bare, "reload") && !find_custom_command(bare);
}

const CustomCommand* CommandInterpreter::find_custom_command(std::string_view word) const {
    for (const CustomCommand& c : ctx_.bot.config.custom_commands) {
        if (names_equal(c.name, word)) return &c;
    }
    return nullptr;
}

void CommandInterpreter::run_custom_command(const CustomCommand& command, const CommandCall& call) {
    TemplateSender& sender = ctx_.bot.sender;
    capture_args(command.templates, call.words.remaining(), ctx_.users(), sender.args());
    for (const std::string& t : command.templates) {
        if (call.whispered()) ctx_.send("/m %s ", call.caller);
        const bool sent = sender.send(
            std::optional<std::string>(t), call.caller,
            call.whispered() ? LineStart::after_prefix : LineStart::starts_line, call.caller);
        // Once the whisper prefix is out the line must be ended, or the next
        // line sent would be glued onto it.
        if (sent || call.whispered()) ctx_.send("\r\n");
    }
    // The words belong to this line only; a later greeting must not see them.
    sender.args().clear();
}

void CommandInterpreter::on_talk(const std::string& name, const std::string& text) {
    BotParts& bot = ctx_.bot;
    ChatClient& client = bot.client;
    client.log_line("%s says '%s'\n", name, text);
    if (!bot.channel.in_home_channel()) return;

    if (const ChannelMember* m = bot.channel.find_member(name);
        m && m->product == kProductDiabloDemo) {
        client.log_line(kTalkIgnored);
        return;
    }
    // Every line of a known user refreshes the record, command or not, but
    // a "!reload": it is given for a hand edit of database.txt, and saving
    // the refreshed record first would write over the edit before it is read.
    Tokenizer words(text);
    const std::optional<std::string> first = words.next_word();
    UserDatabase& users = bot.users();
    if (const UserRecord* r = users.find_user(name); r && !is_spoken_reload(first)) {
        users.touch_user(*r, name, bot.now());
    }
    if (ctx_.events.match_tagban(name) || users.is_banned_user(name) ||
        ctx_.events.product_barred(name)) {
        client.log_line(kTalkIgnored);
        return;
    }
    if (bot.config.ignore_guests) {
        const UserRecord* r = users.find_user(name);
        if (!r || r->status < Regular) return;
    }

    // The server relays some lines as talk of the bot itself, and the bot says
    // users' words (say, custom commands): obeyed, such a line would run with
    // the bot's own rights.
    if (bot.is_bot(name)) return;

    if (!first || first->front() != '!') return;
    const ReplyMode mode = listed(bot.config.whisperback_commands, first->substr(1))
                               ? ReplyMode::whisper
                               : ReplyMode::in_channel;
    answer_within_budget(name, mode, [&] { answer_talk(name, *first, mode, words); });
}

void CommandInterpreter::answer_talk(std::string_view name, std::string_view first, ReplyMode mode,
                                     Tokenizer& words) {
    const std::string_view bare = first.substr(1);
    const CommandCall call{name, mode, words};
    if (const CustomCommand* c = find_custom_command(bare)) {
        run_custom_command(*c, call);
        return;
    }
    if (run_builtin_command(ctx_, bare, call, true)) return;
    if (bare.size() >= 1 && bare.front() != '!') {
        ctx_.send("Unrecognized command.  Whisper 'help' to me for a list of commands\r\n");
    }
}

void CommandInterpreter::on_whisper(const std::string& name, const std::string& text) {
    BotParts& bot = ctx_.bot;
    ChatClient& client = bot.client;
    if (names_equal_n(text, kOtherBotPrefix, static_cast<long>(kOtherBotPrefix.size()))) return;
    client.log_line("%s whispers '%s'\n", name, text);
    if (!bot.channel.in_home_channel()) return;
    if (bot.is_bot(name)) return;
    if (names_equal_n(text, kUnrecognisedEcho, static_cast<long>(kUnrecognisedEcho.size()))) {
        return;
    }

    // Only a user who is present may command the bot by whisper; the bare
    // word "unban" is the exception, so that a banned-out regular can get
    // back in.
    const ChannelMember* member = bot.channel.find_member(name);
    if ((!member || member->product == kProductDiabloDemo) && !names_equal(text, "unban")) {
        client.log_line(kWhisperIgnored);
        return;
    }
    if (!bot.is_regular_or_above(name)) {
        const UserRecord* r = bot.users().find_user(name);
        if (!r || r->status == Banned || !member || ctx_.events.match_tagban(name) ||
            ctx_.events.product_barred(name) || bot.config.ignore_guests) {
            client.log_line(kWhisperIgnored);
            return;
        }
    }

    Tokenizer words(text);
    const std::optional<std::string> first = words.next_word();
    if (!first) return;
    const ReplyMode mode =
        listed(bot.config.talkback_commands, *first) ? ReplyMode::in_channel : ReplyMode::whisper;
    answer_within_budget(name, mode, [&] { answer_whisper(name, *first, mode, words); });
}

void CommandInterpreter::answer_whisper(std::string_view name, const std::string& first,
                                        ReplyMode mode, Tokenizer& words) {
    const CommandCall call{name, mode, words};
    if (const CustomCommand* c = find_custom_command(first)) {
        run_custom_command(*c, call);
        return;
    }
    if (run_builtin_command(ctx_, first, call, false)) return;

    if (first.front() == '!') {
        ctx_.send("/m %s Don't use '!' in front of whispered commands\r\n", name);
        return;
    }
    // Case-sensitive on purpose: the limiter only has to notice the same
    // sender repeating, and the server spells a name the same way each time.
    if (name != last_unrecognised_sender_) {
        last_unrecognised_sender_ = std::string(name);
        unrecognised_repeat_count_ = 0;
    } else {
        ++unrecognised_repeat_count_;
        if (unrecognised_repeat_count_ >= kUnrecognisedRepeatLimit) return;
    }
    ctx_.send("/m %s Unrecognized command.  Whisper 'help' to me for a list of commands\r\n", name);
}

CommandInterpreter::Changes CommandInterpreter::changes_now() const {
    return Changes{ctx_.bot.store.users().changes(), ctx_.bot.mail.changes()};
}

bool CommandInterpreter::unsaved_since(const Changes& before) const {
    const UserStore& store = ctx_.bot.store;
    const MailBox& mail = ctx_.bot.mail;
    const Changes now = changes_now();
    return (now.records != before.records && store.changed() && store.save_failing()) ||
           (now.mail != before.mail && mail.changed() && mail.save_failing());
}

void CommandInterpreter::answer_within_budget(std::string_view caller, ReplyMode mode,
                                              const std::function<void()>& answer) {
    const Changes before = changes_now();
    Tokenizer no_words("");
    const CommandCall call{caller, mode, no_words};
    if (ctx_.bot.is_regular_or_above(caller)) {
        answer();
        if (unsaved_since(before)) ctx_.reply(call, kNotSavedYet);
        return;
    }
    // All nicks of a record share its budget.
    const UserRecord* record = ctx_.users().find_user(caller);
    const BudgetHolder holder = record ? BudgetHolder(record) : BudgetHolder(caller);
    // Steady time: a step of the wall clock must neither free nor hold a caller.
    const Ticks started = ctx_.bot.steady_now();
    if (output_budget_.remaining_ms(holder, started) < Output::longest_line_pause_ms()) {
        refuse_over_budget(caller, holder, started);
        return;
    }
    // The whole answer is looked at before any of it goes out, so that it
    // stops at the first line the caller's budget cannot pay for.
    Output& output = ctx_.bot.client.output();
    output.begin_capture();
    answer();
    const std::vector<Output::Piece> pieces = output.end_capture();

    std::vector<Output::Piece> line;
    for (std::size_t i = 0; i < pieces.size();) {
        line.clear();
        while (i < pieces.size()) {
            line.push_back(pieces[i]);
            if (pieces[i++].text.find('\n') != std::string::npos) break;
        }
        const std::uint32_t cost = output.pause_if_sent(line);
        if (cost > output_budget_.remaining_ms(holder, started)) {
            refuse_over_budget(caller, holder, started);
            return;
        }
        for (const Output::Piece& p : line) output.send_piece(p);
        output_budget_.charge(holder, started, cost);
    }
    // Told whatever the budget says: it is about what the caller was just told.
    if (unsaved_since(before)) {
        output.begin_capture();
        ctx_.reply(call, kNotSavedYet);
        const std::vector<Output::Piece> notice = output.end_capture();
        output_budget_.charge(holder, started, output.pause_if_sent(notice));
        for (const Output::Piece& p : notice) output.send_piece(p);
    }
}

void CommandInterpreter::refuse_over_budget(std::string_view caller, const BudgetHolder& holder,
                                            Ticks when) {
    if (output_budget_.first_refusal(holder, when)) {
        ctx_.bot.client.log_line(
            "***** %s has used up the output budget; commands ignored for a while\n", caller);
    }
}

}  // namespace channelbot
