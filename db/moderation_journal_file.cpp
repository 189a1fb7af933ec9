/*
 * Turns a ModerationCase into one tab-separated line of moderation.txt and back.
 * format_moderation_case() writes the six fields, escaping the by, target and reason fields;
 * parse_moderation_journal() walks the lines through for_each_journal_line(), skips lines cut
 * short or marked so, and hands each line read_case() accepts to a callback, collecting the reason
 * for every other line it skips. The vector overload only gathers the cases into a list.
 */
#include "db/moderation_journal_file.h"

#include <optional>

#include "db/journal_field.h"

namespace channelbot {

namespace {

// A bot actor's rule follows this prefix; a user's name cannot begin with it, since its blank is
// written escaped.
constexpr std::string_view kBotPrefix = "(bot) ";
// Case numbers stay far from the end of their type.
constexpr std::uint64_t kMostCaseNumber = 999'999'999'999'999ULL;

// Why a case line is damaged.
constexpr std::string_view kNotSixFields = "not six fields parted by tabs";
constexpr std::string_view kNoCaseNumber = "no case number";
constexpr std::string_view kNoTime = "no UTC time such as 2026-12-12T21:37:00Z";
constexpr std::string_view kUnknownAction = "no action the bot knows";
constexpr std::string_view kNoActor = "nobody in the by field";
constexpr std::string_view kBadField = "a control byte or a broken escape in a field";

std::optional<ModerationCase> read_case(std::string_view line, std::string_view& fault) {
    std::string_view fields[6];
    // Anything but exactly six fields, too few or too many, is damage.
    if (split_journal_fields(line, fields, 6) != 6) {
        fault = kNotSixFields;
        return std::nullopt;
    }
    ModerationCase c;
    const std::optional<std::uint64_t> number = parse_journal_count(fields[0], kMostCaseNumber);
    // Case numbers start at 1, so 0 is damage just like a missing number.
    if (!number || *number == 0) {
        fault = kNoCaseNumber;
        return std::nullopt;
    }
    c.number = *number;
    const std::optional<Ticks> time = parse_journal_time(fields[1]);
    if (!time) {
        fault = kNoTime;
        return std::nullopt;
    }
    c.time = *time;
    const std::optional<ModerationAction> action = moderation_action_from_word(fields[2]);
    if (!action) {
        fault = kUnknownAction;
        return std::nullopt;
    }
    c.action = *action;
    std::string_view by = fields[3];
    // The prefix alone decides bot or user; only what follows it is unescaped as the name.
    c.by.bot = by.substr(0, kBotPrefix.size()) == kBotPrefix;
    if (c.by.bot) by.remove_prefix(kBotPrefix.size());
    std::optional<std::string> by_name = unescape_journal_field(by);
    std::optional<std::string> target = unescape_journal_field(fields[4]);
    std::optional<std::string> reason = unescape_journal_field(fields[5]);
    // All three are unescaped before any is checked, so a broken escape anywhere gives kBadField
    // even when the actor is also empty.
    if (!by_name || !target || !reason) {
        fault = kBadField;
        return std::nullopt;
    }
    // Left empty by a bare "(bot) " or an empty by field.
    if (by_name->empty()) {
        fault = kNoActor;
        return std::nullopt;
    }
    c.by.name = std::move(*by_name);
    c.target = std::move(*target);
    c.reason = std::move(*reason);
    return c;
}

}  // namespace

std::string format_moderation_case(const ModerationCase& c) {
    // The number is written in plain decimal, with no padding.
    std::string out = std::to_string(c.number);
    out.push_back('\t');
    out += format_journal_time(c.time);
    out.push_back('\t');
    out += moderation_action_word(c.action);
    out.push_back('\t');
    if (c.by.bot) {
        out += kBotPrefix;
        out += escape_journal_field(c.by.name);
    } else {
        // A user's name also has its blanks escaped, so it can never read back as "(bot) "
        // followed by a rule.
        out += escape_journal_field(c.by.name, Blanks::escape);
    }
    out.push_back('\t');
    out += escape_journal_field(c.target);
    out.push_back('\t');
    out += escape_journal_field(c.reason);
    out.push_back('\n');
    return out;
}

std::vector<SkippedLine> parse_moderation_journal(
    std::string_view text, const std::function<void(ModerationCase&&)>& found) {
    std::vector<SkippedLine> skipped;
    for_each_journal_line(text, [&](const JournalLine& line) {
        // A last line without its line end is never read, even with six whole fields, since it may
        // be cut short.
        if (line.cut_short) {
            skipped.push_back({line.number, kNoLineEnd});
            return;
        }
        // A line the journal marked as cut short is skipped the same way.
        if (line.marked) {
            skipped.push_back({line.number, kMarkedCutShort});
            return;
        }
        std::string_view fault;
        if (std::optional<ModerationCase> c = read_case(line.text, fault)) {
            found(std::move(*c));
        } else {
            // read_case() sets fault to the reason whenever it returns none.
            skipped.push_back({line.number, fault});
        }
    });
    return skipped;
}

std::vector<SkippedLine> parse_moderation_journal(std::string_view text,
                                                  std::vector<ModerationCase>& cases) {
    return parse_moderation_journal(
        text, [&cases](ModerationCase&& c) { cases.push_back(std::move(c)); });
}

}  // namespace channelbot
