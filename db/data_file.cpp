/*
 * Loads and saves one data file described by DataFileNames, and turns load outcomes into the texts
 * a start or a reload refuses with. load reads the file, maps its read status to a LoadResult,
 * hands the content to the caller's parser, and keeps a time-stamped copy when lines were skipped.
 * save replaces the file durably and logs only the news SaveState returns for that outcome. The
 * refusal helpers only build text from a result and the names; they write nothing.
 */
#include "db/data_file.h"

#include <cctype>

#include "base/text_format.h"
#include "db/file_keeping.h"

namespace channelbot {

namespace {

// The log's own lines about a data file; the word ("database", "mail") is
// the argument. A missing file at a load and a failed create at a save are
// said alike.
constexpr std::string_view kCouldNotOpen = "Couldn't open %s file!!\n";
constexpr std::string_view kCouldNotRead = "Couldn't read %s file!!\n";
constexpr std::string_view kCouldNotWrite = "Couldn't write %s file!!\n";
constexpr std::string_view kSavedAgain = "%s saved again\n";
// The skips and the copy; the file's name is the argument.
constexpr std::string_view kSkippedKept = "Skipped damaged line %u of %s (%s; kept in %s)\n";
constexpr std::string_view kSkipped = "Skipped damaged line %u of %s (%s)\n";
constexpr std::string_view kNoCopy = "Couldn't keep a copy of %s with its damaged lines!!\n";
constexpr std::string_view kNoRoomForCopy =
    "Not enough free space for a copy of %s and a save after it (%s bytes needed, %s free)\n";

// What a start-up stops with, and what a reload logs and answers, by the
// file's name or word.
constexpr std::string_view kStartUnreadable =
    "%s exists but cannot be read; stopping so that it is not overwritten";
constexpr std::string_view kStartNotRegular =
    "%s is not a regular file; stopping so that it is not overwritten";
constexpr std::string_view kDanglingLink = "%s links to %s, which does not exist";
constexpr std::string_view kStartDanglingLink = "%s; stopping so that it is not replaced";
constexpr std::string_view kStartCopyFailed =
    "%s has damaged lines that could not be kept; stopping so that they are not lost";
constexpr std::string_view kReloadUnreadableLog = "%s could not be read; %s";
constexpr std::string_view kReloadUnreadableAnswer = "Couldn't read the %s; %s";
constexpr std::string_view kReloadMissingLog = "%s is missing; %s";
constexpr std::string_view kReloadMissingAnswer = "Couldn't find the %s; %s";
// The log line and the answer say this one alike.
constexpr std::string_view kReloadNotRegular = "%s is not a regular file; %s";
constexpr std::string_view kReloadCopyFailedLog = "%s has damaged lines that could not be kept; %s";
constexpr std::string_view kReloadCopyFailedAnswer =
    "Couldn't keep the damaged lines of the %s; %s";

// Upper-cases only the first byte, as ASCII, so a word can begin a log line; an empty word stays
// empty.
std::string capitalised(std::string_view word) {
    std::string out(word);
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

}  // namespace

// None lets the start go on. A missing file is not refused here, unlike at a reload.
std::optional<std::string> start_refusal(LoadResult result, const DataFileNames& file) {
    switch (result) {
        case LoadResult::loaded:
        case LoadResult::missing:
            return std::nullopt;
        case LoadResult::unreadable:
            // Going on would save an empty store over the file that exists.
            return format_text(kStartUnreadable, {file.file});
        case LoadResult::not_regular:
            return format_text(kStartNotRegular, {file.file});
        case LoadResult::copy_failed:
            return format_text(kStartCopyFailed, {file.file});
    }
    // Reached only for a value outside the enumerators, since every named one returns above.
    return std::nullopt;
}

std::optional<std::string> dangling_link_problem(FileSystem& files, const DataFileNames& file) {
    const std::optional<std::string> target = files.dangling_link(file.file);
    if (!target) return std::nullopt;
    return format_text(kDanglingLink, {file.file, *target}, TextArgs::readable);
}

// Wraps the dangling-link text in the start's stopping sentence; gives none when the name is not a
// dangling link.
std::optional<std::string> dangling_link_refusal(FileSystem& files, const DataFileNames& file) {
    const std::optional<std::string> problem = dangling_link_problem(files, file);
    if (!problem) return std::nullopt;
    return format_text(kStartDanglingLink, {*problem});
}

// Each refusal has two texts: the log line is formatted from the file name and kept_in_log, and
// the answer from the word and kept_in_answer. For example, kReloadUnreadableLog gets the file
// name first and kept_in_log second.
std::optional<ReloadRefusal> reload_refusal(LoadResult result, const DataFileNames& file) {
    auto refusal = [&file](std::string_view log, std::string_view log_first,
                           std::string_view answer, std::string_view answer_first) {
        return ReloadRefusal{format_text(log, {log_first, file.kept_in_log}),
                             format_text(answer, {answer_first, file.kept_in_answer})};
    };
    switch (result) {
        case LoadResult::loaded:
            return std::nullopt;
        case LoadResult::unreadable:
            return refusal(kReloadUnreadableLog, file.file, kReloadUnreadableAnswer, file.word);
        case LoadResult::missing:
            // The owner's record would go with the rest.
            return refusal(kReloadMissingLog, file.file, kReloadMissingAnswer, file.word);
        case LoadResult::not_regular:
            // One format serves both texts here, with the file name in first place in each.
            return refusal(kReloadNotRegular, file.file, kReloadNotRegular, file.file);
        case LoadResult::copy_failed:
            return refusal(kReloadCopyFailedLog, file.file, kReloadCopyFailedAnswer, file.word);
    }
    return std::nullopt;
}

DataFile::DataFile(FileSystem& files, Log& log, Clock& clock, const DataFileNames& names)
    : files_(files), log_(log), clock_(clock), names_(names) {}

// The parser gets the whole content and returns the lines it skipped. The result is loaded only
// when none were skipped or a copy of them was kept.
LoadResult DataFile::load(const Parse& parse) {
    ReadResult file = files_.read_file(names_.file);
    switch (file.status) {
        case ReadStatus::ok:
            break;
        case ReadStatus::missing:
            // A file whose names set missing_is_empty counts as loaded with nothing parsed and no
            // log line.
            if (names_.missing_is_empty) return LoadResult::loaded;
            log_.log_line(kCouldNotOpen, names_.word);
            return LoadResult::missing;
        case ReadStatus::error:
        case ReadStatus::too_large:  // never from read_file, which has no cap
            log_.log_line(kCouldNotRead, names_.word);
            return LoadResult::unreadable;
        case ReadStatus::not_regular:
            // The caller's refusal says it: it is the whole story.
            return LoadResult::not_regular;
    }
    const std::vector<SkippedLine> skipped = parse(file.content);
    return keep_damaged(file.content, skipped) ? LoadResult::loaded : LoadResult::copy_failed;
}

bool DataFile::keep_damaged(const std::string& content, const std::vector<SkippedLine>& skipped) {
    if (skipped.empty()) return true;
    // The copy's base name is the file name, ".damaged-" and the current UTC time stamp. keep_copy
    // returns the name it actually used, which the log lines report.
    const std::string base =
        std::string(names_.file) + ".damaged-" + utc_time_stamp(clock_.now_ticks());
    // A copy that fills the disk would cost the log and every save after it:
    // it is made only when it leaves room for a save of the file.
    const std::uint64_t needed = 2 * static_cast<std::uint64_t>(content.size());
    const std::optional<std::uint64_t> free = files_.free_space(names_.file);
    // When free space cannot be told, the copy is tried anyway.
    const bool room = !free || *free >= needed;
    if (!room) {
        log_.log_line(kNoRoomForCopy, names_.file, with_thousands_separators(needed),
                      with_thousands_separators(*free));
    }
    const std::optional<std::string> copy =
        room ? keep_copy(files_, base, content) : std::optional<std::string>();
    // Every skipped line is logged with its reason, naming the copy when one was made.
    for (const SkippedLine& s : skipped) {
        if (copy) {
            log_.log_line(kSkippedKept, s.line_number, names_.file, s.reason, *copy);
        } else {
            log_.log_line(kSkipped, s.line_number, names_.file, s.reason);
        }
    }
    if (!copy) log_.log_line(kNoCopy, names_.file);
    // False makes load report copy_failed, which start_refusal turns into a stop and
    // reload_refusal into a refusal.
    return copy.has_value();
}

// Counts each failed save, then lets state_ record the outcome together with the change count.
// Only the news it returns, a first failure or a save after failures, reaches the log.
bool DataFile::save(const ContentProducer& produce, std::uint64_t changes) {
    const ReplaceResult result =
        replace_file_durably(files_, names_.file, names_.temp_file, produce);
    if (result != ReplaceResult::ok) ++failed_saves_;
    switch (state_.record(result == ReplaceResult::ok, changes)) {
        case SaveState::News::none:
            break;
        case SaveState::News::first_failure:
            // The first failure is worded by the replace result: open_failed as could not open,
            // any other failure as could not write.
            log_.log_line(result == ReplaceResult::open_failed ? kCouldNotOpen : kCouldNotWrite,
                          names_.word);
            break;
        case SaveState::News::saved_again:
            log_.log_line(kSavedAgain, capitalised(names_.word));
            break;
    }
    return result == ReplaceResult::ok;
}

}  // namespace channelbot
