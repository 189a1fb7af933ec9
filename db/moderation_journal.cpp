/*
 * Keeps moderation.txt as an append-only journal: load() reads the file once to find the highest
 * case number, record() numbers each new case and queues its line in the appender, and commit()
 * writes the queued lines and drops from memory the cases the file now holds. latest_for() rereads
 * the file on every call and then looks at the cases still waiting, so a lookup sees both stored
 * and unstored cases. load() must succeed before commit() may write anything, since usable_ starts
 * false.
 */
#include "db/moderation_journal.h"

#include <algorithm>
#include <deque>

#include "base/names.h"
#include "db/journal_field.h"
#include "db/moderation_journal_file.h"

namespace channelbot {

namespace {

// Logged at load for a file that exists but fails to read; a file that is not regular returns
// without this line.
constexpr std::string_view kCouldNotRead = "Couldn't read %s!!\n";
// A run of failed appends is told once, and so is its end.
constexpr std::string_view kCouldNotWrite = "Couldn't write %s!!\n";
// Logged once, by the first commit that works after a run of failures.
constexpr std::string_view kWrittenAgain = "%s written again\n";

}  // namespace

ModerationJournal::ModerationJournal(FileSystem& files, Log& log)
    : files_(files), log_(log), appender_(files, kModerationJournalFile) {}

LoadResult ModerationJournal::load() {
    // Cleared first, so a load that fails leaves commit() refusing to append.
    usable_ = false;
    ReadResult file = files_.read_file(kModerationJournalFile);
    switch (file.status) {
        case ReadStatus::ok:
            break;
        case ReadStatus::missing:
            // No file yet: numbering goes on from next_number_, which is 1 unless record() ran
            // before.
            usable_ = true;
            return LoadResult::loaded;
        case ReadStatus::error:
            log_.log_line(kCouldNotRead, kModerationJournalFile);
            return LoadResult::unreadable;
        case ReadStatus::not_regular:
            return LoadResult::not_regular;
    }
    std::uint64_t highest = 0;
    const std::vector<SkippedLine> skipped = parse_moderation_journal(
        file.content, [&highest](ModerationCase&& c) { highest = std::max(highest, c.number); });
    for (const std::string& warning : damaged_line_warnings(kModerationJournalFile, skipped)) {
        log_.log_line("%s\n", warning);
    }
    // A last line without its line end: the appender is told, so it marks that line before the
    // next case is appended.
    if (!file.content.empty() && file.content.back() != '\n') appender_.file_ends_cut_short();
    // max keeps numbers that record() already gave out before this load; e.g. a highest of 16 on
    // file makes the next case 17.
    next_number_ = std::max(next_number_, highest + 1);
    usable_ = true;
    return LoadResult::loaded;
}

std::uint64_t ModerationJournal::record(ModerationAction action, const ModerationActor& by,
                                        std::string_view target, std::string_view reason,
                                        Ticks now) {
    ModerationCase c;
    c.number = next_number_++;
    // Drops the remainder below a whole second, so the case in memory matches what the file will
    // read back.
    c.time = now - now % kTicksPerSecond;
    c.action = action;
    c.by = by;
    c.target = std::string(target);
    c.reason = std::string(reason);
    // The line goes to the appender at once; the case is also kept so latest_for() finds it until
    // the file holds it.
    appender_.add_line(format_moderation_case(c));
    waiting_.push_back(std::move(c));
    return waiting_.back().number;
}

bool ModerationJournal::commit() {
    // Never appended to a file whose numbers are not known: cases would
    // repeat numbers already on file.
    if (!usable_) return !pending();
    // Read before the commit so that a change of failing state, either way, can be seen.
    const bool was_failing = appender_.failing();
    const bool done = appender_.commit();
    if (appender_.failing() && !was_failing) log_.log_line(kCouldNotWrite, kModerationJournalFile);
    if (was_failing && !appender_.failing()) log_.log_line(kWrittenAgain, kModerationJournalFile);
    // What the file took is in the file for latest_for to read.
    const std::size_t still = appender_.unsaved_lines().size();
    // The appender's unsaved lines are the newest cases, so the oldest waiting_.size() - still are
    // in the file; e.g. 5 waiting with 2 unsaved drops the first 3.
    if (waiting_.size() > still) {
        waiting_.erase(waiting_.begin(),
                       waiting_.begin() + static_cast<std::ptrdiff_t>(waiting_.size() - still));
    }
    return done;
}

std::optional<std::vector<ModerationCase>> ModerationJournal::latest_for(std::string_view name,
                                                                         std::size_t n) {
    std::deque<ModerationCase> found;
    auto consider = [&](const ModerationCase& c) {
        // An n of 0 keeps nothing.
        if (n == 0 || !names_equal(c.target, name)) return;
        // Only the last n matches in reading order are kept, the oldest dropped first.
        if (found.size() == n) found.pop_front();
        found.push_back(c);
    };
    ReadResult file = files_.read_file(kModerationJournalFile);
    if (file.status == ReadStatus::ok) {
        (void)parse_moderation_journal(file.content, [&](ModerationCase&& c) { consider(c); });
    } else if (file.status != ReadStatus::missing) {
        // An unreadable file gives none rather than a list that lacks the stored cases.
        return std::nullopt;
    }
    // Waiting cases are newer than any on file, so they come last and can push file matches out.
    for (const ModerationCase& c : waiting_) consider(c);
    // Reversed to give newest first.
    return std::vector<ModerationCase>(found.rbegin(), found.rend());
}

}  // namespace channelbot
