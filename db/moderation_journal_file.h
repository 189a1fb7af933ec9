#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/data_file.h"
#include "db/database_file.h"
#include "db/moderation_case.h"

namespace channelbot {

inline constexpr const char* kModerationJournalFile = "moderation.txt";

// What the start-up and the messages say of the file. It is appended to, not
// replaced, so it has no temporary file.
inline constexpr DataFileNames kModerationJournalNames{
    kModerationJournalFile, nullptr, "moderation journal", "", "", true};

// One case a line, six fields parted by tabs:
//
//   NUMBER TIME ACTION BY TARGET REASON
//
// e.g. "17\t2026-12-12T21:37:00Z\tban\tZed\tspammer\tadvertising gold\n".
// TIME is UTC; BY is the user's name (a blank in it escaped) or "(bot) RULE";
// BY, TARGET and REASON are written through escape_journal_field.
[[nodiscard]] std::string format_moderation_case(const ModerationCase& c);

// Reads the cases of `text` in file order, handing each to `found`; damaged
// lines are skipped and returned, never turned into cases. A last line
// without its line end is skipped as cut short (kNoLineEnd), and a line the
// journal marked cut short with kMarkedCutShort.
std::vector<SkippedLine> parse_moderation_journal(
    std::string_view text, const std::function<void(ModerationCase&&)>& found);
// The same, into a list.
std::vector<SkippedLine> parse_moderation_journal(std::string_view text,
                                                  std::vector<ModerationCase>& cases);

}  // namespace channelbot
