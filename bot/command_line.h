#pragma once

#include <optional>
#include <string>
#include <vector>

namespace channelbot {

// What the program was asked to do.
enum class ProgramAction { run, check, report, page, help, version };

struct CommandLine {
    ProgramAction action = ProgramAction::run;
    // -C DIR: work in DIR, as if started there.
    std::optional<std::string> directory;
    // --report --tsv: one record a line, tab-separated.
    bool tsv = false;
    // --page FILE: where the page goes ("-": standard output).
    std::string page_file;
};

// A command line, or what is wrong with it (printed before the usage line,
// exit status 2). Nothing is ever ignored: an argument the program does not
// understand is an error.
struct ParsedCommandLine {
    std::optional<CommandLine> line;
    std::string error;
};

// The arguments after the program's name.
[[nodiscard]] ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// What `--version` prints and the banner's first line say: the program and
// its version (the argument).
inline constexpr const char* kVersionLine = "channelbot %s\n";

// The one-line usage that follows an error.
inline constexpr const char* kUsageLine =
    "Usage: channelbot [-C DIR] [--check | --report [--tsv] | --page FILE | --help | --version]\n";

}  // namespace channelbot
