#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/products.h"
#include "db/user_record.h"
#include "net/server_address.h"

namespace channelbot {

inline constexpr const char* kConfigFile = "config.txt";
// The key naming the log file; --check names it again when the file cannot
// be written.
inline constexpr std::string_view kLogFileKey = "LOGFILE";
// The key naming the metrics file, and the ending its name must have: what
// the metrics collectors read, and what none of the bot's own files has, so
// that no slip can make the metrics replace them.
inline constexpr std::string_view kMetricsFileKey = "METRICSFILE";
inline constexpr std::string_view kMetricsFileEnding = ".prom";
// The temporary file the metrics are written to before it replaces the
// metrics file: beside it, so that the rename stays in one file system, and
// without the ending the collectors read.
[[nodiscard]] inline std::string metrics_temp_file(std::string_view metrics_file) {
    return std::string(metrics_file) + ".tmp";
}
// The keys of the page the running bot keeps up to date.
inline constexpr std::string_view kPageFileKey = "PAGEFILE";
inline constexpr std::string_view kPageMinutesKey = "PAGEMINUTES";
inline constexpr std::int32_t kDefaultPageMinutes = 15;

struct CustomCommand {
    std::string name;
    std::vector<std::string> templates;  // in line order
};

// What a connection is made with: where to, as whom, and the channels the
// bot belongs in. A reread configuration changes these only for the next
// connection; the one in use was made with the old ones.
struct ConnectionSettings {
    std::vector<std::string> servers;  // the ring, in file order
    std::uint16_t port = kDefaultPort;
    std::string name;
    std::string password;
    std::vector<std::string> home_channels;  // last CHAN line first; back() is the primary
    bool operator==(const ConnectionSettings&) const = default;
};

// Everything config.txt can say. List orders are those the bot searches:
// the server ring in file order, every other list newest line first.
struct Config {
    ConnectionSettings connection;
    std::string owner_name;
    std::optional<std::string> log_file;
    std::size_t log_file_line = 0;  // the LOGFILE line that counts, for messages
    // Where the metrics are written once a minute; none: nowhere.
    std::optional<std::string> metrics_file;
    std::size_t metrics_file_line = 0;  // the METRICSFILE line that counts
    // The page of the channel's story the bot rewrites, at most every
    // `page_minutes` and only when something changed; none: no page.
    std::optional<std::string> page_file;
    std::size_t page_file_line = 0;  // the PAGEFILE line that counts, for messages
    std::int32_t page_minutes = kDefaultPageMinutes;
    std::vector<std::string> channel_bots;
    std::optional<std::string> away_template;
    std::optional<std::string> newcomer_greeting;
    std::array<std::optional<std::string>, kStatusCount>
        status_greetings;              // by status; Banned never set
    std::int32_t timekick_limit = 0;   // minutes, 0 = off
    std::int32_t autopurge_limit = 0;  // days, 0 = off
    // Seconds by which a save that only moves last-seen times and the
    // list's order may wait; 0 = saved as every other change is.
    std::int32_t save_delay_seconds = 0;
    bool ignore_guests = false;
    std::array<bool, kProductCount> barred_products{};
    std::vector<std::string> tagbans;
    std::vector<std::string> whisperback_commands;
    std::vector<std::string> talkback_commands;
    std::vector<CustomCommand> custom_commands;  // last COMMAND line first
};

// A fault found while reading; `line` is 0 for faults of the whole file.
struct ConfigProblem {
    std::size_t line = 0;
    std::string message;
    bool fatal = true;  // the program cannot start with it
    // NAME, PASS or CHAN is missing: the one case the start-up's general
    // advice ("You must specify a name, password and channel!") fits.
    bool login_key_missing = false;
};

// "config.txt:8: message", or "config.txt: message" for the whole file: the
// one form in which --check and a start print a problem.
[[nodiscard]] std::string describe_problem(const ConfigProblem& problem);

// Where `make install` puts the example configuration (the install prefix
// is compiled in), so that a missing config.txt can point at it.
extern const std::string_view kInstalledExampleConfig;

// "config.txt: missing; an example is in PREFIX/share/channelbot/examples/
// config.txt": what --check and a start say when there is no config.txt.
[[nodiscard]] std::string describe_missing_config();
// "config.txt: missing", without the example: what a reload that finds no
// config.txt answers.
[[nodiscard]] std::string describe_missing_config_briefly();

// Whether a word names a command the bot knows without a COMMAND line of
// its own (the command interpreter's table); lets the reader warn about a
// WHISPERBACK or TALKBACK entry that can never match.
using IsCommandWord = bool (*)(std::string_view word);

struct ConfigReadResult {
    Config config;
    std::vector<ConfigProblem> problems;
    [[nodiscard]] bool ok() const;  // no fatal problem
};

// Reads the text of config.txt. Never touches the OS. Without
// `is_command`, WHISPERBACK and TALKBACK entries are not looked at.
[[nodiscard]] ConfigReadResult parse_config(std::string_view text,
                                            IsCommandWord is_command = nullptr);

// Leading and trailing white space removed.
[[nodiscard]] std::string_view trim_blanks(std::string_view text);

}  // namespace channelbot
