#include "config/config_check.h"

#include "config/config.h"
#include "db/database_file.h"
#include "db/mail_store.h"
#include "net/text_format.h"

namespace channelbot {

namespace {

// Problems of the three files; the file's name (and line) are arguments.
constexpr std::string_view kFileMissing = "%s: missing";
constexpr std::string_view kFileUnreadable = "%s: exists but cannot be read";
constexpr std::string_view kDamagedLine = "%s:%u: damaged line, it would be skipped";
constexpr std::string_view kProblemOfLine = "%s:%u: %s";
constexpr std::string_view kProblemOfFile = "%s: %s";
constexpr std::string_view kLogFileUnwritable =
    "%s:%u: %s %s cannot be written (its folder is missing or not writable); nothing would be "
    "logged";
// The verdicts.
constexpr std::string_view kWouldNotStart = "%s, %s: the bot would not start";
constexpr std::string_view kWouldStart = "%s: the bot would start";
constexpr std::string_view kAllFine = "%s, %s and %s look fine";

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
                     std::vector<SkippedLine> (*parse)(std::string_view)) {
    ReadResult r = files.read_file(name);
    if (r.status == ReadStatus::missing) return;  // a new bot starts without one
    if (r.status == ReadStatus::error) {
        // The bot refuses to start rather than write over a file it cannot read.
        add_fault(report, format_text(kFileUnreadable, {name}));
        return;
    }
    // The bot skips a damaged line and keeps the rest.
    for (const SkippedLine& s : parse(r.content)) {
        add_warning(report, format_text(kDamagedLine, {name, s.line_number}));
    }
}

std::vector<SkippedLine> parse_database_text(std::string_view text) {
    UserDatabase db;
    return parse_database(text, db);
}

std::vector<SkippedLine> parse_mail_text(std::string_view text) {
    MailQueue queue;
    return parse_mail(text, queue);
}

}  // namespace

CheckReport check_files(FileSystem& files) {
    CheckReport report;
    ReadResult config = files.read_file(kConfigFile);
    if (config.status != ReadStatus::ok) {
        add_fault(report,
                  format_text(config.status == ReadStatus::missing ? kFileMissing : kFileUnreadable,
                              {kConfigFile}));
    } else {
        ConfigReadResult parsed = parse_config(config.content);
        for (const ConfigProblem& p : parsed.problems) {
            std::string line = p.line > 0
                                   ? format_text(kProblemOfLine, {kConfigFile, p.line, p.message})
                                   : format_text(kProblemOfFile, {kConfigFile, p.message});
            if (p.fatal)
                add_fault(report, std::move(line));
            else
                add_warning(report, std::move(line));
        }
        // The bot would run, but its log would be lost line by line.
        if (parsed.config.log_file && !files.can_append(*parsed.config.log_file)) {
            add_warning(report,
                        format_text(kLogFileUnwritable, {kConfigFile, parsed.config.log_file_line,
                                                         kLogFileKey, *parsed.config.log_file}));
        }
    }
    check_data_file(report, files, kDatabaseFile, parse_database_text);
    check_data_file(report, files, kMailFile, parse_mail_text);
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
