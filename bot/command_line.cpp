/*
 * Turns the arguments after the program's name into a CommandLine or an error text, walking them
 * once from left to right. "-C" takes a folder, either attached or as the next argument, and
 * "--page" always takes the next argument. "--tsv" is a flag, and every other argument must be an
 * action word, with at most one action given. Nothing is skipped: the first fault ends the parse
 * and returns its message.
 */
#include "bot/command_line.h"

#include "base/text_format.h"

namespace channelbot {

namespace {

struct ActionWord {
    const char* word;
    ProgramAction action;
};

constexpr ActionWord kActionWords[] = {
    {"--check", ProgramAction::check},     {"--report", ProgramAction::report},
    {"--help", ProgramAction::help},       {"-h", ProgramAction::help},
    {"--version", ProgramAction::version},
};

// The result carries no line, so the caller gets only the error text.
ParsedCommandLine error(std::string text) { return {std::nullopt, std::move(text)}; }

// An argument as an error message may show it: a terminal must not obey it.
std::string shown(const std::string& arg) { return escape_controls(arg); }

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    bool action_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A bare "-C" takes the next argument, while "-Cdir" carries the folder itself, here
        // "dir".
        if (arg == "-C" || (arg.size() > 2 && arg.compare(0, 2, "-C") == 0)) {
            if (line.directory) return error("-C given twice");
            if (arg.size() > 2) {
                line.directory = arg.substr(2);
            } else if (i + 1 < args.size() && !args[i + 1].empty()) {
                line.directory = args[++i];
            } else {
                return error("-C needs a folder");
            }
            continue;
        }
        if (arg == "--page") {
            if (action_given) return error("'--page' cannot be given with another action");
            // The file is the next argument, whatever it looks like: "-" is
            // standard output, and a name may begin with "-" too.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return error("--page needs a file (- for standard output)");
            }
            line.action = ProgramAction::page;
            line.page_file = args[++i];
            action_given = true;
            continue;
        }
        if (arg == "--tsv") {
            line.tsv = true;
            continue;
        }
        // "--help" and "-h" both map to help; either one counts as the single action allowed.
        bool known = false;
        for (const ActionWord& a : kActionWords) {
            if (arg != a.word) continue;
            if (action_given) {
                return error(format_text("'%s' cannot be given with another action", {shown(arg)}));
            }
            line.action = a.action;
            action_given = true;
            known = true;
        }
        if (!known) return error(format_text("unknown argument '%s'", {shown(arg)}));
    }
    // This is checked after the loop, so "--tsv --report" is accepted in either order. With no
    // action given, the action stays run and --tsv is refused.
    if (line.tsv && line.action != ProgramAction::report) return error("--tsv goes with --report");
    return {line, {}};
}

}  // namespace channelbot
