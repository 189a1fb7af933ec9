/*
 * Builds the output of a read-only report. database.txt and mail.txt are parsed into a fresh
 * UserDatabase and MailQueue, and moderation.txt is read for ban dates. A ReportWriter then
 * appends either grouped text or tab-separated lines to report.text. Damaged lines and unreadable
 * files become notes. An unreadable database or mail file ends the report before any text is
 * written, while an unreadable journal only drops the ban dates. Every time goes through the
 * Clock's local time, and every user text goes through escape_controls.
 */
#include "db/stored_data_report.h"

#include <string_view>

#include "base/text_format.h"
#include "db/ban_times.h"
#include "db/database_file.h"
#include "db/mail_store.h"
#include "db/moderation_journal_file.h"
#include "db/templates.h"
#include "platform/calendar.h"

namespace channelbot {

namespace {

// The order of the groups: most trusted first.
constexpr int kStatusOrder[] = {Master, Operator, Regular, Guest, Banned};

// Every text from a user is shown through here.
std::string shown(std::string_view text) { return escape_controls(text); }

// Every nick but the main one, in the record's order, each escaped and joined by `separator`. The
// comparison is byte for byte, so a nick that differs from the main nick only in letter case is
// listed. The result is empty when the main nick is the only nick.
std::string other_nicks(const UserRecord& r, std::string_view separator) {
    std::string out;
    for (std::string_view n : r.nicks()) {
        if (n == r.main_nick()) continue;
        if (!out.empty()) out.append(separator);
        out += shown(n);
    }
    return out;
}

// Reads one data file; false (with a note) when it exists but cannot be
// read. Damaged lines are noted and skipped, as the bot would skip them.
template <class Store>
bool read_data_file(FileSystem& files, const char* name, Store& store,
                    std::vector<SkippedLine> (*parse)(std::string_view, Store&),
                    StoredDataReport& report) {
    ReadResult r = files.read_file(name);
    if (r.status == ReadStatus::missing) return true;  // a new bot has none yet
    if (r.status != ReadStatus::ok) {
        report.notes.push_back(format_text("%s exists but cannot be read", {name}));
        report.ok = false;
        return false;
    }
    // The parser fills `store` and returns the lines it skipped, each with its line number and
    // reason; every such line becomes one note.
    for (const SkippedLine& s : parse(r.content, store)) {
        report.notes.push_back(
            format_text("%s:%u: damaged line (%s), left out", {name, s.line_number, s.reason}));
    }
    return true;
}

// When the bans that stand were made, from moderation.txt; without the
// journal (a bot from before it, or a file that cannot be read) the dates
// are left out and the rest is reported all the same.
BanTimes read_ban_times(FileSystem& files, StoredDataReport& report) {
    BanTimes times;
    ReadResult r = files.read_file(kModerationJournalFile);
    // Without a journal the times stay empty, so banned_since gives empty strings and the dates
    // are simply absent.
    if (r.status == ReadStatus::missing) return times;
    if (r.status != ReadStatus::ok) {
        report.notes.push_back(format_text("%s exists but cannot be read; ban dates are left out",
                                           {kModerationJournalFile}));
        return times;
    }
    // Each case is handed to BanTimes as soon as it is parsed; the skipped lines come back
    // afterwards as notes.
    for (const SkippedLine& s :
         parse_moderation_journal(r.content, [&times](ModerationCase&& c) { times.add(c); })) {
        report.notes.push_back(format_text("%s:%u: damaged line (%s), left out",
                                           {kModerationJournalFile, s.line_number, s.reason}));
    }
    return times;
}

// Holds references to the clock, the output string and the ban times, so all three must outlive
// the writer, as they do in report_stored_data. `now_` is read once, so every age in one report is
// measured from the same instant.
class ReportWriter {
  public:
    ReportWriter(Clock& clock, std::string& out, const BanTimes& ban_times)
        : clock_(clock), out_(out), now_(clock.now_ticks()), ban_times_(ban_times) {}

    void readable(const UserDatabase& users, const MailQueue& mail) {
        bool any = false;
        // Each status takes two passes over all records, one to count and one to print. A record
        // whose status is none of the five in kStatusOrder appears in no group.
        for (int status : kStatusOrder) {
            std::size_t count = 0;
            for (const UserRecord& r : users.records()) count += r.status == status ? 1 : 0;
            if (count == 0) continue;
            any = true;
            // The word follows the count: 1 gives "1 record", 3 gives "3 records".
            out_ += format_text("%s: %u %s\n",
                                {status_name(status), count, count == 1 ? "record" : "records"});
            for (const UserRecord& r : users.records()) {
                if (r.status == status) readable_record(r);
            }
        }
        // Shown only when every group was empty; the mail part follows in either case.
        if (!any) out_ += "No records\n";
        if (mail.empty()) {
            out_ += "No botmail waiting\n";
            return;
        }
        // The count comes first, then one indented line per item giving its age in words.
        out_ += format_text("Botmail waiting: %u\n", {mail.size()});
        for (const MailItem& m : mail) {
            out_ += format_text("  to %s from %s, sent %s (%s ago)\n",
                                {shown(m.recipient), shown(m.sender), date(m.sent_at),
                                 format_span(seconds_between(m.sent_at, now_))});
        }
    }

    void tab_separated(const UserDatabase& users, const MailQueue& mail) {
        for (int status : kStatusOrder) {
            for (const UserRecord& r : users.records()) {
                if (r.status != status) continue;
                // Nine tab-separated fields: the kind, status, main nick, other nicks joined by
                // spaces, account (empty for 0), last seen, banned by, ban reason and ban date.
                // Fields that do not apply stay empty, so every user line has the same number of
                // columns.
                out_ +=
                    format_text("user\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n",
                                {status_name(r.status), shown(r.main_nick()), other_nicks(r, " "),
                                 r.account != 0 ? std::to_string(r.account) : std::string(),
                                 date(r.last_seen), shown(r.banned_by().value_or("")),
                                 shown(r.ban_reason().value_or("")), banned_since(r)});
            }
        }
        for (const MailItem& m : mail) {
            // Here the age is given in whole seconds rather than in words, so a script can compare
            // the ages.
            out_ += format_text("mail\t%s\t%s\t%s\t%d\n",
                                {shown(m.recipient), shown(m.sender), date(m.sent_at),
                                 static_cast<long long>(seconds_between(m.sent_at, now_))});
        }
    }

  private:
    // One indented line, for example "  bob (also rob, bobby), account 42, last seen <date>,
    // banned on <date> by alice: spam"; the ban parts appear only for a Banned record, and each
    // part only when it is known.
    void readable_record(const UserRecord& r) {
        out_ += "  " + shown(r.main_nick());
        if (const std::string others = other_nicks(r, ", "); !others.empty()) {
            out_ += " (also " + others + ")";
        }
        if (r.account != 0) out_ += format_text(", account %d", {static_cast<int>(r.account)});
        out_ += ", last seen " + date(r.last_seen);
        if (r.status == Banned) {
            out_ += ", banned";
            if (const std::string since = banned_since(r); !since.empty()) out_ += " on " + since;
            if (r.banned_by()) out_ += " by " + shown(*r.banned_by());
            if (r.ban_reason()) out_ += ": " + shown(*r.ban_reason());
        }
        out_ += "\n";
    }

    // Each date is converted through the clock's local time, so the report follows the zone of the
    // machine it runs on.
    std::string date(Ticks t) { return format_date_time(clock_.local_time(t)); }

    // When a Banned record's ban was made; empty when the journal does not
    // tell, or the record is not Banned.
    std::string banned_since(const UserRecord& r) {
        if (r.status != Banned) return {};
        const std::optional<Ticks> since = ban_times_.since(r);
        return since ? date(*since) : std::string();
    }

    Clock& clock_;
    std::string& out_;
    Ticks now_;
    const BanTimes& ban_times_;
};

// These adapters have exactly the signature read_data_file takes as a plain function pointer.
std::vector<SkippedLine> parse_users_into(std::string_view text, UserDatabase& users) {
    return parse_database(text, users);
}

std::vector<SkippedLine> parse_mail_into(std::string_view text, MailQueue& queue) {
    return parse_mail(text, queue);
}

}  // namespace

StoredDataReport report_stored_data(FileSystem& files, Clock& clock, ReportStyle style) {
    StoredDataReport report;
    UserDatabase users;
    MailQueue mail;
    // Both files are read even when the first fails, so each gets its own note.
    const bool users_read = read_data_file(files, kDatabaseFile, users, parse_users_into, report);
    const bool mail_read = read_data_file(files, kMailFile, mail, parse_mail_into, report);
    // When either file cannot be read, no text is written; report.ok is already false.
    if (!users_read || !mail_read) return report;
    // The journal is read only once both data files have been read; its failures become notes but
    // never stop the report.
    const BanTimes ban_times = read_ban_times(files, report);
    ReportWriter writer(clock, report.text, ban_times);
    if (style == ReportStyle::tab_separated) {
        writer.tab_separated(users, mail);
    } else {
        writer.readable(users, mail);
    }
    return report;
}

}  // namespace channelbot
