#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "commands/output_budget.h"

namespace channelbot {

// The command interpreter: what users say with "!" in the channel and what
// they whisper, checked against their rights and the output budget, and
// answered by a custom command (COMMAND) or a built-in one.
// Whether `word` names a built-in command (help included), in any letter
// case: what a WHISPERBACK or TALKBACK entry may name besides a COMMAND.
[[nodiscard]] bool is_command_word(std::string_view word);

class CommandInterpreter {
  public:
    explicit CommandInterpreter(CommandContext context);

    void on_talk(const std::string& name, const std::string& text);
    void on_whisper(const std::string& name, const std::string& text);

  private:
    void answer_talk(std::string_view name, std::string_view first, ReplyMode mode,
                     Tokenizer& words);
    void answer_whisper(std::string_view name, const std::string& first, ReplyMode mode,
                        Tokenizer& words);
    // Runs `answer`, answered as `mode` says. A caller below Regular gets
    // only what the output budget still pays for, and no command runs at all
    // unless the budget pays for a line of any length: a command whose
    // answer cannot go out must not change anything either.
    void answer_within_budget(std::string_view caller, ReplyMode mode,
                              const std::function<void()>& answer);
    void refuse_over_budget(std::string_view caller, const BudgetHolder& holder, Ticks when);
    // What the stored data had been edited to when a command began.
    struct Changes {
        std::uint64_t records = 0;
        std::uint64_t mail = 0;
    };
    Changes changes_now() const;
    // Whether something changed since `before` that the disk has refused
    // to store: the caller must not take the answer for a stored change.
    bool unsaved_since(const Changes& before) const;
    void run_custom_command(const CustomCommand& command, const CommandCall& call);
    const CustomCommand* find_custom_command(std::string_view word) const;
    // Whether a line said in the channel, by its first word, runs the
    // built-in reload command.
    bool is_spoken_reload(const std::optional<std::string>& first_word) const;

    CommandContext ctx_;
    OutputBudget output_budget_;
    std::string last_unrecognised_sender_;
    int unrecognised_repeat_count_ = 0;
};

}  // namespace channelbot
