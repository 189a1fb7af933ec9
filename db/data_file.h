#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "db/database_file.h"
#include "db/durable_file.h"
#include "db/mail_store.h"
#include "db/save_state.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// What a load of a data file found. Only `loaded` lets the owner replace
// what it holds. `unreadable` (it exists but cannot be read), `not_regular`
// (a FIFO, folder or device in its place) and `copy_failed` (lines were
// skipped and the file as read could not be kept beside it) mean the file
// must not be saved over; a `missing` file is a first start.
enum class LoadResult { loaded, missing, unreadable, not_regular, copy_failed };

// What tells one data file from the other in what is said of it.
struct DataFileNames {
    const char* file;
    const char* temp_file;
    // The word for it in the log's own lines ("Couldn't open database
    // file!!", "Database saved again") and in a reload's answer.
    std::string_view word;
    // What a reload that refuses keeps, as its log line and its answer say it.
    std::string_view kept_in_log;
    std::string_view kept_in_answer;
    // A missing file holds nothing yet (no botmail waiting) and is no news.
    bool missing_is_empty;
};

inline constexpr DataFileNames kDatabaseNames{kDatabaseFile,
                                              kDatabaseTempFile,
                                              "database",
                                              "the records in memory are kept",
                                              "kept the records in memory",
                                              false};
inline constexpr DataFileNames kMailNames{
    kMailFile, kMailTempFile, "mail", "the botmail in memory is kept", "kept the botmail in memory",
    true};

// The line a start-up stops with (without its line end) when a load of
// `file` forbids going on, or none when it may go on: a missing
// database.txt is a first start.
[[nodiscard]] std::optional<std::string> start_refusal(LoadResult result,
                                                       const DataFileNames& file);

// What a symbolic link in place of `file` whose target is missing (a volume
// not mounted, say) is: taken for a first start, it would give the bot
// nothing to run with, and the first save would replace the link. The
// fact as --check names it ("database.txt links to /srv/bot/database.txt,
// which does not exist"), and the line a start-up stops with; none when
// `file` is no such link.
[[nodiscard]] std::optional<std::string> dangling_link_problem(FileSystem& files,
                                                               const DataFileNames& file);
[[nodiscard]] std::optional<std::string> dangling_link_refusal(FileSystem& files,
                                                               const DataFileNames& file);

// What a reload says when a load of `file` leaves what is in memory as it
// was, or none when it loaded: the log line and the answer (neither with
// its line end).
struct ReloadRefusal {
    std::string log_line;
    std::string answer;
};
[[nodiscard]] std::optional<ReloadRefusal> reload_refusal(LoadResult result,
                                                          const DataFileNames& file);

// One data file (database.txt or mail.txt) as its owner keeps it: the read
// whole, with a copy of a file whose damaged lines a save would drop, and
// the durable save through the temporary file, with what the file holds of
// the owner's changes and a run of failed saves reported once.
class DataFile {
  public:
    DataFile(FileSystem& files, Log& log, Clock& clock, const DataFileNames& names);

    const DataFileNames& names() const { return names_; }

    // Reads the file whole and hands its text to `parse`, which reads it into
    // a store of the owner's and returns the lines it skipped. Before the
    // owner may save, the file exactly as read is kept beside it
    // ("database.txt.damaged-YYYYMMDD-HHMMSS") and every skip is reported
    // with its reason and that copy; without the copy, `copy_failed`. A
    // missing file that holds nothing yet is `loaded` without a call.
    using Parse = std::function<std::vector<SkippedLine>(std::string_view)>;
    [[nodiscard]] LoadResult load(const Parse& parse);

    // The file holds every change of the owner's up to `changes`.
    void holds(std::uint64_t changes) { state_.file_holds(changes); }
    [[nodiscard]] bool behind(std::uint64_t changes) const { return state_.behind(changes); }
    // The last save failed and no save has worked since.
    [[nodiscard]] bool failing() const { return state_.failing(); }

    // Replaces the file with what `produce` writes, the owner's state at
    // `changes` (replace_file_durably). False when it failed: the file was
    // left as it was, or, after a failed directory sync only, holds the new
    // content but may not survive a crash; the changes stay pending either
    // way. The first failure of a run is logged, and so is the first
    // success after it.
    bool save(const ContentProducer& produce, std::uint64_t changes);
    // Saves that failed since the start, each retry counted.
    [[nodiscard]] std::uint64_t failed_saves() const { return failed_saves_; }

  private:
    // The copy and the report of the skipped lines; false without a copy.
    bool keep_damaged(const std::string& content, const std::vector<SkippedLine>& skipped);

    FileSystem& files_;
    Log& log_;
    Clock& clock_;
    DataFileNames names_;
    SaveState state_;
    std::uint64_t failed_saves_ = 0;
};

}  // namespace channelbot
