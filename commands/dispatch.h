#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "commands/gatekeeper.h"
#include "commands/output_budget.h"
#include "config/config.h"
#include "events/template_sender.h"
#include "net/output.h"

namespace channelbot {

// The command interpreter: what users say with "!" in the channel and what
// they whisper, from those the gatekeeper lets through, checked against
// the output budget, and answered by a custom command (COMMAND) or a
// built-in one.
// Whether `word` names a built-in command (help included), in any letter
// case: what a WHISPERBACK or TALKBACK entry may name besides a COMMAND.
[[nodiscard]] bool is_command_word(std::string_view word);

class CommandInterpreter {
  public:
    // The custom commands and the reply lists come from `config`, their
    // lines from `sender`; answers go out through `output`, priced first.
    CommandInterpreter(CommandContext context, Gatekeeper gatekeeper, const Config& config,
                       TemplateSender& sender, Output& output);

    void on_talk(const std::string& name, const std::string& text);
    void on_whisper(const std::string& name, const std::string& text);

  private:
    void answer_talk(const CommandCall& call, std::string_view first);
    void answer_whisper(const CommandCall& call, const std::string& first);
    // Runs `write` (which writes the command's answer) and sends what it
    // wrote, answered as `mode` says. A caller below Regular gets only what
    // the output budget still pays for, and no command runs at all unless
    // the budget pays for a line of any length: a command whose answer
    // cannot go out must not change anything either.
    void answer_within_budget(const Caller& caller, ReplyMode mode,
                              const std::function<void(Answer&)>& write);
    void refuse_over_budget(const Caller& caller, Ticks when);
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
    Gatekeeper gatekeeper_;
    const Config& config_;
    TemplateSender& sender_;
    Output& output_;
    OutputBudget output_budget_;
    std::string last_unrecognised_sender_;
    int unrecognised_repeat_count_ = 0;
};

}  // namespace channelbot
