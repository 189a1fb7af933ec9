#include "commands/dispatch.h"

#include <functional>

#include "commands/builtin_commands.h"
#include "commands/command_table.h"
#include "commands/command_texts.h"
#include "net/output.h"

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
            if (!row->prompt.empty()) call.reply(row->prompt);
            return true;
        }
    }
    if (!row->refusal.empty() && !call.caller.at_least(row->least_status)) {
        call.reply(row->refusal);
        return true;
    }
    row->run(ctx, call);
    return true;
}

}  // namespace

bool is_command_word(std::string_view word) { return find_command_row(word) != nullptr; }

CommandInterpreter::CommandInterpreter(CommandContext context, Gatekeeper gatekeeper,
                                       const Config& config, TemplateSender& sender, Output& output)
    : ctx_(context), gatekeeper_(gatekeeper), config_(config), sender_(sender), output_(output) {}

bool CommandInterpreter::is_spoken_reload(const std::optional<std::string>& first) const {
    if (!first || first->front() != '!') return false;
    const std::string_view bare = std::string_view(*first).substr(1);
    // A COMMAND of that name comes before the built-in one.
    return names_equal(bare, "reload") && !find_custom_command(bare);
}

const CustomCommand* CommandInterpreter::find_custom_command(std::string_view word) const {
    for (const CustomCommand& c : config_.custom_commands) {
        if (names_equal(c.name, word)) return &c;
    }
    return nullptr;
}

void CommandInterpreter::run_custom_command(const CustomCommand& command, const CommandCall& call) {
    capture_args(command.templates, call.words.remaining(), ctx_.users(), sender_.args());
    for (const std::string& t : command.templates) {
        call.reply_line(LineText().add_expansion(t, sender_.expansion(t, call.caller.name)));
    }
    // The words belong to this line only; a later greeting must not see them.
    sender_.args().clear();
}

void CommandInterpreter::on_talk(const std::string& name, const std::string& text) {
    ctx_.log.log_line("%s says '%s'\n", name, text);
    if (!ctx_.channel.in_home_channel()) return;

    const Caller caller = gatekeeper_.talker(name);
    // Every line of a known user refreshes the record, command or not, but
    // a "!reload": it is given for a hand edit of database.txt, and saving
    // the refreshed record first would write over the edit before it is read.
    Tokenizer words(text);
    const std::optional<std::string> first = words.next_word();
    if (caller.sighted && !is_spoken_reload(first)) {
        ctx_.users().touch_user(*caller.record, name, ctx_.clock.now_ticks());
    }
    if (caller.hearing == Hearing::ignored) ctx_.log.log_line(kTalkIgnored);
    if (caller.hearing != Hearing::listened) return;

    if (!first || first->front() != '!') return;
    const ReplyMode mode = listed(config_.whisperback_commands, first->substr(1))
                               ? ReplyMode::whisper
                               : ReplyMode::in_channel;
    answer_within_budget(caller, mode, [&](Answer& answer) {
        answer_talk(CommandCall{caller, mode, words, answer}, *first);
    });
}

void CommandInterpreter::answer_talk(const CommandCall& call, std::string_view first) {
    const std::string_view bare = first.substr(1);
    if (const CustomCommand* c = find_custom_command(bare)) {
        run_custom_command(*c, call);
        return;
    }
    if (run_builtin_command(ctx_, bare, call, true)) return;
    if (bare.size() >= 1 && bare.front() != '!') {
        call.answer.send("Unrecognized command.  Whisper 'help' to me for a list of commands\r\n");
    }
}

void CommandInterpreter::on_whisper(const std::string& name, const std::string& text) {
    if (names_equal_n(text, kOtherBotPrefix, static_cast<long>(kOtherBotPrefix.size()))) return;
    ctx_.log.log_line("%s whispers '%s'\n", name, text);
    if (!ctx_.channel.in_home_channel()) return;
    if (names_equal_n(text, kUnrecognisedEcho, static_cast<long>(kUnrecognisedEcho.size()))) {
        return;
    }
    const Caller caller = gatekeeper_.whisperer(name, names_equal(text, "unban"));
    if (caller.hearing == Hearing::ignored) ctx_.log.log_line(kWhisperIgnored);
    if (caller.hearing != Hearing::listened) return;

    Tokenizer words(text);
    const std::optional<std::string> first = words.next_word();
    if (!first) return;
    const ReplyMode mode =
        listed(config_.talkback_commands, *first) ? ReplyMode::in_channel : ReplyMode::whisper;
    answer_within_budget(caller, mode, [&](Answer& answer) {
        answer_whisper(CommandCall{caller, mode, words, answer}, *first);
    });
}

void CommandInterpreter::answer_whisper(const CommandCall& call, const std::string& first) {
    if (const CustomCommand* c = find_custom_command(first)) {
        run_custom_command(*c, call);
        return;
    }
    if (run_builtin_command(ctx_, first, call, false)) return;

    const std::string_view name = call.caller.name;
    if (first.front() == '!') {
        call.answer.send("/m %s Don't use '!' in front of whispered commands\r\n", name);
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
    call.answer.send("/m %s Unrecognized command.  Whisper 'help' to me for a list of commands\r\n",
                     name);
}

CommandInterpreter::Changes CommandInterpreter::changes_now() const {
    return Changes{ctx_.store.users().changes(), ctx_.mail.changes()};
}

bool CommandInterpreter::unsaved_since(const Changes& before) const {
    const UserStore& store = ctx_.store;
    const MailBox& mail = ctx_.mail;
    const Changes now = changes_now();
    return (now.records != before.records && store.changed() && store.save_failing()) ||
           (now.mail != before.mail && mail.changed() && mail.save_failing());
}

void CommandInterpreter::answer_within_budget(const Caller& caller, ReplyMode mode,
                                              const std::function<void(Answer&)>& write) {
    const Changes before = changes_now();
    Output& output = output_;
    // Told whatever the budget says: it is about what the caller was just
    // told, and the disk refused it only once the first line tried to save.
    auto not_saved_yet = [&] {
        Answer notice;
        notice.reply(caller.name, mode, LineText().add(kNotSavedYet));
        return notice.take_lines();
    };
    if (!caller.budgeted()) {
        Answer answer;
        write(answer);
        for (OutLine& line : answer.take_lines()) output.send_line(std::move(line));
        if (unsaved_since(before)) {
            for (OutLine& line : not_saved_yet()) output.send_line(std::move(line));
        }
        return;
    }
    // Steady time: a step of the wall clock must neither free nor hold a caller.
    const Ticks started = ctx_.clock.steady_ticks();
    if (output_budget_.remaining_ms(caller.budget, started) < Output::longest_line_pause_ms()) {
        refuse_over_budget(caller, started);
        return;
    }
    // The whole answer is written before any of it goes out, so that it
    // stops at the first line the caller's budget cannot pay for; the log
    // lines among it are shown all the same.
    Answer answer;
    write(answer);
    bool refused = false;
    for (OutLine& line : answer.take_lines()) {
        if (line.wire.empty()) {
            output.send_line(std::move(line));
            continue;
        }
        if (refused) continue;
        const std::uint32_t cost = output.pause_after(line);
        if (cost > output_budget_.remaining_ms(caller.budget, started)) {
            refuse_over_budget(caller, started);
            refused = true;
            continue;
        }
        output.send_line(std::move(line));
        output_budget_.charge(caller.budget, started, cost);
    }
    if (refused || !unsaved_since(before)) return;
    for (OutLine& line : not_saved_yet()) {
        output_budget_.charge(caller.budget, started, output.pause_after(line));
        output.send_line(std::move(line));
    }
}

void CommandInterpreter::refuse_over_budget(const Caller& caller, Ticks when) {
    if (output_budget_.first_refusal(caller.budget, when)) {
        ctx_.log.log_line("***** %s has used up the output budget; commands ignored for a while\n",
                          caller.name);
    }
}

}  // namespace channelbot
