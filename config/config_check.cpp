#include "config/config_check.h"

#include "base/text_format.h"
#include "config/config_reading.h"
#include "db/activity_journal_file.h"
#include "db/data_file.h"
#include "db/database_file.h"
#include "db/journal_field.h"
#include "db/mail_store.h"
#include "db/moderation_journal_file.h"

namespace channelbot {

namespace {

// Problems of the data files; the file's name (and line) are arguments.
constexpr std::string_view kDamagedLine = "%s:%u: damaged line (%s), it would be skipped";
// What a new folder has not yet.
constexpr std::string_view kNoDatabaseYet = "no %s yet: the first start writes one";
constexpr std::string_view kNoMailYet = "no %s yet: the first botmail writes one";
// The verdicts.
constexpr std::string_view kWouldNotStart = "%s, %s: the bot would not start";
constexpr std::string_view kWouldStart = "%s: the bot would start";
constexpr std::string_view kOneFine = "%s looks fine";
constexpr std::string_view kTwoFine = "%s and %s look fine";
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

// Reads one data file as the start reads it; `when_missing` is the note on
// a new folder, none for a file whose absence says nothing. True when the
// file was read.
bool check_data_file(CheckReport& report, FileSystem& files, const DataFileNames& names,
                     std::string_view when_missing,
                     std::vector<SkippedLine> (*parse)(std::string_view,
                                                       std::vector<OddStatusLine>&)) {
    const char* name = names.file;
    ReadResult r = files.read_file(name);
    if (r.status == ReadStatus::missing) {
        // A link to a volume not mounted is no first start: the bot refuses
        // it. A new bot starts without one: no problem, but no file that
        // looks fine either.
        if (auto problem = dangling_link_problem(files, names)) {
            add_fault(report, *problem);
        } else if (!when_missing.empty()) {
            report.notes.push_back(format_text(when_missing, {name}));
        }
        return false;
    }
    if (r.status != ReadStatus::ok) {
        // The bot refuses to start rather than write over a file it cannot read.
        add_fault(report, format_text(not_read_problem(r.status), {name}));
        return false;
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
    return true;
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

CheckReport check_files(FileSystem& files, IsCommandWord is_command) {
    CheckReport report;
    // Read as the start reads it.
    const ConfigReading config = read_config_file(files, is_command);
    if (config.file == ReadStatus::ok) {
        report.files_read.emplace_back(kConfigFile);
    } else {
        add_fault(report, describe_unread_config(config.file));
    }
    for (const ConfigProblem& p : config.problems) {
        if (p.fatal)
            add_fault(report, describe_problem(p));
        else
            add_warning(report, describe_problem(p));
    }
    if (check_data_file(report, files, kDatabaseNames, kNoDatabaseYet, parse_database_text))
        report.files_read.emplace_back(kDatabaseFile);
    if (check_data_file(report, files, kMailNames, kNoMailYet, parse_mail_text))
        report.files_read.emplace_back(kMailFile);
    // A journal that cannot be read stops the bot as a data file does: the
    // numbers of its cases are not known. A new bot has none yet, which
    // needs no word.
    check_data_file(report, files, kModerationJournalNames, {}, parse_moderation_text);
    check_data_file(report, files, kActivityJournalNames, {}, parse_activity_text);
    // A bot that would not start has its faults to mend first.
    if (!report.ok) report.notes.clear();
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
    // Only the files that are there look fine: a new folder has config.txt
    // alone, which the notes say.
    const std::vector<std::string>& read = report.files_read;
    if (read.empty()) return format_text(kWouldStart, {warnings});
    if (read.size() == 1) return format_text(kOneFine, {read[0]});
    if (read.size() == 2) return format_text(kTwoFine, {read[0], read[1]});
    return format_text(kAllFine, {read[0], read[1], read[2]});
}

}  // namespace channelbot
