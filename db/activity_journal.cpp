/*
 * Counts, for each clock hour, the distinct users seen and the most members present, and appends
 * one line per hour to the activity journal through its appender. A load must first make the
 * journal usable, or commit writes nothing; close_hour and close_at_stop end the counted hour,
 * then commit. A run of failed appends is logged once when it starts and once when it ends.
 */
#include "db/activity_journal.h"

#include <algorithm>

#include "db/journal_field.h"

namespace channelbot {

namespace {

constexpr std::string_view kCouldNotRead = "Couldn't read %s!!\n";
// A run of failed appends is told once, and so is its end.
constexpr std::string_view kCouldNotWrite = "Couldn't write %s!!\n";
constexpr std::string_view kWrittenAgain = "%s written again\n";

// Only ASCII capitals are lowered, so "Bob" and "BOB" count as one user; other bytes stay as they
// are.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

ActivityJournal::ActivityJournal(FileSystem& files, Log& log, Ticks now)
    : files_(files), log_(log), appender_(files, kActivityJournalFile) {
    hour_.start = hour_start(now);
}

LoadResult ActivityJournal::load() {
    // Cleared first, so a load that fails leaves commit writing nothing.
    usable_ = false;
    ReadResult file = files_.read_file(kActivityJournalFile);
    switch (file.status) {
        case ReadStatus::ok:
            break;
        case ReadStatus::missing:
            usable_ = true;
            return LoadResult::loaded;
        case ReadStatus::error:
            log_.log_line(kCouldNotRead, kActivityJournalFile);
            return LoadResult::unreadable;
        case ReadStatus::not_regular:
            return LoadResult::not_regular;
    }
    const std::vector<SkippedLine> skipped =
        parse_activity_journal(file.content, [](const ActivityHour&) {});
    for (const std::string& warning : damaged_line_warnings(kActivityJournalFile, skipped)) {
        log_.log_line("%s\n", warning);
    }
    // A last line without its newline is reported to the appender before any line is added.
    if (!file.content.empty() && file.content.back() != '\n') appender_.file_ends_cut_short();
    usable_ = true;
    return LoadResult::loaded;
}

void ActivityJournal::user_seen(std::string_view name) {
    if (hour_.users_at_least) return;
    std::string key = folded(name);
    if (names_.count(key) != 0) return;
    // At the cap the hour is marked as having at least that many users, and later names are no
    // longer looked at.
    if (names_.size() == kMostNamesAnHour) {
        hour_.users_at_least = true;
        return;
    }
    names_.insert(std::move(key));
    hour_.users = static_cast<std::uint32_t>(names_.size());
}

void ActivityJournal::members(std::size_t count) {
    // Counts above the 32-bit range are held at its largest value.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, 0xFFFFFFFFu));
    hour_.peak_members = std::max(hour_.peak_members, n);
}

void ActivityJournal::close_counted(Ticks now) {
    appender_.add_line(format_activity_hour(hour_));
    hour_ = ActivityHour{};
    hour_.start = hour_start(now);
    names_.clear();
}

bool ActivityJournal::close_hour(Ticks now) {
    // Within the same hour nothing is closed, but the commit still goes ahead.
    if (hour_start(now) != hour_.start) close_counted(now);
    return commit();
}

bool ActivityJournal::close_at_stop(Ticks now) {
    close_counted(now);
    return commit();
}

bool ActivityJournal::commit() {
    // Before a usable load nothing is written; the answer is true only while pending() is false.
    if (!usable_) return !pending();
    const bool was_failing = appender_.failing();
    const bool done = appender_.commit();
    if (appender_.failing() && !was_failing) log_.log_line(kCouldNotWrite, kActivityJournalFile);
    if (was_failing && !appender_.failing()) log_.log_line(kWrittenAgain, kActivityJournalFile);
    return done;
}

}  // namespace channelbot
