#include "db/templates.h"

#include <cstdint>

namespace channelbot {

namespace {

constexpr int kNumberedSlots = 20;  // %0..%19
constexpr std::size_t kMaxPlaceholderDigits = 2;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads at most two digits at `pos`; none if no digit is there.
std::optional<int> read_number(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || !is_digit(text[pos])) return std::nullopt;
    int value = 0;
    for (std::size_t n = 0; n < kMaxPlaceholderDigits && pos < text.size() && is_digit(text[pos]);
         ++n, ++pos) {
        value = value * 10 + (text[pos] - '0');
    }
    return value;
}

// Appends up to the expansion's cap.
void append_capped(std::string& out, std::string_view text) {
    std::size_t room = kMaxExpansionLength - out.size();
    out.append(text.substr(0, room));
}

std::string_view slot_text(const TemplateArgs* args, std::size_t slot) {
    if (!args || !args->slots[slot]) return {};
    return *args->slots[slot];
}

struct NamedPlaceholder {
    std::string_view word;
    enum class Kind { name, bot, chan, rest, percent } kind;
};

// The order in which they are tried at every "%".
constexpr NamedPlaceholder kNamedPlaceholders[] = {
    {"%name", NamedPlaceholder::Kind::name}, {"%bot", NamedPlaceholder::Kind::bot},
    {"%chan", NamedPlaceholder::Kind::chan}, {"%rest", NamedPlaceholder::Kind::rest},
    {"%%", NamedPlaceholder::Kind::percent},
};

std::string_view replacement(NamedPlaceholder::Kind kind, const TemplateContext& context) {
    switch (kind) {
        case NamedPlaceholder::Kind::name:
            return context.name;
        case NamedPlaceholder::Kind::bot:
            return context.bot_name;
        case NamedPlaceholder::Kind::chan:
            return context.home_channel;
        case NamedPlaceholder::Kind::rest:
            return slot_text(context.args, kRestSlot);
        case NamedPlaceholder::Kind::percent:
            return "%";
    }
    return {};
}

// The command line after the command word, taken a word at a time. Words
// are separated by the space character alone.
class WordCursor {
  public:
    explicit WordCursor(std::string_view text) : text_(text) {}

    std::optional<std::string_view> next_word() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
        if (pos_ == text_.size()) return std::nullopt;
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ') ++pos_;
        std::string_view word = text_.substr(start, pos_ - start);
        if (pos_ < text_.size()) ++pos_;  // the one space that ended the word
        return word;
    }

    // What follows the last word taken, up to the line end.
    std::string_view rest() const {
        std::size_t start = pos_;
        while (start < text_.size() && (text_[start] == '\r' || text_[start] == '\n')) ++start;
        std::size_t end = start;
        while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
        return text_.substr(start, end - start);
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A word that names a known user is shown as that user's nick is stored.
std::string stored_capitalisation(std::string_view word, const UserDatabase& db) {
    std::string result(word);
    if (const UserRecord* record = db.find_user(word)) {
        for (std::string_view nick : record->nicks()) {
            if (names_equal(nick, word)) result = nick;
        }
    }
    return result;
}

}  // namespace

std::string expand_template(std::string_view text, const TemplateContext& context) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size() && out.size() < kMaxExpansionLength) {
        std::size_t percent = text.find('%', pos);
        if (percent == std::string_view::npos) percent = text.size();
        append_capped(out, text.substr(pos, percent - pos));
        pos = percent;
        if (pos == text.size()) break;

        std::string_view here = text.substr(pos);
        bool matched = false;
        for (const NamedPlaceholder& p : kNamedPlaceholders) {
            // Over the placeholder's own length only: %NAMES is %name and "S".
            if (names_equal_n(here, p.word, static_cast<long>(p.word.size()))) {
                append_capped(out, replacement(p.kind, context));
                pos += p.word.size();
                matched = true;
                break;
            }
        }
        if (matched) continue;

        std::size_t after = pos + 1;
        std::optional<int> number = read_number(text, after);
        if (number && *number < kNumberedSlots) {
            append_capped(out, slot_text(context.args, static_cast<std::size_t>(*number)));
            pos = after;
            continue;
        }
        // Not a placeholder: the "%" stands, and what follows is read as text.
        append_capped(out, "%");
        ++pos;
    }
    return out;
}

void capture_args(const std::vector<std::string>& templates, std::string_view rest_of_line,
                  UserDatabase& db, TemplateArgs& args) {
    args.clear();
    WordCursor words(rest_of_line);
    bool words_left = true;
    for (const std::string& text : templates) {
        for (std::size_t pos = 0; pos < text.size(); ++pos) {
            if (text[pos] != '%') continue;
            std::size_t after = pos + 1;
            std::optional<int> number = read_number(text, after);
            if (!number) continue;
            pos = after - 1;  // the loop steps past the digits
            if (*number >= kNumberedSlots || args.slots[static_cast<std::size_t>(*number)]) {
                continue;
            }
            // %k is always the (k+1)-th word, whichever placeholder comes first.
            for (int slot = 0; slot <= *number && words_left; ++slot) {
                auto& target = args.slots[static_cast<std::size_t>(slot)];
                if (target) continue;
                std::optional<std::string_view> word = words.next_word();
                if (!word) {
                    words_left = false;
                    break;
                }
                target = stored_capitalisation(*word, db);
            }
        }
    }
    std::string_view rest = words.rest();
    if (!rest.empty()) args.slots[kRestSlot] = std::string(rest);
}

std::string format_span(long long seconds) {
    constexpr std::int32_t kWeek = 604800;
    constexpr std::int32_t kDay = 86400;
    constexpr std::int32_t kHour = 3600;
    constexpr std::int32_t kMinute = 60;
    constexpr int kMaxParts = 2;

    // Only the low 32 bits count, read as a signed number.
    auto s = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<unsigned long long>(seconds) & 0xFFFFFFFFULL));
    std::string out;
    int parts = 0;
    auto part = [&](std::int32_t value, std::string_view unit) {
        if (parts == 1) out.append(", ");
        out.append(std::to_string(value));
        out.push_back(' ');
        out.append(unit);
        ++parts;
    };
    // Every threshold is "more than": exactly one hour is "60 min, 0 sec".
    if (s > kWeek) {
        part(s / kWeek, "wk");
        s %= kWeek;
    }
    if (s > kDay && parts < kMaxParts) {
        part(s / kDay, "d");
        s %= kDay;
    }
    if (s > kHour && parts < kMaxParts) {
        part(s / kHour, "hr");
        s %= kHour;
    }
    if (s > kMinute && parts < kMaxParts) {
        part(s / kMinute, "min");
        s %= kMinute;
    }
    if (parts < kMaxParts) part(s, "sec");
    return out;
}

std::string span_between(Ticks then, Ticks now) { return format_span(seconds_between(then, now)); }

}  // namespace channelbot
