#include "config/config_check.h"

#include "config/config.h"
#include "db/database_file.h"
#include "db/mail_store.h"
#include "net/text_format.h"

namespace channelbot {

namespace {

void add(CheckReport& report, std::string line) {
    report.problems.push_back(std::move(line));
    report.ok = false;
}

void check_data_file(CheckReport& report, FileSystem& files, const char* name,
                     std::vector<SkippedLine> (*parse)(std::string_view)) {
    ReadResult r = files.read_file(name);
    if (r.status == ReadStatus::missing) return;  // a new bot starts without one
    if (r.status == ReadStatus::error) {
        add(report, format_text("%s: exists but cannot be read", {name}));
        return;
    }
    for (const SkippedLine& s : parse(r.content)) {
        add(report, format_text("%s:%u: damaged line, it would be skipped", {name, s.line_number}));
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
        add(report, config.status == ReadStatus::missing ? "config.txt: missing"
                                                         : "config.txt: exists but cannot be read");
    } else {
        for (const ConfigProblem& p : parse_config(config.content).problems) {
            // Warnings count too: a key that is silently ignored is not what
            // the author meant.
            if (p.line > 0)
                add(report, format_text("config.txt:%u: %s", {p.line, p.message}));
            else
                add(report, format_text("config.txt: %s", {p.message}));
        }
    }
    check_data_file(report, files, kDatabaseFile, parse_database_text);
    check_data_file(report, files, kMailFile, parse_mail_text);
    return report;
}

}  // namespace channelbot
