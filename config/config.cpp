#include "config/config.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <limits>

#include "base/text_format.h"
#include "config/reload_outcome.h"
#include "db/user_record.h"
#include "net/server_address.h"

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

constexpr long kLowestPort = 1;
constexpr long kHighestPort = std::numeric_limits<std::uint16_t>::max();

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

bool is_key_letter(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '_' || ch == '-';
}

// A word written as keys are: an upper-case letter first, then upper-case
// letters, digits, "_" and "-" ("IGNORE_GUESTS", "CHANNEL").
bool is_upper_case_word(std::string_view w) {
    return !w.empty() && w[0] >= 'A' && w[0] <= 'Z' && std::all_of(w.begin(), w.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    });
}

// The word without "_" and "-", which no key has.
std::string without_marks(std::string_view w) {
    std::string out;
    for (char ch : w) {
        if (ch != '_' && ch != '-') out.push_back(ch);
    }
    return out;
}

// Problems of config.txt, each the fixed text of one fault or warning; the
// key and the operator's words are arguments.
constexpr std::string_view kByteOrderMarkSkipped =
    "the file starts with a UTF-8 byte-order mark; it is skipped";
constexpr std::string_view kKeyMissing = "%s is missing";
constexpr std::string_view kValueTooLong = "%s is longer than %u characters";
constexpr std::string_view kPortOutOfRange = "%s %s is not a whole number from %d to %d";
constexpr std::string_view kChannelOfBlanks = "%s has only blanks: the channel's name is empty";
constexpr std::string_view kBadServer =
    "%s %s is not a host, host:port, IPv6 address or [IPv6 address]:port with a port from %d to "
    "%d";
constexpr std::string_view kCutAtTab = "%s ends at the tab; the text after it is ignored";
constexpr std::string_view kExtraWords = "%s takes one word; the words after it are ignored";
constexpr std::string_view kNegativeNumber =
    "%s %s is negative; the bot drops the sign and reads it as %d";
constexpr std::string_view kKeyGluedToValue =
    "%s followed by '%s' is not a key: a key and its value are separated by blanks; the line is "
    "ignored";
constexpr std::string_view kUnknownKey = "%s is not a key; the line is ignored";
constexpr std::string_view kNoOwner =
    "%s is missing: no user is made Master, so nobody may promote, reload or shut the bot down";
constexpr std::string_view kNotACommand = "%s %s is not a command; the entry changes nothing";
constexpr std::string_view kNotWholeNumber =
    "%s is not a whole number of %s; the bot reads it as %d%s";
constexpr std::string_view kFlagTakesNoValue =
    "%s takes no value; the words after it are ignored and the setting is on";
constexpr std::string_view kCommandWithoutTemplate =
    "%s %s has no complete {template}: it answers nothing";
constexpr std::string_view kKeyInWrongCase =
    "%s is not a key (keys are upper case: %s); the line is ignored";
constexpr std::string_view kKeyMisspelt = "%s is not a key (did you mean %s?); the line is ignored";
constexpr std::string_view kMissing = "missing";
constexpr std::string_view kExampleIsIn = "; an example is in %s";
constexpr std::string_view kValueInQuotes =
    "the value of %s is in quotes; the quotes are part of the value";
constexpr std::string_view kGivenAgain = "%s given again; line %u replaces line %u";
constexpr std::string_view kImplausibleHost =
    "%s %s is neither an address nor a host name; the bot would try it in vain";
constexpr std::string_view kCommentInValue = "%s ends in '%s'; a comment needs a line of its own";
// The password's line is not repeated, not even what follows it.
constexpr std::string_view kCommentAfterPassword =
    "%s ends in a comment; a comment needs a line of its own";
constexpr std::string_view kCommentInServers =
    "%s ends in '%s'; a comment needs a line of its own: the bot would try %s as %s";
constexpr std::string_view kChannelGivenAgain =
    "%s given again: the bot joins only %s (line %u); %s counts as its own channel only when the "
    "server moves it there, and it walks back to %s from it";
constexpr std::string_view kCommandGivenAgain =
    "%s %s given again; line %u answers, line %u is never used";
constexpr std::string_view kMetricsFileEndingWrong =
    "%s %s does not end in %s; metrics collectors read only such files";
constexpr std::string_view kMetricsFileIsLogFile =
    "%s %s is also the %s; the metrics would replace the log every minute";

// How a key reads the rest of its line, and what it checks there.
enum class KeyKind {
    word_list,     // every word, each stored on its own
    server_list,   // every word, each a host with an optional port; a fault when malformed
    spaced_list,   // the same, split at spaces only
    word,          // the first word
    metrics_file,  // the first word, a fault unless it ends in kMetricsFileEnding
    capped_word,   // the first word, refused (a fault) over kMaxNameLength
    port,          // the first word, a fault unless it is a port number
    channel,       // the rest, trimmed; refused (a fault) over kMaxNameLength
    text,          // the rest
    number,        // the rest, read as a magnitude; a warning unless a whole number
    flag,          // nothing: the key alone switches it on; a warning for words after it
    command,       // a name and the {templates} after it
};

// Whether a second line of the key replaces the first rather than adding to
// a list or switching on what is on already.
bool takes_one_value(KeyKind kind) {
    switch (kind) {
        case KeyKind::word:
        case KeyKind::metrics_file:
        case KeyKind::capped_word:
        case KeyKind::port:
        case KeyKind::text:
        case KeyKind::number:
            return true;
        case KeyKind::word_list:
        case KeyKind::server_list:
        case KeyKind::spaced_list:
        case KeyKind::channel:
        case KeyKind::flag:
        case KeyKind::command:
            return false;
    }
    return false;
}

// Quotes around a value, as other programs' files have them: the bot takes
// them for part of it (a channel named with its quotes, a password that
// fails the login).
bool is_in_quotes(std::string_view value) {
    value = trim_blanks(value);
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front();
}

// What a key's line gives its handler, by the key's kind.
struct KeyValue {
    std::string_view text;  // the word, channel, text or command name
    std::int32_t number = 0;
    std::size_t line = 0;
    std::vector<std::string> templates = {};  // command
};

// One key of config.txt. The file's meaning is this table: each key is named
// here once, and the reader, the required-key check and the warnings about
// near misses all walk it.
struct ConfigKey {
    std::string_view name;
    KeyKind kind;
    void (*store)(Config&, const KeyValue&);
    // For a number: the unit the warning names.
    std::string_view unit = {};
    // For a key the bot cannot start without: whether the file gave it. The
    // table's order is the order in which missing keys are reported.
    bool (*is_set)(const Config&) = nullptr;
    // For a number: what 0 means, as the warning says it.
    std::string_view zero_means = " (off)";
};

void add_to_front(std::vector<std::string>& list, std::string_view word) {
    list.insert(list.begin(), std::string(word));
}

constexpr ConfigKey kConfigKeys[] = {
    {.name = "NAME",
     .kind = KeyKind::capped_word,
     .store = [](Config& c, const KeyValue& v) { c.connection.name = v.text; },
     .is_set = [](const Config& c) { return !c.connection.name.empty(); }},
    {.name = "PASS",
     .kind = KeyKind::capped_word,
     .store = [](Config& c, const KeyValue& v) { c.connection.password = v.text; },
     .is_set = [](const Config& c) { return !c.connection.password.empty(); }},
    {.name = "CHAN",
     .kind = KeyKind::channel,
     .store = [](Config& c,
                 const KeyValue& v) { add_to_front(c.connection.home_channels, v.text); },
     .is_set = [](const Config& c) { return !c.connection.home_channels.empty(); }},
    {.name = "SERVER",
     .kind = KeyKind::server_list,
     .store = [](Config& c, const KeyValue& v) { c.connection.servers.emplace_back(v.text); },
     .is_set = [](const Config& c) { return !c.connection.servers.empty(); }},
    {"PORT", KeyKind::port,
     [](Config& c, const KeyValue& v) {
         c.connection.port = static_cast<std::uint16_t>(v.number);
     }},
    {"OWNER", KeyKind::capped_word, [](Config& c, const KeyValue& v) { c.owner_name = v.text; }},
    {kLogFileKey, KeyKind::word,
     [](Config& c, const KeyValue& v) {
         c.log_file = std::string(v.text);
         c.log_file_line = v.line;
     }},
    {kMetricsFileKey, KeyKind::metrics_file,
     [](Config& c, const KeyValue& v) {
         c.metrics_file = std::string(v.text);
         c.metrics_file_line = v.line;
     }},
    {kPageFileKey, KeyKind::word,
     [](Config& c, const KeyValue& v) {
         c.page_file = std::string(v.text);
         c.page_file_line = v.line;
     }},
    {.name = kPageMinutesKey,
     .kind = KeyKind::number,
     .store = [](Config& c, const KeyValue& v) { c.page_minutes = v.number; },
     .unit = "minutes",
     .zero_means = " (taken as 1)"},
    {"CHANNELBOTS", KeyKind::spaced_list,
     [](Config& c, const KeyValue& v) { add_to_front(c.channel_bots, v.text); }},
    {"AWAY", KeyKind::text, [](Config& c, const KeyValue& v) { c.away_template = v.text; }},
    {"TGREET", KeyKind::text, [](Config& c, const KeyValue& v) { c.newcomer_greeting = v.text; }},
    {"GUESTMSG", KeyKind::text,
     [](Config& c, const KeyValue& v) { c.status_greetings[Guest] = v.text; }},
    {"REGULARMSG", KeyKind::text,
     [](Config& c, const KeyValue& v) { c.status_greetings[Regular] = v.text; }},
    {"OPERATORMSG", KeyKind::text,
     [](Config& c, const KeyValue& v) { c.status_greetings[Operator] = v.text; }},
    {"MASTERMSG", KeyKind::text,
     [](Config& c, const KeyValue& v) { c.status_greetings[Master] = v.text; }},
    {.name = "TIMEKICK",
     .kind = KeyKind::number,
     .store = [](Config& c, const KeyValue& v) { c.timekick_limit = v.number; },
     .unit = "minutes"},
    {.name = "AUTOPURGE",
     .kind = KeyKind::number,
     .store = [](Config& c, const KeyValue& v) { c.autopurge_limit = v.number; },
     .unit = "days"},
    {.name = "SAVEDELAY",
     .kind = KeyKind::number,
     .store = [](Config& c, const KeyValue& v) { c.save_delay_seconds = v.number; },
     .unit = "seconds"},
    {"IGNOREGUESTS", KeyKind::flag, [](Config& c, const KeyValue&) { c.ignore_guests = true; }},
    {"BANCHAT", KeyKind::flag,
     [](Config& c, const KeyValue&) { c.barred_products[kProductChat] = true; }},
    {"BANDIABLODEMO", KeyKind::flag,
     [](Config& c, const KeyValue&) { c.barred_products[kProductDiabloDemo] = true; }},
    {"BANUNKNOWNPRODUCT", KeyKind::flag,
     [](Config& c, const KeyValue&) { c.barred_products[kUnknownProduct] = true; }},
    {"TAGBAN", KeyKind::word_list,
     [](Config& c, const KeyValue& v) { add_to_front(c.tagbans, v.text); }},
    {"WHISPERBACK", KeyKind::word_list,
     [](Config& c, const KeyValue& v) { add_to_front(c.whisperback_commands, v.text); }},
    {"TALKBACK", KeyKind::word_list,
     [](Config& c, const KeyValue& v) { add_to_front(c.talkback_commands, v.text); }},
    {"COMMAND", KeyKind::command,
     [](Config& c, const KeyValue& v) {
         c.custom_commands.insert(c.custom_commands.begin(),
                                  CustomCommand{std::string(v.text), v.templates});
     }},
};

const ConfigKey* find_key(std::string_view word) {
    for (const ConfigKey& key : kConfigKeys) {
        if (key.name == word) return &key;
    }
    return nullptr;
}

// The required keys whose absence the start-up's general advice is about.
bool is_login_key(std::string_view key) { return key == "NAME" || key == "PASS" || key == "CHAN"; }

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// Where a comment written after a key's value begins: a '#' right after a
// blank, past the value's first character (a value may begin with '#', as
// a channel "#lobby" does); npos when there is none. `pos` is where the
// line goes on after the key. Only what the key reads counts: the value up
// to its tab for a rest value, and for COMMAND the text outside the
// templates. A flag has no value, so a '#' right after it begins a comment.
std::size_t comment_start(KeyKind kind, std::string_view line, std::size_t pos) {
    std::size_t end = line.size();
    std::size_t first = pos;
    switch (kind) {
        case KeyKind::flag:
            if (pos == 0 || pos > line.size()) return std::string_view::npos;
            first = pos - 1;
            break;
        case KeyKind::channel:
        case KeyKind::text:
        case KeyKind::number:
            while (first < line.size() && line[first] == '\t') ++first;
            end = std::min(line.size(), line.find_first_of(kRestTerminators, first));
            [[fallthrough]];
        default:
            while (first < end && is_blank(line[first])) ++first;
            break;
    }
    // The text after a COMMAND's name: the templates in braces are the
    // command's own words.
    std::size_t templates_from = end;
    if (kind == KeyKind::command) {
        templates_from = std::min(end, line.find_first_of(kWordSeparators, first));
    }
    bool in_template = false;
    for (std::size_t p = first + 1; p < end; ++p) {
        if (p > templates_from) {
            if (!in_template && line[p] == '{' && line.find('}', p + 1) < end) {
                in_template = true;
                continue;
            }
            if (in_template) {
                if (line[p] == '}') in_template = false;
                continue;
            }
        }
        if (line[p] == '#' && is_blank(line[p - 1])) return p;
    }
    return std::string_view::npos;
}

// Where in `line` the view `part` of it begins.
std::size_t position_in(std::string_view line, std::string_view part) {
    return static_cast<std::size_t>(part.data() - line.data());
}

// A WHISPERBACK or TALKBACK entry, kept to be checked once every COMMAND
// line of the file has been read.
struct ReplyListEntry {
    std::size_t line;
    std::string_view key;
    std::string word;
};

// Reads config.txt line by line into one result.
class ConfigReader {
  public:
    explicit ConfigReader(IsCommandWord is_command) : is_command_(is_command) {}
    ConfigReadResult read(std::string_view text);

  private:
    void read_line(std::string_view line);
    void read_value(const ConfigKey& key, Cursor& c);
    void read_words(const ConfigKey& key, Cursor& c, std::string_view separators);
    void read_command(const ConfigKey& key, Cursor& c);
    void report_unknown(std::string_view word);
    void warn_if_more_words(const ConfigKey& key, Cursor& c);
    void warn_if_cut_at_tab(const ConfigKey& key, const Cursor& c);
    void warn_if_in_quotes(const ConfigKey& key, std::string_view value);
    void warn_if_replaced(const ConfigKey& key, std::size_t earlier_line);
    void warn_if_comment(const ConfigKey& key, std::string_view line);
    void warn_if_second_channel(const ConfigKey& key, std::string_view channel);
    // Before the comment of the line, if it has one.
    bool before_comment(std::string_view line, std::string_view part) const {
        return position_in(line, part) < comment_;
    }
    void check_reply_lists();
    void warn(std::string message) { add(line_, std::move(message), false); }
    void fault(std::string message) { add(line_, std::move(message), true); }
    void add(std::size_t line, std::string message, bool fatal) {
        result_.problems.push_back({line, std::move(message), fatal});
    }
    void store(const ConfigKey& key, KeyValue value) {
        value.line = line_;
        key.store(result_.config, value);
        stored_line_[key_index(key)] = line_;
    }
    static std::size_t key_index(const ConfigKey& key) {
        return static_cast<std::size_t>(&key - std::begin(kConfigKeys));
    }
    // A refused value is a fault of its own line; the key is not then also
    // reported as missing.
    void refuse_value(const ConfigKey& key, std::string message) {
        fault(std::move(message));
        refused_.push_back(&key);
    }
    void refuse_long_value(const ConfigKey& key) {
        refuse_value(key, format_text(kValueTooLong, {key.name, kMaxNameLength}));
    }

    IsCommandWord is_command_;
    ConfigReadResult result_;
    std::size_t line_ = 0;
    std::vector<const ConfigKey*> refused_;
    std::vector<ReplyListEntry> reply_list_entries_;
    // By key: the last line whose value was stored; 0 for none yet.
    std::array<std::size_t, std::size(kConfigKeys)> stored_line_{};
    // The last line told that its value is in quotes: a list of quoted
    // words is told once.
    std::size_t quotes_line_ = 0;
    // Of the line being read: where a comment after the value begins (npos
    // for none).
    std::size_t comment_ = std::string_view::npos;
    // The first CHAN line stored, and its channel: the one the bot joins.
    std::size_t first_channel_line_ = 0;
    std::string first_channel_;
    // The COMMAND lines read so far: the word and its line.
    std::vector<std::pair<std::string, std::size_t>> command_lines_;
};

ConfigReadResult ConfigReader::read(std::string_view text) {
    // Editors on some systems start the file with a UTF-8 byte-order mark;
    // left in place it would hide the first key.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
        add(1, std::string(kByteOrderMarkSkipped), false);
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        ++line_;
        read_line(text.substr(begin, end - begin));
        begin = end + 1;
    }
    for (const ConfigKey& key : kConfigKeys) {
        if (!key.is_set || key.is_set(result_.config)) continue;
        if (std::find(refused_.begin(), refused_.end(), &key) != refused_.end()) continue;
        add(0, format_text(kKeyMissing, {key.name}), true);
        result_.problems.back().login_key_missing = is_login_key(key.name);
    }
    // The bot runs without an owner, but nobody can then run the Master's
    // commands until a record is edited by hand. (An OWNER refused for its
    // length has been named already.)
    const ConfigKey* owner = find_key("OWNER");
    if (result_.config.owner_name.empty() &&
        std::find(refused_.begin(), refused_.end(), owner) == refused_.end()) {
        add(0, format_text(kNoOwner, {owner->name}), false);
    }
    // Both are names as written: the same text names the same file.
    const Config& config = result_.config;
    if (config.metrics_file && config.metrics_file == config.log_file) {
        add(config.metrics_file_line,
            format_text(kMetricsFileIsLogFile,
                        {kMetricsFileKey, *config.metrics_file, kLogFileKey}),
            true);
    }
    check_reply_lists();
    return std::move(result_);
}

void ConfigReader::read_line(std::string_view line) {
    Cursor c{line};
    auto word = c.word();
    if (!word) return;
    if (const ConfigKey* key = find_key(*word)) {
        const std::size_t earlier_line = stored_line_[key_index(*key)];
        comment_ = comment_start(key->kind, line, c.pos);
        read_value(*key, c);
        warn_if_comment(*key, line);
        warn_if_replaced(*key, earlier_line);
    } else {
        report_unknown(*word);
    }
}

void ConfigReader::read_value(const ConfigKey& key, Cursor& c) {
    switch (key.kind) {
        case KeyKind::word_list:
            read_words(key, c, kWordSeparators);
            return;
        case KeyKind::server_list:
            while (auto w = c.word()) {
                // Caught here, a malformed entry is named with its line
                // rather than failing at every connection attempt.
                const std::optional<ServerAddress> server = parse_server_entry(*w);
                if (!server) {
                    refuse_value(
                        key, format_text(kBadServer, {key.name, *w, kLowestPort, kHighestPort}));
                    continue;
                }
                store(key, {*w});
                // Kept, as a resolver may know names this check does not,
                // but it would be retried for ever without a connection.
                if (is_in_quotes(*w)) {
                    warn_if_in_quotes(key, *w);
                } else if (before_comment(c.line, *w) && !is_plausible_host(server->host)) {
                    warn(format_text(kImplausibleHost, {key.name, *w}));
                }
            }
            return;
        case KeyKind::spaced_list:
            read_words(key, c, " ");
            return;
        case KeyKind::word:
            if (auto w = c.word()) {
                store(key, {*w});
                warn_if_in_quotes(key, *w);
                warn_if_more_words(key, c);
            }
            return;
        case KeyKind::metrics_file:
            if (auto w = c.word()) {
                if (!w->ends_with(kMetricsFileEnding)) {
                    refuse_value(key, format_text(kMetricsFileEndingWrong,
                                                  {key.name, *w, kMetricsFileEnding}));
                    return;
                }
                store(key, {*w});
                warn_if_more_words(key, c);
            }
            return;
        case KeyKind::capped_word: {
            auto w = c.word();
            if (!w) return;
            if (w->size() > kMaxNameLength) {
                refuse_long_value(key);
                return;
            }
            store(key, {*w});
            warn_if_in_quotes(key, *w);
            // "PASS my secret" logs in with "my": the only hint would be a
            // refused login. The value is not repeated: it may be the password.
            warn_if_more_words(key, c);
            return;
        }
        case KeyKind::port: {
            auto w = c.word();
            if (!w) return;
            warn_if_more_words(key, c);
            if (auto port = parse_port_number(*w)) {
                store(key, {*w, *port});
            } else {
                fault(format_text(kPortOutOfRange, {key.name, *w, kLowestPort, kHighestPort}));
            }
            return;
        }
        case KeyKind::channel: {
            auto r = c.rest();
            if (!r) return;
            std::string_view channel = trim_blanks(*r);
            // The server's channel names are cut at the cap, so a longer
            // one would never match and the bot would rejoin for ever.
            if (channel.size() > kMaxNameLength) {
                refuse_long_value(key);
                return;
            }
            // The bot would join a channel without a name.
            if (channel.empty()) {
                refuse_value(key, format_text(kChannelOfBlanks, {key.name}));
                return;
            }
            warn_if_in_quotes(key, channel);
            warn_if_cut_at_tab(key, c);
            store(key, {channel});
            warn_if_second_channel(key, channel);
            return;
        }
        case KeyKind::text:
            if (auto r = c.rest()) {
                warn_if_in_quotes(key, *r);
                warn_if_cut_at_tab(key, c);
                store(key, {*r});
            }
            return;
        case KeyKind::number: {
            auto r = c.rest();
            if (!r) return;
            const std::int32_t number = leading_magnitude(*r);
            store(key, {*r, number});
            // "TIMEKICK 30 # minutes" is read as 30: the comment is told of
            // on its own.
            std::string_view written = *r;
            if (comment_ != std::string_view::npos)
                written = written.substr(0, comment_ - position_in(c.line, *r));
            if (!is_whole_number(written)) {
                warn(format_text(kNotWholeNumber,
                                 {key.name, key.unit, number, number == 0 ? key.zero_means : ""}));
            } else if (trim_blanks(written).front() == '-' && number != 0) {
                // "TIMEKICK -1" kicks after one minute: the sign is dropped.
                warn(format_text(kNegativeNumber, {key.name, trim_blanks(written), number}));
            }
            return;
        }
        case KeyKind::flag:
            store(key, {});
            // "BANCHAT off" switches the bar on, which is rarely what its
            // author meant.
            if (auto w = c.word(); w && before_comment(c.line, *w))
                warn(format_text(kFlagTakesNoValue, {key.name}));
            return;
        case KeyKind::command:
            read_command(key, c);
            return;
    }
}

void ConfigReader::read_words(const ConfigKey& key, Cursor& c, std::string_view separators) {
    const bool reply_list = key.name == "WHISPERBACK" || key.name == "TALKBACK";
    while (auto w = c.word(separators)) {
        store(key, {*w});
        warn_if_in_quotes(key, *w);
        if (reply_list) reply_list_entries_.push_back({line_, key.name, std::string(*w)});
    }
}

void ConfigReader::warn_if_more_words(const ConfigKey& key, Cursor& c) {
    // Words that only a comment holds are told of as a comment.
    if (auto w = c.word(); w && before_comment(c.line, *w))
        warn(format_text(kExtraWords, {key.name}));
}

// A '#' after the value is read as part of it ("CHAN Test Room # main room"
// joins "Test Room # main room"), and SERVER tries every word after it: a
// value may hold a '#', so it is kept, but the author is told.
void ConfigReader::warn_if_comment(const ConfigKey& key, std::string_view line) {
    if (comment_ == std::string_view::npos) return;
    const std::size_t end =
        key.kind == KeyKind::channel || key.kind == KeyKind::text || key.kind == KeyKind::number
            ? std::min(line.size(), line.find_first_of(kRestTerminators, comment_))
            : line.size();
    const std::string_view comment = trim_blanks(line.substr(comment_, end - comment_));
    if (key.name == "PASS") {
        warn(format_text(kCommentAfterPassword, {key.name}));
        return;
    }
    if (key.kind != KeyKind::server_list) {
        warn(format_text(kCommentInValue, {key.name, comment}));
        return;
    }
    std::vector<std::string> entries;
    Cursor words{comment};
    while (auto w = words.word()) entries.emplace_back(*w);
    warn(format_text(kCommentInServers, {key.name, comment, listed_keys(entries),
                                         entries.size() == 1 ? "a server" : "servers"}));
}

// One bot is in one channel at a time: a second CHAN line does not make it
// guard two.
void ConfigReader::warn_if_second_channel(const ConfigKey& key, std::string_view channel) {
    if (first_channel_line_ == 0) {
        first_channel_line_ = line_;
        first_channel_ = channel;
        return;
    }
    warn(format_text(kChannelGivenAgain,
                     {key.name, first_channel_, first_channel_line_, channel, first_channel_}));
}

// A rest value ends at a tab ("CHAN Watch<TAB>Tower" is the channel "Watch");
// a tab that only trails the value changes nothing.
void ConfigReader::warn_if_cut_at_tab(const ConfigKey& key, const Cursor& c) {
    std::size_t p = c.pos;
    while (p < c.line.size() && c.line[p] == '\t') ++p;
    const std::size_t end = c.line.find_first_of(kRestTerminators, p);
    if (end == std::string_view::npos || c.line[end] != '\t') return;
    if (trim_blanks(c.line.substr(end)).empty()) return;
    warn(format_text(kCutAtTab, {key.name}));
}

// The value itself is not repeated: it may be the password.
void ConfigReader::warn_if_in_quotes(const ConfigKey& key, std::string_view value) {
    if (!is_in_quotes(value) || quotes_line_ == line_) return;
    quotes_line_ = line_;
    warn(format_text(kValueInQuotes, {key.name}));
}

// A second NAME, PASS or greeting line silently wins over the first; an
// edit made at the top of the file would change nothing.
void ConfigReader::warn_if_replaced(const ConfigKey& key, std::size_t earlier_line) {
    if (!takes_one_value(key.kind) || earlier_line == 0) return;
    if (stored_line_[key_index(key)] != line_) return;
    warn(format_text(kGivenAgain, {key.name, line_, earlier_line}));
}

void ConfigReader::check_reply_lists() {
    if (!is_command_) return;
    for (const ReplyListEntry& e : reply_list_entries_) {
        if (is_command_(e.word)) continue;
        const auto& custom = result_.config.custom_commands;
        if (std::any_of(custom.begin(), custom.end(),
                        [&](const CustomCommand& c) { return names_equal(c.name, e.word); }))
            continue;
        add(e.line, format_text(kNotACommand, {e.key, e.word}), false);
    }
}

void ConfigReader::read_command(const ConfigKey& key, Cursor& c) {
    auto name = c.word();
    if (!name) return;
    // The built-in about answer cannot be replaced.
    if (names_equal(*name, "about")) return;
    KeyValue value{*name};
    std::string_view rest = c.line.substr(c.pos);
    std::size_t p = 0;
    for (;;) {
        std::size_t open = rest.find('{', p);
        if (open == std::string_view::npos) break;
        std::size_t close = rest.find('}', open + 1);
        if (close == std::string_view::npos) break;
        value.templates.emplace_back(rest.substr(open + 1, close - open - 1));
        p = close + 1;
    }
    warn_if_in_quotes(key, *name);
    if (value.templates.empty()) warn(format_text(kCommandWithoutTemplate, {key.name, *name}));
    store(key, std::move(value));
    // The last line of a word answers; an edit of an earlier one changes
    // nothing.
    for (auto it = command_lines_.rbegin(); it != command_lines_.rend(); ++it) {
        if (!names_equal(it->first, *name)) continue;
        warn(format_text(kCommandGivenAgain, {key.name, *name, line_, it->second}));
        break;
    }
    command_lines_.emplace_back(*name, line_);
}

// Not a key: the line is ignored (that is how comments are written, with a
// word such as "#"). A key in the wrong letter case, a key glued to its value
// and any word written as keys are (upper case) is worth a warning, with the
// key it is nearest to where one is.
void ConfigReader::report_unknown(std::string_view word) {
    for (const ConfigKey& key : kConfigKeys) {
        if (names_equal(word, key.name)) {
            warn(format_text(kKeyInWrongCase, {word, key.name}));
            return;
        }
    }
    // "PORT=7000", "PORT: 7000". Only the key and the mark are repeated:
    // what follows may be the password.
    for (const ConfigKey& key : kConfigKeys) {
        if (word.size() > key.name.size() && word.substr(0, key.name.size()) == key.name &&
            !is_key_letter(word[key.name.size()])) {
            const std::string mark = escape_controls(word.substr(key.name.size(), 1));
            warn(format_text(kKeyGluedToValue, {key.name, mark}));
            return;
        }
    }
    if (!is_upper_case_word(word)) return;
    for (const ConfigKey& key : kConfigKeys) {
        if (one_slip_apart(word, key.name) || without_marks(word) == key.name) {
            warn(format_text(kKeyMisspelt, {word, key.name}));
            return;
        }
    }
    warn(format_text(kUnknownKey, {word}));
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

ConfigReadResult parse_config(std::string_view text, IsCommandWord is_command) {
    return ConfigReader(is_command).read(text);
}

const std::string_view kInstalledExampleConfig = CHANNELBOT_EXAMPLE_CONFIG;

std::string describe_missing_config() {
    return describe_missing_config_briefly() + format_text(kExampleIsIn, {kInstalledExampleConfig});
}

std::string describe_missing_config_briefly() {
    return describe_problem({0, std::string(kMissing)});
}

std::string describe_problem(const ConfigProblem& problem) {
    if (problem.line > 0)
        return format_text("%s:%u: %s", {kConfigFile, problem.line, problem.message});
    return format_text("%s: %s", {kConfigFile, problem.message});
}

}  // namespace channelbot
