#include "config/config_reading.h"

#include <algorithm>

#include "base/text_format.h"
#include "page/page_file.h"

namespace channelbot {

namespace {

constexpr std::string_view kTooLarge = "%s is larger than 1 MB; it is not read";
// A file the bot writes whose folder takes no file: what would be lost.
constexpr std::string_view kUnwritable =
    "%s %s cannot be written (its folder is missing or not writable); %s";
constexpr std::string_view kPageFileIsBotFile =
    "%s %s names one of the bot's own files; the page would replace it";

// The problems only the file system shows: the bot would run, but its log,
// its metrics or its page would be lost; or the page would replace a file
// of the bot's own.
void add_file_system_problems(const Config& config, FileSystem& files,
                              std::vector<ConfigProblem>& problems) {
    // `probe` is the file the bot makes there: the log itself, or the
    // temporary file that replaces a file in one step.
    const auto writable = [&](std::size_t line, std::string_view key, const std::string& path,
                              const std::string& probe, std::string_view lost) {
        if (files.can_append(probe)) return;
        problems.push_back({line, format_text(kUnwritable, {key, path, lost}), false});
    };
    if (const std::optional<std::string>& log = config.log_file) {
        writable(config.log_file_line, kLogFileKey, *log, *log, "nothing would be logged");
    }
    if (const std::optional<std::string>& metrics = config.metrics_file) {
        writable(config.metrics_file_line, kMetricsFileKey, *metrics, metrics_temp_file(*metrics),
                 "no metrics would be written");
    }
    if (const std::optional<std::string>& page = config.page_file) {
        if (names_a_bot_file(*page)) {
            problems.push_back({config.page_file_line,
                                format_text(kPageFileIsBotFile, {kPageFileKey, *page}), true});
        } else {
            writable(config.page_file_line, kPageFileKey, *page, *page + ".tmp",
                     "no page would be written");
        }
    }
}

}  // namespace

bool ConfigReading::ok() const { return file == ReadStatus::ok && faults() == 0; }

std::size_t ConfigReading::faults() const {
    if (file != ReadStatus::ok) return 1;
    return static_cast<std::size_t>(std::count_if(problems.begin(), problems.end(),
                                                  [](const ConfigProblem& p) { return p.fatal; }));
}

std::string ConfigReading::first_fault() const {
    // A reload's answer keeps to the point: the example is for a first start.
    if (file == ReadStatus::missing) return describe_missing_config_briefly();
    if (file != ReadStatus::ok) return describe_unread_config(file);
    for (const ConfigProblem& p : problems) {
        if (p.fatal) return describe_problem(p);
    }
    return {};
}

bool ConfigReading::login_key_missing() const {
    if (file == ReadStatus::missing) return true;
    return std::any_of(problems.begin(), problems.end(),
                       [](const ConfigProblem& p) { return p.login_key_missing; });
}

ConfigReading read_config_file(FileSystem& files, IsCommandWord is_command) {
    ConfigReading reading;
    ReadResult read = files.read_file_at_most(kConfigFile, kMaxConfigBytes);
    reading.file = read.status;
    if (read.status != ReadStatus::ok) return reading;
    ConfigReadResult parsed = parse_config(read.content, is_command);
    reading.config = std::move(parsed.config);
    reading.problems = std::move(parsed.problems);
    add_file_system_problems(reading.config, files, reading.problems);
    return reading;
}

std::string describe_unread_config(ReadStatus status) {
    switch (status) {
        case ReadStatus::ok:
            break;
        case ReadStatus::missing:
            // A first start: the installed example shows every key.
            return describe_missing_config();
        case ReadStatus::error:
            return format_text(kFileUnreadable, {kConfigFile});
        case ReadStatus::not_regular:
            // A FIFO or a folder is named as such: it is no file that could
            // be edited into shape.
            return format_text(kFileNotRegular, {kConfigFile});
        case ReadStatus::too_large:
            return format_text(kTooLarge, {kConfigFile});
    }
    return {};
}

}  // namespace channelbot
