/*
 * Reads the bot's files without writing them and turns them into a page plus notes, and writes a
 * page file by replacing it through a temporary file. The database and mail files are required. A
 * missing file reads as empty, an unreadable one stops the page, and an unreadable journal only
 * leaves its part of the page empty. Damaged lines from every parser become notes. Both digests
 * are bounded by page_window_start(now), and PageFacts refers to local objects, so rendering
 * happens before the function returns.
 */
#include "page/page_file.h"

#include <optional>

#include "base/text_format.h"
#include "db/activity_journal_file.h"
#include "db/database_file.h"
#include "db/durable_file.h"
#include "db/mail_store.h"
#include "db/moderation_journal_file.h"
#include "page/channel_page.h"

namespace channelbot {

namespace {

constexpr std::string_view kCannotRead = "%s exists but cannot be read";
constexpr std::string_view kJournalCannotRead =
    "%s exists but cannot be read; the page goes without it";
constexpr std::string_view kDamaged = "%s:%u: damaged line (%s), left out";

// The file's text; none (with a note) when it exists and cannot be read.
std::optional<std::string> read_text(FileSystem& files, const char* name, std::string_view problem,
                                     std::vector<std::string>& notes) {
    // A missing file gives an empty string, so it is parsed as having no entries; only a read
    // error gives none.
    ReadResult r = files.read_file(name);
    if (r.status == ReadStatus::missing) return std::string();
    if (r.status != ReadStatus::ok) {
        notes.push_back(format_text(problem, {name}));
        return std::nullopt;
    }
    return std::move(r.content);
}

void note_skipped(const char* name, const std::vector<SkippedLine>& skipped,
                  std::vector<std::string>& notes) {
    for (const SkippedLine& s : skipped) {
        // One note per skipped line, with file, line number and reason.
        notes.push_back(format_text(kDamaged, {name, s.line_number, s.reason}));
    }
}

}  // namespace

ChannelPage make_channel_page(FileSystem& files, Clock& clock, std::string_view title) {
    ChannelPage page;
    const Ticks now = clock.now_ticks();
    const std::optional<std::string> database =
        read_text(files, kDatabaseFile, kCannotRead, page.notes);
    const std::optional<std::string> mail = read_text(files, kMailFile, kCannotRead, page.notes);
    // Either core file being unreadable ends here with ok false and no html, but the notes explain
    // why.
    if (!database || !mail) {
        page.ok = false;
        return page;
    }
    UserDatabase users;
    note_skipped(kDatabaseFile, parse_database(*database, users), page.notes);
    MailQueue queue;
    note_skipped(kMailFile, parse_mail(*mail, queue), page.notes);

    // The journals only add to the page: one that cannot be read leaves its
    // part empty.
    ModerationDigest cases(page_window_start(now));
    if (std::optional<std::string> text =
            read_text(files, kModerationJournalFile, kJournalCannotRead, page.notes)) {
        note_skipped(
            kModerationJournalFile,
            parse_moderation_journal(*text, [&cases](ModerationCase&& c) { cases.add(c); }),
            page.notes);
    }
    ActivityDigest activity(page_window_start(now));
    if (std::optional<std::string> text =
            read_text(files, kActivityJournalFile, kJournalCannotRead, page.notes)) {
        note_skipped(
            kActivityJournalFile,
            parse_activity_journal(*text, [&activity](const ActivityHour& h) { activity.add(h); }),
            page.notes);
    }
    std::optional<Ticks> last_save;
    // A modification time of 0 is treated as unknown.
    if (std::optional<FileAttributes> a = files.attributes(kDatabaseFile); a && a->modified != 0) {
        last_save = a->modified;
    }
    // Holds references to users, queue, cases and activity, which live only until this function
    // returns.
    const PageFacts facts{std::string(title), users, queue, cases, activity, last_save, now};
    page.html = render_channel_page(facts, clock);
    return page;
}

bool names_a_bot_file(std::string_view path) {
    // Only the part after the last '/' is compared, so "web/database.txt" is refused too.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The "", "." and ".." entries refuse paths that end in a slash or name a directory.
    constexpr std::string_view kOwnFiles[] = {"config.txt",
                                              "database.txt",
                                              "databasetmp.txt",
                                              "mail.txt",
                                              "mailtmp.txt",
                                              "moderation.txt",
                                              "activity.txt",
                                              "channelbot.lock",
                                              "",
                                              ".",
                                              ".."};
    for (std::string_view own : kOwnFiles) {
        if (name == own) return true;
    }
    return false;
}

PageWriteResult write_page_file(FileSystem& files, const std::string& path, std::string_view html) {
    // A refused path is never touched, not even its temporary file.
    if (names_a_bot_file(path)) return PageWriteResult::refused;
    // The temporary file sits beside the target as PATH.tmp, so the rename stays in one folder.
    return replace_file_durably(files, path, path + ".tmp", html) == ReplaceResult::ok
               ? PageWriteResult::written
               : PageWriteResult::failed;
}

}  // namespace channelbot
