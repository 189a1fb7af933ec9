#pragma once

#include <span>
#include <string_view>

#include "commands/builtin_commands.h"
#include "db/user_record.h"

namespace channelbot {

// What a command takes after its word. The dispatcher reads it from the line
// once, looks a name up once, and gives the command the result; a command
// that must have it and is not given it does not run.
enum class Takes {
    nothing,
    word,           // a word used as given (a nick of the caller's own)
    optional_word,  // a word, or nothing
    name,           // a user's name, looked up: the record, or none on record
    optional_name,  // a name, or nothing: then the caller's own name and record
    name_and_text,  // a name, looked up, then the rest of the line, which may be missing
    text,           // the rest of the line, which must be there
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
    Takes takes = Takes::nothing;
    // The answer when what it must have is missing; empty: no answer at all.
    std::string_view prompt;
    bool whisper_only = false;
    std::string_view help;
};

// Every built-in command, in the order `help` lists them.
std::span<const CommandRow> command_table();
// The row of `word` (letter case ignored); none if there is none.
const CommandRow* find_command_row(std::string_view word);

}  // namespace channelbot
