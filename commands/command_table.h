#pragma once

#include <span>
#include <string_view>

#include "commands/builtin_commands.h"
#include "db/user_record.h"

namespace channelbot {

// What a command needs after its word before it may run.
enum class Needs {
    nothing,
    word,  // a word: a name, say
    text,  // the rest of the line, whatever it holds
};

// A built-in command as data: the dispatcher enforces its arity, its status
// and where it may be given before the function runs, and `help` lists it
// from here, so the function holds only what the command does.
struct CommandRow {
    std::string_view word;
    CommandFn run;
    // The least status that may use it (the help lists it from there on).
    int least_status = Guest;
    // The answer to a caller below least_status; empty when the command
    // decides itself (unban: a Regular may unban themselves).
    std::string_view refusal;
    Needs needs = Needs::nothing;
    // The answer when what it needs is missing; empty: no answer at all.
    std::string_view prompt;
    bool whisper_only = false;
    std::string_view help;
};

// Every built-in command, in the order `help` lists them.
std::span<const CommandRow> command_table();
// The row of `word` (letter case ignored); none if there is none.
const CommandRow* find_command_row(std::string_view word);

}  // namespace channelbot
