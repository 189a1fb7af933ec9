#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "db/data_file.h"
#include "db/journal_appender.h"
#include "db/moderation_case.h"
#include "platform/file_system.h"

namespace channelbot {

// moderation.txt: one numbered case for every action that changes someone's
// standing or removes them from the channel, appended and never rewritten.
//
// The contract with the bot's turn, the same as for the data files (told
// means stored):
//  1. each action calls record() as it happens, which numbers the case and
//     keeps it in memory;
//  2. the turn's one commit calls commit(), which appends every case waiting
//     to the file in one append and flushes it to disk, in the same commit
//     as the database change the case belongs to;
//  3. only when commit() returned true may a line that reports a case go out
//     (an answer, a ban line); when it returned false the cases wait, are
//     tried again by the next commit, and a stop that cannot write logs
//     unsaved_lines() for the owner to put back by hand.
//
// Memory holds only the cases waiting for the disk and the next number: the
// file is read when someone asks for a name's cases, which is rare, so a
// journal of years costs the running bot nothing.
class ModerationJournal {
  public:
    ModerationJournal(FileSystem& files, Log& log);

    // Reads the file at start: the next case number follows the highest on
    // file. Damaged lines are logged ("Skipped damaged line 3 of
    // moderation.txt (...)") and stay in the file as they are; a last line
    // cut short by a crash is marked so before the next case is appended. A
    // file that exists but cannot be read gives `unreadable` (or
    // `not_regular`), and then nothing is ever appended to it: its case
    // numbers are not known (start_refusal says what a start says of it).
    [[nodiscard]] LoadResult load();

    // Numbers a case and keeps it until commit(); its number. `now` is kept
    // to the second, as the file keeps it.
    std::uint64_t record(ModerationAction action, const ModerationActor& by,
                         std::string_view target, std::string_view reason, Ticks now);
    // Appends every case waiting and flushes the file; true when the disk
    // holds every case recorded so far (also when none waits).
    [[nodiscard]] bool commit();
    // Cases (or a flush) wait for commit().
    [[nodiscard]] bool pending() const { return appender_.pending(); }
    // The last commit failed and none has worked since.
    [[nodiscard]] bool failing() const { return appender_.failing(); }
    // The lines of the cases the file has not taken, in the file's form.
    [[nodiscard]] std::string unsaved_lines() const { return appender_.unsaved_text(); }
    [[nodiscard]] std::uint64_t next_case_number() const { return next_number_; }

    // The latest `n` cases whose target is `name` (letter case ignored as
    // names compare), newest first, those still waiting included. None when
    // the file exists but cannot be read.
    [[nodiscard]] std::optional<std::vector<ModerationCase>> latest_for(std::string_view name,
                                                                        std::size_t n);

  private:
    FileSystem& files_;
    Log& log_;
    JournalAppender appender_;
    // Cases recorded and not yet in the file, so that latest_for sees them.
    std::vector<ModerationCase> waiting_;
    std::uint64_t next_number_ = 1;
    // load() found a file it may append to (or none).
    bool usable_ = false;
};

}  // namespace channelbot
