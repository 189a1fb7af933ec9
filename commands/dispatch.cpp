#include "commands/dispatch.h"

#include <algorithm>
#include <functional>

#include "commands/builtin_commands.h"
#include "commands/command_texts.h"
#include "net/pacing.h"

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

std::string folded(std::string_view word) {
    std::string key(word);
    upcase_in_place(key);
    return key;
}

bool takes_a_word(Takes takes) { return takes != Takes::nothing && takes != Takes::text; }
bool must_have_a_word(Takes takes) {
    return takes == Takes::word || takes == Takes::name || takes == Takes::name_and_text;
}
bool takes_a_name(Takes takes) {
    return takes == Takes::name || takes == Takes::optional_name || takes == Takes::name_and_text;
}
bool takes_text(Takes takes) { return takes == Takes::name_and_text || takes == Takes::text; }

}  // namespace

bool is_command_word(std::string_view word) { return find_command_row(word) != nullptr; }

CommandInterpreter::CommandInterpreter(CommandContext context, Gatekeeper gatekeeper,
                                       const Config& config, TemplateSender& sender, Outbox& out,
                                       OutputBudget& budget, IgnoredLines& ignored)
    : ctx_(context),
      gatekeeper_(gatekeeper),
      config_(config),
      sender_(sender),
      out_(out),
      budget_(budget),
      ignored_(ignored) {
    learn_words();
}

void CommandInterpreter::learn_words() {
    words_.clear();
    for (const CommandRow& row : command_table()) words_[folded(row.word)].row = &row;
    // The first of the COMMAND lines (the last in the file) counts.
    for (const CustomCommand& c : config_.custom_commands) {
        CommandWord& word = words_[folded(c.name)];
        if (!word.custom) word.custom = &c;
    }
    for (const std::string& w : config_.whisperback_commands) words_[folded(w)].whisperback = true;
    for (const std::string& w : config_.talkback_commands) words_[folded(w)].talkback = true;
}

const CommandInterpreter::CommandWord* CommandInterpreter::find_word(std::string_view word) const {
    const auto found = words_.find(folded(word));
    return found == words_.end() ? nullptr : &found->second;
}

bool CommandInterpreter::run(const CommandWord* word, const Caller& caller, ReplyMode mode,
                             Tokenizer& words, bool spoken, Answer& answer) {
    if (!word) return false;
    if (word->custom) {
        run_custom(*word->custom, caller, mode, words.remaining(), answer);
        return true;
    }
    if (!word->row || (word->row->whisper_only && spoken)) return false;
    run_builtin(*word->row, caller, mode, words, answer);
    return true;
}

void CommandInterpreter::run_builtin(const CommandRow& row, const Caller& caller, ReplyMode mode,
                                     Tokenizer& words, Answer& answer) {
    CommandCall call{caller, mode, {}, false, nullptr, std::nullopt, answer};
    const std::optional<std::string> word =
        takes_a_word(row.takes) ? words.next_word() : std::nullopt;
    const std::optional<std::string> text = takes_text(row.takes) ? words.rest() : std::nullopt;
    if ((must_have_a_word(row.takes) && !word) || (row.takes == Takes::text && !text)) {
        if (!row.prompt.empty()) call.reply(row.prompt);
        return;
    }
    if (!row.refusal.empty() && !caller.at_least(row.least_status)) {
        call.reply(row.refusal);
        return;
    }
    call.named = word.has_value();
    call.name = word ? std::string_view(*word) : caller.name;
    if (text) call.text = *text;
    if (takes_a_name(row.takes)) {
        // Left out, an optional name is the caller's own, found already.
        call.record = word ? ctx_.users().find_user(*word) : caller.record;
    }
    row.run(ctx_, call);
}

void CommandInterpreter::run_custom(const CustomCommand& command, const Caller& caller,
                                    ReplyMode mode, std::string_view words, Answer& answer) {
    capture_args(command.templates, words, ctx_.users(), sender_.args());
    for (const std::string& t : command.templates) {
        answer.reply(caller.name, mode,
                     LineText().add_expansion(t, sender_.expansion(t, caller.name)));
    }
    // The words belong to this line only; a later greeting must not see them.
    sender_.args().clear();
}

void CommandInterpreter::on_talk(const event::Talk& e) {
    const std::string& name = e.name;
    const std::string& text = e.text;
    if (!ctx_.channel.in_home_channel()) {
        out_.note("%s says '%s'\n", name, text);
        return;
    }

    const Caller caller = gatekeeper_.talker(name);
    // Talk the bot does not listen to is logged like any talk, but a flood
    // of it is summed up.
    if (caller.hearing != Hearing::ignored ||
        ignored_.admit(Ignored::talk, ctx_.clock.steady_ticks(), out_)) {
        out_.note("%s says '%s'\n", name, text);
        if (caller.hearing == Hearing::ignored) out_.note(kTalkIgnored);
    }
    Tokenizer words(text);
    const std::optional<std::string> first = words.next_word();
    const bool command = first && first->front() == '!';
    const CommandWord* word = command ? find_word(std::string_view(*first).substr(1)) : nullptr;
    // Every line of a known user refreshes the record, command or not, but
    // a "!reload": it is given for a hand edit of database.txt, and saving
    // the refreshed record first would write over the edit before it is read.
    const bool spoken_reload = word && !word->custom && word->row && word->row->run == cmd_reload;
    if (caller.sighted && !spoken_reload) {
        ctx_.users().touch_user(*caller.record, name, ctx_.clock.now_ticks());
    }
    if (caller.hearing != Hearing::listened || !command) return;

    const ReplyMode mode = word && word->whisperback ? ReplyMode::whisper : ReplyMode::in_channel;
    answer_within_budget(caller, mode, [&](Answer& answer) {
        if (run(word, caller, mode, words, true, answer)) return;
        const std::string_view bare = std::string_view(*first).substr(1);
        if (!bare.empty() && bare.front() != '!') {
            answer.send("Unrecognized command.  Whisper 'help' to me for a list of commands\r\n");
        }
    });
}

void CommandInterpreter::on_whisper(const event::Whisper& e) {
    const std::string& name = e.from;
    const std::string& text = e.text;
    if (names_equal_n(text, kOtherBotPrefix, static_cast<long>(kOtherBotPrefix.size()))) return;
    // A whisper the bot does not listen to is logged, but a flood of them
    // (from outside the channel, say) is summed up.
    const auto log_ignored = [&](bool marked) {
        if (!ignored_.admit(Ignored::whisper, ctx_.clock.steady_ticks(), out_)) return;
        out_.note("%s whispers '%s'\n", name, text);
        if (marked) out_.note(kWhisperIgnored);
    };
    if (!ctx_.channel.in_home_channel()) {
        log_ignored(false);
        return;
    }
    if (names_equal_n(text, kUnrecognisedEcho, static_cast<long>(kUnrecognisedEcho.size()))) {
        log_ignored(false);
        return;
    }
    const Caller caller = gatekeeper_.whisperer(name, names_equal(text, "unban"));
    if (caller.hearing != Hearing::listened) {
        log_ignored(caller.hearing == Hearing::ignored);
        return;
    }
    out_.note("%s whispers '%s'\n", name, text);

    Tokenizer words(text);
    const std::optional<std::string> first = words.next_word();
    if (!first) return;
    const CommandWord* word = find_word(*first);
    const ReplyMode mode = word && word->talkback ? ReplyMode::in_channel : ReplyMode::whisper;
    answer_within_budget(caller, mode, [&](Answer& answer) {
        if (!run(word, caller, mode, words, false, answer))
            answer_unrecognised_whisper(caller, *first, answer);
    });
}

void CommandInterpreter::answer_unrecognised_whisper(const Caller& caller, std::string_view first,
                                                     Answer& answer) {
    const std::string_view name = caller.name;
    if (first.front() == '!') {
        answer.send("/m %s Don't use '!' in front of whispered commands\r\n", name);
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
    answer.send("/m %s Unrecognized command.  Whisper 'help' to me for a list of commands\r\n",
                name);
}

CommandInterpreter::Changes CommandInterpreter::changes_now() const {
    return Changes{ctx_.store.users().changes(), ctx_.mail.changes()};
}

void CommandInterpreter::answer_within_budget(const Caller& caller, ReplyMode mode,
                                              const std::function<void(Answer&)>& write) {
    const bool budgeted = caller.budgeted();
    auto refuse = [&](std::uint64_t spent) {
        if (budget_.settle(caller.budget, caller.heard_at, spent, true)) {
            out_.note("***** %s has used up the output budget; commands ignored for a while\n",
                      caller.name);
        }
    };
    if (budgeted && caller.budget_left_ms < longest_line_pause_ms()) {
        budget_.count_left_out(1);  // the whole answer, counted as one line
        refuse(0);
        return;
    }
    const Changes before = changes_now();
    // The whole answer is written before any of it goes out, so that it
    // stops at the first line the caller's budget cannot pay for; the log
    // lines among it are shown all the same.
    Answer answer(out_);
    write(answer);
    if (answer.over_budget()) {
        out_.drop_from(answer.from());
        budget_.count_left_out(1);
        refuse(0);
        return;
    }
    std::uint64_t spent = answer.prepaid_ms();
    Outbox::Priced priced;
    if (budgeted) {
        priced = out_.keep_what_pays(
            answer.from(), caller.budget_left_ms - std::min(spent, caller.budget_left_ms));
        budget_.count_left_out(priced.lines_left_out);
        spent += priced.spent_ms;
    }
    // What the command changed, or what its answer tells, may not reach the
    // disk: then the turn's commit has the caller told so after the answer,
    // whatever the budget says (it is about what they were just told).
    const Changes after = changes_now();
    StoresNamed stores;
    stores.records = after.records != before.records || answer.told_changed_records() ||
                     answer.needs_everything();
    stores.mail = after.mail != before.mail || answer.needs_everything();
    if (!priced.left_out && stores.any()) {
        std::optional<Payer> payer;
        if (budgeted) payer = Payer{caller.budget, caller.heard_at};
        out_.if_unsaved(reply_line(caller.name, mode, LineText().add(kNotSavedYet)), stores,
                        std::move(payer));
    }
    if (!budgeted) return;
    if (priced.left_out) {
        refuse(spent);
    } else {
        budget_.settle(caller.budget, caller.heard_at, spent, false);
    }
}

}  // namespace channelbot
