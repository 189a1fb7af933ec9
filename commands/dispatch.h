#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "commands/command_table.h"
#include "commands/gatekeeper.h"
#include "commands/output_budget.h"
#include "commands/tokenizer.h"
#include "config/config.h"
#include "events/template_sender.h"
#include "net/output.h"

namespace channelbot {

// Whether `word` names a built-in command (help included), in any letter
// case: what a WHISPERBACK or TALKBACK entry may name besides a COMMAND.
[[nodiscard]] bool is_command_word(std::string_view word);

// The command interpreter: what users say with "!" in the channel and what
// they whisper, from those the gatekeeper lets through, answered by a
// custom command (COMMAND) or a built-in one, within the caller's output
// budget.
class CommandInterpreter {
  public:
    // The custom commands and the reply lists come from `config`, their
    // lines from `sender`; answers go out through `output`, priced first
    // and paid from `budget`.
    CommandInterpreter(CommandContext context, Gatekeeper gatekeeper, const Config& config,
                       TemplateSender& sender, Output& output, OutputBudget& budget);

    // Learns the command words of the configuration: at once, and again
    // whenever a configuration has been applied (the words point into it).
    void learn_words();

    void on_talk(const std::string& name, const std::string& text);
    void on_whisper(const std::string& name, const std::string& text);

    // Lines of answers the output budget left out since the start; an
    // answer not given at all (the command did not run) counts as one.
    [[nodiscard]] std::uint64_t lines_left_out() const { return lines_left_out_; }

  private:
    // What one command word stands for, found by one lookup.
    struct CommandWord {
        const CustomCommand* custom = nullptr;  // a COMMAND comes before the built-in one
        const CommandRow* row = nullptr;
        bool whisperback = false;  // said with "!", answered by whisper
        bool talkback = false;     // whispered, answered in the channel
    };
    const CommandWord* find_word(std::string_view word) const;

    // Runs what `word` stands for with the rest of the line in `words`;
    // false when there is nothing to run as given (allseen has a whispered
    // form only).
    bool run(const CommandWord* word, const Caller& caller, ReplyMode mode, Tokenizer& words,
             bool spoken, Answer& answer);
    // The checks a built-in command's row declares, what it takes read and
    // looked up, then the command.
    void run_builtin(const CommandRow& row, const Caller& caller, ReplyMode mode, Tokenizer& words,
                     Answer& answer);
    void run_custom(const CustomCommand& command, const Caller& caller, ReplyMode mode,
                    std::string_view words, Answer& answer);
    void answer_unrecognised_whisper(const Caller& caller, std::string_view first, Answer& answer);

    // Runs `write` (which writes the command's answer) and sends what it
    // wrote. A caller below Regular gets only what the budget the gatekeeper
    // found still pays for, and no command runs at all unless it pays for a
    // line of any length: a command whose answer cannot go out must not
    // change anything either. The budget is charged once, for the whole.
    void answer_within_budget(const Caller& caller, ReplyMode mode,
                              const std::function<void(Answer&)>& write);
    // What the stored data had been edited to when a command began.
    struct Changes {
        std::uint64_t records = 0;
        std::uint64_t mail = 0;
    };
    Changes changes_now() const;
    // Whether something changed since `before` that the disk has refused
    // to store: the caller must not take the answer for a stored change.
    bool unsaved_since(const Changes& before) const;

    CommandContext ctx_;
    Gatekeeper gatekeeper_;
    const Config& config_;
    TemplateSender& sender_;
    Output& output_;
    OutputBudget& budget_;
    // Every command word, folded as names_equal compares.
    std::map<std::string, CommandWord, std::less<>> words_;
    std::string last_unrecognised_sender_;
    int unrecognised_repeat_count_ = 0;
    std::uint64_t lines_left_out_ = 0;
};

}  // namespace channelbot
