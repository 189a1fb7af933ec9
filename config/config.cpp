#include "config/config.h"

#include <algorithm>
#include <climits>

#include "db/user_record.h"
#include "net/event_parser.h"

namespace channelbot {

namespace {

constexpr std::string_view kWordSeparators = " \t\r\n";
constexpr std::string_view kRestTerminators = "\t\r\n";

struct Cursor {
    std::string_view line;
    std::size_t pos = 0;

    // The next word and the position right after the separator that ended it.
    std::optional<std::string_view> word(std::string_view separators = kWordSeparators) {
        while (pos < line.size() && separators.find(line[pos]) != std::string_view::npos) ++pos;
        if (pos >= line.size()) return std::nullopt;
        std::size_t start = pos;
        while (pos < line.size() && separators.find(line[pos]) == std::string_view::npos) ++pos;
        std::string_view w = line.substr(start, pos - start);
        if (pos < line.size()) ++pos;  // the single separator that ended the word
        return w;
    }

    // Everything after the separator that ended the last word, leading tabs
    // skipped, up to the first tab, CR or LF. None when that is empty.
    std::optional<std::string_view> rest() {
        std::size_t p = pos;
        while (p < line.size() && line[p] == '\t') ++p;
        std::size_t end = line.find_first_of(kRestTerminators, p);
        if (end == std::string_view::npos) end = line.size();
        if (end == p) return std::nullopt;
        return line.substr(p, end - p);
    }
};

// The leading decimal number of a text, as a magnitude (negative values
// count by their absolute value); 0 when there is none.
std::int32_t leading_magnitude(std::string_view s) {
    std::size_t p = 0;
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\v' || s[p] == '\f')) ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    long long v = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        v = std::min<long long>(v * 10 + (s[p] - '0'), INT32_MAX);
        ++p;
    }
    return static_cast<std::int32_t>(v);
}

std::optional<std::uint16_t> parse_port(std::string_view s) {
    if (s.empty() || s.size() > 5) return std::nullopt;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

constexpr std::string_view kKeys[] = {
    "SERVER",    "PORT",         "NAME",        "PASS",          "CHAN",
    "OWNER",     "LOGFILE",      "CHANNELBOTS", "AWAY",          "TGREET",
    "GUESTMSG",  "REGULARMSG",   "OPERATORMSG", "MASTERMSG",     "TIMEKICK",
    "AUTOPURGE", "IGNOREGUESTS", "BANCHAT",     "BANDIABLODEMO", "BANUNKNOWNPRODUCT",
    "TAGBAN",    "WHISPERBACK",  "TALKBACK",    "COMMAND",
};

// A whole number the setting can hold: optional sign, digits, nothing else
// but blanks around.
bool is_whole_number(std::string_view s) {
    s = trim_blanks(s);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    s.remove_prefix(std::min(s.find_first_not_of('0'), s.size()));
    return s.size() < 10 || (s.size() == 10 && s <= "2147483647");
}

// One letter missing, added or changed, or two neighbours swapped.
bool one_slip_apart(std::string_view a, std::string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1) return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (i == a.size()) return a.size() != b.size();  // one letter added at the end
    if (a.size() == b.size()) {
        if (a.substr(i + 1) == b.substr(i + 1)) return true;  // changed
        return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
               a.substr(i + 2) == b.substr(i + 2);  // swapped
    }
    return a.substr(i) == b.substr(i + 1);  // missing from the shorter one
}

bool is_upper_case_word(std::string_view w) {
    return !w.empty() &&
           std::all_of(w.begin(), w.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
}

// The key a non-key word was probably meant to be, if any.
std::optional<std::string_view> near_key(std::string_view word);

void add_words_to_front(Cursor& c, std::vector<std::string>& list,
                        std::string_view separators = kWordSeparators) {
    while (auto w = c.word(separators)) list.insert(list.begin(), std::string(*w));
}

std::optional<std::string_view> near_key(std::string_view word) {
    // Short words are too often near a key by chance ("PAS" is a word too).
    if (!is_upper_case_word(word) || word.size() < 4) return std::nullopt;
    for (std::string_view known : kKeys) {
        if (one_slip_apart(word, known)) return known;
    }
    return std::nullopt;
}

void parse_command(Cursor& c, Config& config, std::size_t line_number,
                   std::vector<ConfigProblem>& problems) {
    auto name = c.word();
    if (!name) return;
    // The built-in about answer cannot be replaced.
    if (names_equal(*name, "about")) return;
    CustomCommand command{std::string(*name), {}};
    std::string_view rest = c.line.substr(c.pos);
    std::size_t p = 0;
    for (;;) {
        std::size_t open = rest.find('{', p);
        if (open == std::string_view::npos) break;
        std::size_t close = rest.find('}', open + 1);
        if (close == std::string_view::npos) break;
        command.templates.emplace_back(rest.substr(open + 1, close - open - 1));
        p = close + 1;
    }
    if (command.templates.empty()) {
        problems.push_back(
            {line_number,
             "COMMAND " + command.name + " has no complete {template}: it answers nothing", false});
    }
    config.custom_commands.insert(config.custom_commands.begin(), std::move(command));
}

}  // namespace

std::string_view trim_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return text.substr(text.size());
    std::size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

bool ConfigReadResult::ok() const {
    return std::none_of(problems.begin(), problems.end(),
                        [](const ConfigProblem& p) { return p.fatal; });
}

ConfigReadResult parse_config(std::string_view text) {
    ConfigReadResult result;
    Config& config = result.config;
    std::vector<ConfigProblem>& problems = result.problems;
    bool have_server = false;
    // Keys whose value was refused as too long: already named, not "missing".
    std::vector<std::string_view> refused;

    // Editors on some systems start the file with a UTF-8 byte-order mark;
    // left in place it would hide the first key.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
        problems.push_back(
            {1, "the file starts with a UTF-8 byte-order mark; it is skipped", false});
    }

    std::size_t line_number = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        ++line_number;

        Cursor c{line};
        auto key = c.word();
        if (!key) continue;
        const std::string_view k = *key;

        auto set_capped_word = [&](std::string& field, std::string_view what) {
            auto w = c.word();
            if (!w) return;
            if (w->size() > kMaxNameLength) {
                problems.push_back(
                    {line_number, std::string(what) + " is longer than 127 characters", true});
                refused.push_back(what);
                return;
            }
            field = std::string(*w);
        };
        auto set_rest = [&](std::optional<std::string>& field) {
            if (auto r = c.rest()) field = std::string(*r);
        };
        auto set_number = [&](std::int32_t& field, std::string_view unit) {
            auto r = c.rest();
            if (!r) return;
            field = leading_magnitude(*r);
            if (!is_whole_number(*r)) {
                problems.push_back({line_number,
                                    std::string(k) + " is not a whole number of " +
                                        std::string(unit) + "; the bot reads it as " +
                                        std::to_string(field) + (field == 0 ? " (off)" : ""),
                                    false});
            }
        };
        // A flag is switched on by its key alone: "BANCHAT off" switches the
        // bar on, which is rarely what its author meant.
        auto warn_flag_value = [&]() {
            if (c.word()) {
                problems.push_back({line_number,
                                    std::string(k) +
                                        " takes no value; the words after it are ignored and "
                                        "the setting is on",
                                    false});
            }
        };

        if (k == "SERVER") {
            while (auto w = c.word()) {
                config.servers.emplace_back(*w);
                have_server = true;
            }
        } else if (k == "PORT") {
            auto w = c.word();
            if (!w) continue;
            if (auto p = parse_port(*w)) {
                config.port = *p;
            } else {
                problems.push_back(
                    {line_number,
                     "PORT " + std::string(*w) + " is not a whole number from 1 to 65535", true});
            }
        } else if (k == "NAME") {
            set_capped_word(config.name, "NAME");
        } else if (k == "PASS") {
            set_capped_word(config.password, "PASS");
        } else if (k == "CHAN") {
            if (auto r = c.rest()) {
                std::string_view channel = trim_blanks(*r);
                // The server's channel names are cut at the cap, so a longer
                // one would never match and the bot would rejoin for ever.
                if (channel.size() > kMaxNameLength) {
                    problems.push_back({line_number, "CHAN is longer than 127 characters", true});
                    refused.push_back("CHAN");
                    continue;
                }
                if (channel.empty()) {
                    problems.push_back(
                        {line_number, "CHAN has only blanks: the channel's name is empty", false});
                }
                config.home_channels.insert(config.home_channels.begin(), std::string(channel));
            }
        } else if (k == "OWNER") {
            set_capped_word(config.owner_name, "OWNER");
        } else if (k == "LOGFILE") {
            if (auto w = c.word()) {
                config.log_file = std::string(*w);
                config.log_file_line = line_number;
            }
        } else if (k == "CHANNELBOTS") {
            // Only the space separates these names.
            add_words_to_front(c, config.channel_bots, " ");
        } else if (k == "AWAY") {
            set_rest(config.away_template);
        } else if (k == "TGREET") {
            set_rest(config.newcomer_greeting);
        } else if (k == "GUESTMSG") {
            set_rest(config.status_greetings[Guest]);
        } else if (k == "REGULARMSG") {
            set_rest(config.status_greetings[Regular]);
        } else if (k == "OPERATORMSG") {
            set_rest(config.status_greetings[Operator]);
        } else if (k == "MASTERMSG") {
            set_rest(config.status_greetings[Master]);
        } else if (k == "TIMEKICK") {
            set_number(config.timekick_limit, "minutes");
        } else if (k == "AUTOPURGE") {
            set_number(config.autopurge_limit, "days");
        } else if (k == "IGNOREGUESTS") {
            config.ignore_guests = true;
            warn_flag_value();
        } else if (k == "BANCHAT") {
            config.barred_products[kProductChat] = true;
            warn_flag_value();
        } else if (k == "BANDIABLODEMO") {
            config.barred_products[kProductDiabloDemo] = true;
            warn_flag_value();
        } else if (k == "BANUNKNOWNPRODUCT") {
            config.barred_products[kUnknownProduct] = true;
            warn_flag_value();
        } else if (k == "TAGBAN") {
            add_words_to_front(c, config.tagbans);
        } else if (k == "WHISPERBACK") {
            add_words_to_front(c, config.whisperback_commands);
        } else if (k == "TALKBACK") {
            add_words_to_front(c, config.talkback_commands);
        } else if (k == "COMMAND") {
            parse_command(c, config, line_number, problems);
        } else {
            // Not a key: the line is ignored (that is how comments are
            // written). A key in the wrong letter case is worth a warning.
            bool reported = false;
            for (std::string_view known : kKeys) {
                if (names_equal(k, known)) {
                    problems.push_back({line_number,
                                        std::string(k) + " is not a key (keys are upper case: " +
                                            std::string(known) + "); the line is ignored",
                                        false});
                    reported = true;
                    break;
                }
            }
            if (!reported) {
                if (auto known = near_key(k)) {
                    problems.push_back({line_number,
                                        std::string(k) + " is not a key (did you mean " +
                                            std::string(*known) + "?); the line is ignored",
                                        false});
                }
            }
        }
    }

    auto was_refused = [&](std::string_view key) {
        return std::find(refused.begin(), refused.end(), key) != refused.end();
    };
    if (config.name.empty() && !was_refused("NAME"))
        problems.push_back({0, "NAME is missing", true});
    if (config.password.empty() && !was_refused("PASS"))
        problems.push_back({0, "PASS is missing", true});
    if (config.home_channels.empty() && !was_refused("CHAN"))
        problems.push_back({0, "CHAN is missing", true});
    if (!have_server) problems.push_back({0, "SERVER is missing", true});
    return result;
}

}  // namespace channelbot
