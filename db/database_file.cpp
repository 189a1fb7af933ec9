#include "db/database_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>

#include "base/text_format.h"
#include "db/hex_field.h"
#include "db/user_database.h"

namespace channelbot {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any of the eight bytes of `word` equals `c`.
bool has_byte(std::uint64_t word, char c) {
    std::uint64_t x = word ^ (kEveryByte * static_cast<unsigned char>(c));
    return ((x - kEveryByte) & ~x & kHighBits) != 0;
}

std::uint64_t load_word(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Eight bytes at a time: every text of every record passes through here
// at every save.
bool has_line_break(std::string_view text) {
    auto breaks = [](std::uint64_t word) { return has_byte(word, '\r') || has_byte(word, '\n'); };
    std::size_t n = text.size();
    if (n == 0) return false;
    if (n < 8) {
        std::uint64_t word = 0;  // NUL bytes are no line break
        std::memcpy(&word, text.data(), n);
        return breaks(word);
    }
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        if (breaks(load_word(text.data() + i))) return true;
    }
    return breaks(load_word(text.data() + n - 8));  // the last eight, overlapping
}

// Copies up to 16 bytes without a call; `to` has room for the whole of
// `from` (short names are most of what a record line holds).
void copy_short(char* to, std::string_view from) {
    std::size_t n = from.size();
    if (n >= 8 && n <= 16) {
        std::uint64_t head = load_word(from.data());
        std::uint64_t tail = load_word(from.data() + n - 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n != 0) {
        std::memcpy(to, from.data(), n);
    }
}

// Whether the `n` bytes at `a` and `b` are the same, without a call for
// short names.
bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8 && n <= 16) {
        return load_word(a) == load_word(b) && load_word(a + n - 8) == load_word(b + n - 8);
    }
    if (n < 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a, n);
        std::memcpy(&y, b, n);
        return x == y;
    }
    return std::memcmp(a, b, n) == 0;
}

// Writes a record line into memory known to be large enough: the database
// is written whole after every change, so this runs for every record many
// times a day.
class LineWriter {
  public:
    explicit LineWriter(char* out) : p_(out) {}
    char* end() const { return p_; }

    void put(char c) { *p_++ = c; }
    void put(std::string_view fixed) {
        copy_short(p_, fixed);
        p_ += fixed.size();
    }
    // A record line is only ever ended by the writer's own "\n": a CR or LF
    // inside a stored text would cut the line, and the reader would take
    // what follows it for a record of its own (a ban reason could forge a
    // Master record).
    void put_text(std::string_view text) {
        if (!has_line_break(text)) {
            put(text);
            return;
        }
        for (char c : text) {
            if (c != '\r' && c != '\n') *p_++ = c;
        }
    }
    void put_hex8(std::uint32_t value) {
        std::uint64_t digits = eight_hex_digits(value);
        std::memcpy(p_, &digits, sizeof digits);
        p_ += sizeof digits;
    }
    void put_decimal(std::int32_t value) {
        constexpr std::size_t kMostDigits = sizeof "-2147483648" - 1;
        p_ = std::to_chars(p_, p_ + kMostDigits, value).ptr;
    }

  private:
    char* p_;
};

// The most of a line read into one record: the names it makes (a main nick
// may be held twice) stay within UserRecord::kMostNameBytes.
constexpr std::size_t kMostLineBytesRead = UserRecord::kMostNameBytes / 4;

// Most record lines are shorter than this.
constexpr std::size_t kTypicalLineBytes = 64;

// The most bytes append_record_line can write for `record`.
std::size_t most_line_bytes(const UserRecord& record) {
    constexpr std::size_t kHead = sizeof "S [HHHHHHHH LLLLLLLL]" - 1;
    constexpr std::size_t kAccount = sizeof " #-2147483648" - 1;
    std::size_t n = kHead + kAccount + 1;
    // Every name (nicks, main nick, disowned nicks, ban texts) is held at
    // least one byte longer than it is, and written with at most two bytes
    // in front of it.
    n += 2 * record.names_bytes();
    return n;
}

// What separates the words of a record line. A CR can only be inside a
// line (lines end at LF), and there it parts words as a blank does.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The status of a letter; none for a letter other than "BGROM", which is
// read as Banned all the same.
std::optional<int> status_from_letter(char c) {
    switch (c) {
        case 'M':
            return Master;
        case 'O':
            return Operator;
        case 'R':
            return Regular;
        case 'G':
            return Guest;
        case 'B':
            return Banned;
        default:
            return std::nullopt;
    }
}

// Why a line has no status word and time stamp to read, where a hand edit
// left a time stamp that the status word swallowed.
constexpr std::string_view kNoStatusLetter = "no status letter before the time stamp";
constexpr std::string_view kNoBlankAfterStatus = "no blank after the status letter";

// An optional sign and the leading digits, as the account has always been
// read; anything else, or a number beyond 32 bits, gives 0 (no account).
std::int32_t account_value(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL) return 0;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return 0;
    return static_cast<std::int32_t>(value);
}

// The digit of each hexadecimal character; -1 for any other byte.
constexpr std::array<std::int8_t, 256> kHexDigits = [] {
    std::array<std::int8_t, 256> digits{};
    for (int c = 0; c < 256; ++c) {
        digits[static_cast<std::size_t>(c)] =
            static_cast<std::int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                     : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                     : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1);
    }
    return digits;
}();

// Eight hexadecimal digits at `p`; none if any is not one.
std::optional<std::uint32_t> eight_digits_at(const char* p) {
    std::uint32_t value = 0;
    int bad = 0;
    for (int i = 0; i < 8; ++i) {
        const int digit = kHexDigits[static_cast<unsigned char>(p[i])];
        bad |= digit;
        value = (value << 4) | static_cast<std::uint32_t>(digit & 0xF);
    }
    if (bad < 0) return std::nullopt;
    return value;
}

// The time stamp as the writer puts it, "[HHHHHHHH LLLLLLLL]", read at
// once: `pos` (at the "[") moves past it. Anything else is left to
// read_time_stamp, which reads every form a file may hold the same way.
std::optional<Ticks> written_time_stamp(std::string_view line, std::size_t& pos) {
    constexpr std::size_t kBytes = sizeof "[HHHHHHHH LLLLLLLL]" - 1;
    if (line.size() - pos < kBytes) return std::nullopt;
    const char* p = line.data() + pos;
    if (p[0] != '[' || p[9] != ' ' || p[18] != ']') return std::nullopt;
    const std::optional<std::uint32_t> high = eight_digits_at(p + 1);
    const std::optional<std::uint32_t> low = eight_digits_at(p + 10);
    if (!high || !low) return std::nullopt;
    pos += kBytes;
    return (static_cast<Ticks>(*high) << 32) | *low;
}

struct Head {
    int status = Banned;
    char letter = 0;
    // The status letter is none of "BGROM" (and was read as Banned).
    bool odd_letter = false;
    Ticks last_seen = 0;
    std::size_t tokens_start = 0;
};

// The status word, then "[high low]", then the blanks before the tokens;
// none for a damaged line, with `fault` saying why. The caller has passed
// over blank lines.
std::optional<Head> read_head(std::string_view line, std::string_view& fault) {
    std::size_t pos = 0;
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos == line.size()) {
        fault = kNoTimeStamp;
        return std::nullopt;
    }
    Head head;
    const char letter = line[pos];
    const std::optional<int> status = status_from_letter(letter);
    head.status = status.value_or(Banned);
    head.letter = letter;
    head.odd_letter = !status;
    const std::size_t word = pos;
    while (pos < line.size() && !is_blank(line[pos])) ++pos;
    const std::size_t word_end = pos;
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    std::optional<Ticks> last_seen = written_time_stamp(line, pos);
    if (!last_seen) last_seen = read_time_stamp(line, pos, is_blank, fault);
    if (!last_seen) {
        // The time stamp, or its start, was taken for the status word.
        if (fault == kNoTimeStamp && letter == '[') fault = kNoStatusLetter;
        const std::string_view status_word = line.substr(word, word_end - word);
        if (fault == kNoTimeStamp && status_word.find('[') != std::string_view::npos) {
            fault = kNoBlankAfterStatus;
        }
        return std::nullopt;
    }
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    head.last_seen = *last_seen;
    head.tokens_start = pos;
    return head;
}

// The end of the token that starts at `pos`: the next blank, TAB or CR, or
// the end of the line, found eight bytes at a time.
std::size_t token_end(std::string_view line, std::size_t pos) {
    const std::uint64_t blanks = kEveryByte * static_cast<unsigned char>(' ');
    const std::uint64_t tabs = kEveryByte * static_cast<unsigned char>('\t');
    const std::uint64_t crs = kEveryByte * static_cast<unsigned char>('\r');
    while (pos + 8 <= line.size()) {
        std::uint64_t word = load_word(line.data() + pos);
        std::uint64_t b = word ^ blanks;
        std::uint64_t t = word ^ tabs;
        std::uint64_t c = word ^ crs;
        // The lowest flagged byte is exact; only bytes above it may be false.
        std::uint64_t found = ((b - kEveryByte) & ~b & kHighBits) |
                              ((t - kEveryByte) & ~t & kHighBits) |
                              ((c - kEveryByte) & ~c & kHighBits);
        if (found != 0) return pos + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        pos += 8;
    }
    while (pos < line.size() && !is_blank(line[pos])) ++pos;
    return pos;
}

// What read_tokens finds on a line; the views point into the line.
struct Tokens {
    std::int32_t account = 0;
    std::vector<std::string_view> nicks;
    std::optional<std::string_view> main_nick;
    std::vector<std::string_view> disowned;
    std::optional<std::string_view> banned_by;
    std::optional<std::string_view> ban_reason;

    void clear() {
        account = 0;
        nicks.clear();
        main_nick.reset();
        disowned.clear();
        banned_by.reset();
        ban_reason.reset();
    }
};

// Nick tokens, disowned nicks, account and ban data: the rest of a line.
void read_tokens(std::string_view line, std::size_t pos, int status, Tokens& found) {
    found.clear();
    std::vector<std::string_view>& nicks = found.nicks;
    std::optional<std::string_view>& main_nick = found.main_nick;
    std::optional<std::string_view>& banned_by = found.banned_by;
    std::optional<std::string_view>& ban_reason = found.ban_reason;
    // The writer puts the account directly after the time and nowhere else;
    // a "#" token further on is a nick that begins with "#", and must never
    // tie the record to somebody else's account.
    bool account_place = true;
    while (true) {
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        if (pos == line.size()) break;
        std::size_t end = token_end(line, pos);
        std::string_view token = line.substr(pos, end - pos);
        std::string_view rest = token.substr(1);
        pos = end;
        const bool first_token = account_place;
        account_place = false;
        if (token[0] == '#' && first_token) {
            found.account = account_value(rest);
        } else if (token[0] == '#') {
            nicks.push_back(token);
        } else if (token[0] == '&') {
            // Everything after the ban mark is its reason, never nicks; a
            // mark on a record that is not Banned is dropped with it.
            if (status != Banned) break;
            banned_by = rest;
            if (end == line.size()) break;
            // The reason starts right after the blank that ends the mark and
            // stops at a TAB or CR; TABs in front of it are passed over.
            std::size_t from = end + 1;
            while (from < line.size() && line[from] == '\t') ++from;
            std::size_t to = line.find_first_of("\t\r", from);
            if (to == std::string_view::npos) to = line.size();
            if (to > from) ban_reason = line.substr(from, to - from);
            break;
        } else if (token[0] == '/') {
            // An empty name is no nick at all.
            if (!rest.empty()) found.disowned.push_back(rest);
        } else if (token[0] == '*') {
            if (rest.empty()) continue;
            // A later "*" replaces an earlier one.
            main_nick = rest;
            nicks.push_back(rest);
        } else {
            nicks.push_back(token);
        }
    }
    if (!main_nick && !nicks.empty()) main_nick = nicks.front();
    // Ban data without who banned is never kept.
    if (!banned_by) ban_reason.reset();
}

// Lines end only at LF; a CR right before it belongs to the line end (CR LF).
// A lone CR stays inside the line: a file written by other programs may
// hold one in a ban reason, and what follows it must never be read as a
// record of its own. Calls `handle(line, number)` for each line with its
// 1-based number; a last line without a line end counts too.
template <class Handle>
void for_each_line(std::string_view text, Handle handle) {
    std::size_t number = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        auto remaining = static_cast<std::size_t>(end - p);
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', remaining));
        const char* line_end = lf ? lf : end;
        const char* next = lf ? lf + 1 : end;
        if (lf && line_end > p && line_end[-1] == '\r') --line_end;
        handle(std::string_view(p, static_cast<std::size_t>(line_end - p)), ++number);
        p = next;
    }
}

bool is_blank_line(std::string_view line) {
    for (char c : line) {
        if (!is_blank(c)) return false;
    }
    return true;
}

}  // namespace

namespace {

// Asks the memory for what the line of `record` will read: the record and
// its names. The records of a long-lived list lie scattered over the heap
// (every touch moves one to the front), so without this the walk of a save
// waits on the memory at every record.
void prefetch_record(const UserRecord& record) { __builtin_prefetch(&record); }

void prefetch_nicks(const UserRecord& record) { __builtin_prefetch(record.names_address()); }

// Writes the line of `record` at `out`, which has room for
// most_line_bytes(record); returns the end of what was written.
char* write_record_line(char* out, const UserRecord& record) {
    const UserRecord::Names names = record.names();
    const PackedNames nicks = names.nicks;
    const std::string_view main_nick = names.main;
    LineWriter line(out);
    line.put(status_letter(record.status));
    line.put(" [");
    line.put_hex8(static_cast<std::uint32_t>(record.last_seen >> 32));
    line.put(' ');
    line.put_hex8(static_cast<std::uint32_t>(record.last_seen));
    line.put(']');
    if (record.account != 0) {
        line.put(" #");
        line.put_decimal(record.account);
    } else if (!nicks.empty() && nicks.front().starts_with('#') &&
               !names_equal(nicks.front(), main_nick)) {
        // A plain nick beginning with "#" (read from an older file) must not
        // stand where the reader takes the account from.
        line.put(" #0");
    }
    for (std::string_view nick : nicks) {
        // The main nick is nearly always stored as it is spelt in the list;
        // only a different case needs the folding comparison.
        bool is_main = nick.size() == main_nick.size() && !main_nick.empty() &&
                       (nick.data() == main_nick.data() ||
                        same_bytes(nick.data(), main_nick.data(), nick.size()) ||
                        names_equal(nick, main_nick));
        line.put(' ');
        if (is_main) line.put('*');
        line.put_text(nick);
    }
    for (std::string_view nick : names.disowned) {
        line.put(" /");
        line.put_text(nick);
    }
    // Written whatever the status; the reader keeps it only for Banned.
    if (const std::optional<std::string_view> by = names.banned_by) {
        line.put(" &");
        line.put_text(*by);
        if (const std::optional<std::string_view> reason = names.ban_reason) {
            line.put(' ');
            line.put_text(*reason);
        }
    }
    line.put('\n');
    return line.end();
}

}  // namespace

void append_record_line(std::string& out, const UserRecord& record) {
    std::size_t start = out.size();
    out.resize(start + most_line_bytes(record));
    char* end = write_record_line(out.data() + start, record);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

bool begins_with_record_marker(std::string_view name) {
    return !name.empty() && (name[0] == '#' || name[0] == '*' || name[0] == '/' || name[0] == '&');
}

std::string format_database(const UserDatabase& db) {
    std::string out;
    // Most lines are shorter; one reservation saves copying a large database
    // as it grows, and pages reserved but never written cost nothing.
    out.reserve(db.size() * kTypicalLineBytes);
    for (const UserRecord& record : db.records()) append_record_line(out, record);
    return out;
}

bool write_database(const UserDatabase& db, const std::function<bool(std::string_view)>& write) {
    // One buffer, reused piece after piece, stays in the cache; a text of the
    // whole database would be fresh memory the size of the file.
    std::vector<char> buffer(
        std::min(kDatabaseWriteChunkBytes, (db.size() + 1) * kTypicalLineBytes));
    std::size_t used = 0;
    auto flush = [&] {
        bool ok = used == 0 || write(std::string_view(buffer.data(), used));
        used = 0;
        return ok;
    };
    // The list order, once reordered by use, jumps about the memory: the
    // records are asked for eight ahead and their nick lists four ahead.
    constexpr int kRecordsAhead = 8;
    constexpr int kNicksAhead = 4;
    const auto end = db.records().end();
    auto record_ahead = db.records().begin();
    auto nicks_ahead = db.records().begin();
    for (int i = 0; i < kRecordsAhead && record_ahead != end; ++i, ++record_ahead) {
        prefetch_record(*record_ahead);
    }
    for (int i = 0; i < kNicksAhead && nicks_ahead != end; ++i, ++nicks_ahead) {
        prefetch_nicks(*nicks_ahead);
    }
    for (auto it = db.records().begin(); it != end; ++it) {
        const UserRecord& record = *it;
        if (record_ahead != end) prefetch_record(*record_ahead++);
        if (nicks_ahead != end) prefetch_nicks(*nicks_ahead++);
        std::size_t most = most_line_bytes(record);
        if (buffer.size() - used < most) {
            if (!flush()) return false;
            // A record longer than the buffer (one with very many nicks) gets room.
            if (buffer.size() < most) buffer.resize(most);
        }
        char* end = write_record_line(buffer.data() + used, record);
        used = static_cast<std::size_t>(end - buffer.data());
    }
    return flush();
}

std::string describe_odd_status(std::string_view file_name, const OddStatusLine& line) {
    // One byte, not text: anything but a printable ASCII character (a
    // control, or a piece of a longer character) is shown by its value.
    const auto byte = static_cast<unsigned char>(line.letter);
    std::string letter(1, line.letter);
    if (byte < 0x20 || byte >= 0x7F) {
        constexpr char kHex[] = "0123456789ABCDEF";
        letter = std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
    }
    return format_text("%s:%u: status letter '%s' is read as Banned",
                       {file_name, line.line_number, letter});
}

std::vector<SkippedLine> parse_database(std::string_view text, UserDatabase& db,
                                        std::vector<OddStatusLine>* odd_status) {
    std::vector<SkippedLine> skipped;
    UserDatabase::Loader load(db);
    // Room for every line at once, rather than growing as they come: lines
    // are rarely shorter than this, and the loader gives back what is left.
    constexpr std::size_t kShortLineBytes = 40;
    load.expect(text.size() / kShortLineBytes + 1);
    Tokens tokens;
    for_each_line(text, [&](std::string_view line, std::size_t number) {
        // A blank line holds nothing that could be lost.
        if (is_blank_line(line)) return;
        std::string_view fault;
        std::optional<Head> head = read_head(line, fault);
        if (!head) {
            skipped.push_back(SkippedLine{number, fault});
            return;
        }
        if (head->odd_letter && odd_status) {
            odd_status->push_back(OddStatusLine{number, head->letter});
        }
        // A record's names are capped (no honest line comes near): the
        // tokens of a longer line that would not fit are left out.
        read_tokens(line.substr(0, kMostLineBytesRead),
                    std::min(head->tokens_start, kMostLineBytesRead), head->status, tokens);
        load.append(head->status, head->last_seen, tokens.account, tokens.nicks,
                    tokens.main_nick.value_or(std::string_view()), tokens.disowned,
                    tokens.banned_by, tokens.ban_reason);
    });
    load.finish();
    return skipped;
}

}  // namespace channelbot
