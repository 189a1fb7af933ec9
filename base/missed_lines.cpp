/*
 * Builds the line that counts missed output: singular wording for exactly one line, otherwise the
 * count grouped by commas (2600 gives "2,600"), with the reason added after "while" when one is
 * given.
 */
#include "base/missed_lines.h"

#include "base/text_format.h"

namespace channelbot {

namespace {

constexpr std::string_view kMissedOneLine = "The %s missed 1 line";
constexpr std::string_view kMissedLines = "The %s missed %s lines";
constexpr std::string_view kWhile = " while %s";

}  // namespace

std::string missed_lines_notice(std::string_view where, std::uint64_t lines, std::string_view why) {
    // A count of zero takes the plural form: "missed 0 lines".
    std::string notice = lines == 1
                             ? format_text(kMissedOneLine, {where})
                             : format_text(kMissedLines, {where, with_thousands_separators(lines)});
    if (!why.empty()) notice += format_text(kWhile, {why});
    return notice;
}

}  // namespace channelbot
