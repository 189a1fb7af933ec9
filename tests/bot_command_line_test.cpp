// The command line: every argument understood or refused, never ignored.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/command_line.h"

namespace channelbot {
namespace {

// Each case is parsed. The error must match, and a line must come back only when the error is
// empty. The action and directory are checked only on a good line.
TEST(CommandLine, EveryArgumentIsUnderstoodOrRefused) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        ProgramAction action;
        // nullopt when no -C was given; the value is the folder exactly as written, spaces
        // included.
        std::optional<std::string> directory;
        std::string error;  // "" when the line is good
    };
    // Options may come in any order: -C works before or after the action, and its folder can be
    // attached, as in "-C/srv/bot". No action at all gives run.
    const Case cases[] = {
        {"nothing: run here", {}, ProgramAction::run, std::nullopt, ""},
        {"check", {"--check"}, ProgramAction::check, std::nullopt, ""},
        {"short help", {"-h"}, ProgramAction::help, std::nullopt, ""},
        {"long help", {"--help"}, ProgramAction::help, std::nullopt, ""},
        {"version", {"--version"}, ProgramAction::version, std::nullopt, ""},
        {"-C DIR before", {"-C", "/srv/bot", "--check"}, ProgramAction::check, "/srv/bot", ""},
        {"-C DIR after", {"--check", "-C", "bot dir"}, ProgramAction::check, "bot dir", ""},
        {"-CDIR as make takes it", {"-C/srv/bot"}, ProgramAction::run, "/srv/bot", ""},
        {"-C without a folder", {"-C"}, ProgramAction::run, std::nullopt, "-C needs a folder"},
        {"-C with an empty folder",
         {"-C", ""},
         ProgramAction::run,
         std::nullopt,
         "-C needs a folder"},
        {"-C twice", {"-C", "a", "-C", "b"}, ProgramAction::run, std::nullopt, "-C given twice"},
        {"a word after --check is not ignored",
         {"--check", "config.txt"},
         ProgramAction::run,
         std::nullopt,
         "unknown argument 'config.txt'"},
        {"an unknown option",
         {"--frobnicate"},
         ProgramAction::run,
         std::nullopt,
         "unknown argument '--frobnicate'"},
        {"two actions",
         {"--check", "--version"},
         ProgramAction::run,
         std::nullopt,
         "'--version' cannot be given with another action"},
        {"the same action twice",
         {"--check", "--check"},
         ProgramAction::run,
         std::nullopt,
         "'--check' cannot be given with another action"},
        {"report", {"--report"}, ProgramAction::report, std::nullopt, ""},
        {"report for scripts", {"--tsv", "--report"}, ProgramAction::report, std::nullopt, ""},
        {"--tsv alone", {"--tsv"}, ProgramAction::run, std::nullopt, "--tsv goes with --report"},
        {"--tsv with --check",
         {"--check", "--tsv"},
         ProgramAction::run,
         std::nullopt,
         "--tsv goes with --report"},
        {"a terminal's control bytes are shown, not obeyed",
         {"\x1B[2J"},
         ProgramAction::run,
         std::nullopt,
         "unknown argument '\\x1B[2J'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedCommandLine parsed = parse_command_line(c.args);
        EXPECT_EQ(parsed.error, c.error);
        ASSERT_EQ(parsed.line.has_value(), c.error.empty());
        if (!parsed.line) continue;
        EXPECT_EQ(parsed.line->action, c.action);
        EXPECT_EQ(parsed.line->directory, c.directory);
        // --tsv is expected true only for a line of exactly two arguments starting with "--tsv".
        // Among the good cases, only {"--tsv", "--report"} has that form; every other good case
        // expects false.
        EXPECT_EQ(parsed.line->tsv, c.args.size() == 2 && c.args[0] == "--tsv");
    }
}

}  // namespace
}  // namespace channelbot
