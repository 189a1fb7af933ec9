#include "db/mail_store.h"

#include <cstdint>
#include <optional>

#include "db/hex_field.h"

namespace channelbot {

namespace {

// One item per line: a CR or LF inside a stored text would split it, and
// the rest would be read as an item of its own.
void append_without_line_breaks(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c != '\r' && c != '\n') out.push_back(c);
    }
}

// The white space that separates the words of a mail line.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<std::string_view> read_word(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && is_space(line[pos])) ++pos;
    std::size_t start = pos;
    while (pos < line.size() && !is_space(line[pos])) ++pos;
    if (pos == start) return std::nullopt;
    return line.substr(start, pos - start);
}

// Why a mail line is damaged, beyond its time stamp.
constexpr std::string_view kBlankBeforeTimeStamp = "blank before the time stamp";
constexpr std::string_view kNoSender = "no sender";
constexpr std::string_view kNoRecipient = "no recipient";
constexpr std::string_view kNoText = "no message text";

// "[high low] sender recipient text"; none for a damaged line, with
// `fault` saying why.
std::optional<MailItem> read_mail_line(std::string_view line, std::string_view& fault) {
    std::size_t pos = 0;
    const std::optional<Ticks> sent_at = read_time_stamp(line, pos, is_space, fault);
    if (!sent_at) {
        // The line must begin with its time stamp.
        const std::size_t first = line.find_first_not_of(" \t");
        if (fault == kNoTimeStamp && first != 0 && first != std::string_view::npos &&
            line[first] == '[') {
            fault = kBlankBeforeTimeStamp;
        }
        return std::nullopt;
    }
    std::optional<std::string_view> sender = read_word(line, pos);
    if (!sender) {
        fault = kNoSender;
        return std::nullopt;
    }
    std::optional<std::string_view> recipient = read_word(line, pos);
    if (!recipient) {
        fault = kNoRecipient;
        return std::nullopt;
    }
    // Exactly one separator: blanks the text begins with are its own.
    if (pos == line.size()) {
        fault = kNoText;
        return std::nullopt;
    }
    MailItem item;
    item.sent_at = *sent_at;
    item.sender = std::string(*sender);
    item.recipient = std::string(*recipient);
    item.text = std::string(line.substr(pos + 1));
    return item;
}

}  // namespace

std::string format_mail(const MailQueue& queue) {
    std::string out;
    for (const MailItem& item : queue) {
        out.push_back('[');
        append_hex8(out, static_cast<std::uint32_t>(item.sent_at >> 32));
        out.push_back(' ');
        append_hex8(out, static_cast<std::uint32_t>(item.sent_at));
        out.append("] ");
        append_without_line_breaks(out, item.sender);
        out.push_back(' ');
        append_without_line_breaks(out, item.recipient);
        out.push_back(' ');
        append_without_line_breaks(out, item.text);
        out.push_back('\n');
    }
    return out;
}

std::vector<SkippedLine> parse_mail(std::string_view text, MailQueue& queue) {
    std::vector<SkippedLine> skipped;
    std::size_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        bool has_line_end = end != std::string_view::npos;
        if (!has_line_end) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Only a real line end goes: LF or CR LF. A last line without one
        // keeps every character of its text.
        if (has_line_end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++number;
        pos = end + 1;
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;  // blank
        std::string_view fault;
        if (std::optional<MailItem> item = read_mail_line(line, fault)) {
            queue.push_back(std::move(*item));
        } else {
            skipped.push_back(SkippedLine{number, fault});
        }
    }
    return skipped;
}

}  // namespace channelbot
