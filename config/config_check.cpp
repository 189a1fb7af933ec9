#include "config/config_check.h"

#include "base/text_format.h"
#include "db/activity_journal_file.h"
#include "db/database_file.h"
#include "db/journal_field.h"
#include "db/mail_store.h"
#include "db/moderation_journal_file.h"
#include "page/page_file.h"

namespace channelbot {

namespace {

// Problems of the three files; the file's name (and line) are arguments.
constexpr std::string_view kFileUnreadable = "%s: exists but cannot be read";
constexpr std::string_view kFileNotRegular = "%s is not a regular file";
constexpr std::string_view kDamagedLine = "%s:%u: damaged line (%s), it would be skipped";
constexpr std::string_view kLogFileUnwritable =
    "%s %s cannot be written (its folder is missing or not writable); nothing would be logged";
constexpr std::string_view kPageFileUnwritable =
    "%s %s cannot be written (its folder is missing or not writable); no page would be written";
constexpr std::string_view kPageFileIsBotFile =
    "%s %s names one of the bot's own files; the page would replace it";
// The verdicts.
constexpr std::string_view kWouldNotStart = "%s, %s: the bot would not start";
constexpr std::string_view kWouldStart = "%s: the bot would start";
constexpr std::string_view kAllFine = "%s, %s and %s look fine";

// Why a file that is there was not read: a FIFO, a folder or a device in
// its place, or the file itself.
std::string_view not_read_problem(ReadStatus status) {
    return status == ReadStatus::not_regular ? kFileNotRegular : kFileUnreadable;
}

void add_fault(CheckReport& report, std::string line) {
    report.problems.push_back(std::move(line));
    ++report.faults;
    report.ok = false;
}

void add_warning(CheckReport& report, std::string line) {
    report.problems.push_back(std::move(line));
    ++report.warnings;
}

void check_data_file(CheckReport& report, FileSystem& files, const char* name,
                     std::vector<SkippedLine> (*parse)(std::string_view,
                                                       std::vector<OddStatusLine>&)) {
    ReadResult r = files.read_file(name);
    if (r.status == ReadStatus::missing) return;  // a new bot starts without one
    if (r.status != ReadStatus::ok) {
        // The bot refuses to start rather than write over a file it cannot read.
        add_fault(report, format_text(not_read_problem(r.status), {name}));
        return;
    }
    // The bot skips a damaged line and keeps the rest, and reads an unknown
    // status letter as Banned: both in line order.
    std::vector<OddStatusLine> odd_status;
    const std::vector<SkippedLine> skipped = parse(r.content, odd_status);
    auto odd = odd_status.begin();
    for (const SkippedLine& s : skipped) {
        for (; odd != odd_status.end() && odd->line_number < s.line_number; ++odd) {
            add_warning(report, describe_odd_status(name, *odd));
        }
        add_warning(report, format_text(kDamagedLine, {name, s.line_number, s.reason}));
    }
    for (; odd != odd_status.end(); ++odd) add_warning(report, describe_odd_status(name, *odd));
}

std::vector<SkippedLine> parse_database_text(std::string_view text,
                                             std::vector<OddStatusLine>& odd_status) {
    UserDatabase db;
    return parse_database(text, db, &odd_status);
}

std::vector<SkippedLine> parse_mail_text(std::string_view text, std::vector<OddStatusLine>&) {
    MailQueue queue;
    return parse_mail(text, queue);
}

// The journals' damaged lines, but those marked cut short long ago: they
// were reported when they were found, and stay in the file as they are.
std::vector<SkippedLine> unmarked(std::vector<SkippedLine> skipped) {
    std::erase_if(skipped, [](const SkippedLine& s) { return s.reason == kMarkedCutShort; });
    return skipped;
}

std::vector<SkippedLine> parse_moderation_text(std::string_view text, std::vector<OddStatusLine>&) {
    return unmarked(parse_moderation_journal(text, [](ModerationCase&&) {}));
}

std::vector<SkippedLine> parse_activity_text(std::string_view text, std::vector<OddStatusLine>&) {
    return unmarked(parse_activity_journal(text, [](const ActivityHour&) {}));
}

}  // namespace

std::vector<ConfigProblem> config_problems(const ConfigReadResult& parsed, FileSystem& files) {
    std::vector<ConfigProblem> problems = parsed.problems;
    // The bot would run, but its log would be lost line by line.
    if (parsed.config.log_file && !files.can_append(*parsed.config.log_file)) {
        problems.push_back({parsed.config.log_file_line,
                            format_text(kLogFileUnwritable, {kLogFileKey, *parsed.config.log_file}),
                            false});
    }
    if (const std::optional<std::string>& page = parsed.config.page_file) {
        // The page is written through PAGEFILE.tmp and renamed: its folder
        // must take a new file.
        if (names_a_bot_file(*page)) {
            problems.push_back({parsed.config.page_file_line,
                                format_text(kPageFileIsBotFile, {kPageFileKey, *page}), true});
        } else if (!files.can_append(*page + ".tmp")) {
            problems.push_back({parsed.config.page_file_line,
                                format_text(kPageFileUnwritable, {kPageFileKey, *page}), false});
        }
    }
    return problems;
}

CheckReport check_files(FileSystem& files, IsCommandWord is_command) {
    CheckReport report;
    ReadResult config = files.read_file(kConfigFile);
    if (config.status == ReadStatus::missing) {
        // A first start: the installed example shows every key.
        add_fault(report, describe_missing_config());
    } else if (config.status != ReadStatus::ok) {
        add_fault(report, format_text(not_read_problem(config.status), {kConfigFile}));
    } else {
        for (const ConfigProblem& p :
             config_problems(parse_config(config.content, is_command), files)) {
            if (p.fatal)
                add_fault(report, describe_problem(p));
            else
                add_warning(report, describe_problem(p));
        }
    }
    check_data_file(report, files, kDatabaseFile, parse_database_text);
    check_data_file(report, files, kMailFile, parse_mail_text);
    // A journal that cannot be read stops the bot as a data file does: the
    // numbers of its cases are not known.
    check_data_file(report, files, kModerationJournalFile, parse_moderation_text);
    check_data_file(report, files, kActivityJournalFile, parse_activity_text);
    return report;
}

std::string check_summary(const CheckReport& report) {
    auto count = [](std::size_t n, const char* one, const char* many) {
        return format_text("%u %s", {n, n == 1 ? one : many});
    };
    const std::string warnings = count(report.warnings, "warning", "warnings");
    if (!report.ok) {
        return format_text(kWouldNotStart, {count(report.faults, "fault", "faults"), warnings});
    }
    if (report.warnings > 0) return format_text(kWouldStart, {warnings});
    return format_text(kAllFine, {kConfigFile, kDatabaseFile, kMailFile});
}

}  // namespace channelbot
