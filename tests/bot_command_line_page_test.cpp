// --page FILE: the page's file is the next argument, whatever it looks like.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/command_line.h"

namespace channelbot {
namespace {

// Each case is parsed. When an error is expected, no line may come back; otherwise the action must
// be page and the file the one given.
TEST(CommandLinePage, TheFileIsTheNextArgument) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string page_file;
        std::string error;
    };
    // The argument after --page is taken as the file even when it is "-" or looks like an option
    // such as "--check". "--check" after "x" is read as a second action, which is refused.
    const Case cases[] = {
        {"a file", {"--page", "www/channel.html"}, "www/channel.html", ""},
        {"standard output", {"--page", "-"}, "-", ""},
        {"with -C", {"-C", "/srv/bot", "--page", "-"}, "-", ""},
        {"a name that begins with a dash", {"--page", "--check"}, "--check", ""},
        {"no file", {"--page"}, "", "--page needs a file (- for standard output)"},
        {"an empty file", {"--page", ""}, "", "--page needs a file (- for standard output)"},
        {"after another action",
         {"--report", "--page", "x"},
         "",
         "'--page' cannot be given with another action"},
        {"before another action",
         {"--page", "x", "--check"},
         "",
         "'--check' cannot be given with another action"},
        {"--tsv goes with --report only", {"--page", "x", "--tsv"}, "", "--tsv goes with --report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ParsedCommandLine parsed = parse_command_line(c.args);
        EXPECT_EQ(parsed.error, c.error);
        // A parse gives either a line or an error message, never both and never neither.
        ASSERT_EQ(parsed.line.has_value(), c.error.empty());
        if (!parsed.line) continue;
        EXPECT_EQ(parsed.line->action, ProgramAction::page);
        EXPECT_EQ(parsed.line->page_file, c.page_file);
    }
}

}  // namespace
}  // namespace channelbot
