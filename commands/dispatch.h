#pragma once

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
    void answer_talk(std::string_view name, std::string_view first, Tokenizer& words);
    void answer_whisper(std::string_view name, const std::string& first, Tokenizer& words);
    // Runs `answer`; a caller below Regular gets only what the output budget
    // still pays for, and nothing once it is used up.
    void answer_within_budget(std::string_view caller, const std::function<void()>& answer);
    void refuse_over_budget(std::string_view caller, Ticks when);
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
