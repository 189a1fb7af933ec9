#include "db/user_record.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "db/database_file.h"

namespace channelbot {

namespace {

constexpr std::array<std::string_view, 5> kStatusNames{"Banned", "Guest", "Regular", "Operator",
                                                       "Master"};

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view status_name(int status) {
    if (status < Banned || status > Master) return "?";
    return kStatusNames[static_cast<std::size_t>(status)];
}

char status_letter(int status) {
    if (status < Banned || status > Master) return '?';
    return kStatusLetters[static_cast<std::size_t>(status)];
}

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Folds eight characters at once, exactly as fold() does one: a byte from
// 'A' to 'Z' gains 0x20, every other byte (those above 0x7F included) stays.
std::uint64_t fold8(std::uint64_t x) {
    std::uint64_t low7 = x & ~kHighBits;
    std::uint64_t at_least_a = low7 + (0x80 - 'A') * kEveryByte;
    std::uint64_t above_z = low7 + (0x80 - 'Z' - 1) * kEveryByte;
    std::uint64_t upper = (at_least_a ^ above_z) & ~x & kHighBits;
    return x | (upper >> 2);
}

std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// Every lookup walks the whole database comparing names, so this is the
// program's innermost loop: eight characters at a time.
bool names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const char* pa = a.data();
    const char* pb = b.data();
    std::size_t n = a.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = load8(pa + i);
        std::uint64_t y = load8(pb + i);
        if (x != y && fold8(x) != fold8(y)) return false;
    }
    for (; i < n; ++i) {
        if (pa[i] != pb[i] && fold(pa[i]) != fold(pb[i])) return false;
    }
    return true;
}

bool names_equal_n(std::string_view a, std::string_view b, long n) {
    if (n <= 0) return true;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        bool a_ended = i >= a.size();
        bool b_ended = i >= b.size();
        if (a_ended || b_ended) return a_ended && b_ended;
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

void upcase_in_place(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

std::int64_t seconds_between(Ticks then, Ticks now) {
    auto diff = static_cast<std::int64_t>(now - then);
    return diff / static_cast<std::int64_t>(kTicksPerSecond);
}

namespace {

bool holds_nick(const std::vector<NickEntry>& list, std::string_view name) {
    for (const NickEntry& n : list) {
        if (names_equal(n.name, name)) return true;
    }
    return false;
}

std::vector<NickEntry>::iterator find_nick(std::vector<NickEntry>& list, std::string_view name) {
    auto it = list.begin();
    while (it != list.end() && !names_equal(it->name, name)) ++it;
    return it;
}

bool holds_marked_nick(const UserRecord& r) {
    for (const NickEntry& n : r.nicks) {
        if (begins_with_record_marker(n.name)) return true;
    }
    return false;
}

bool disowns_any_of(const UserRecord& disowner, const UserRecord& owner) {
    for (const NickEntry& n : owner.nicks) {
        if (holds_nick(disowner.disowned, n.name)) return true;
    }
    return false;
}

}  // namespace

UserRecord* UserDatabase::find_user(std::string_view name) {
    for (UserRecord& r : records_) {
        if (holds_nick(r.nicks, name)) return &r;
    }
    return nullptr;
}

UserRecord* UserDatabase::find_user_by_account(std::int32_t account) {
    for (UserRecord& r : records_) {
        if (r.account == account) return &r;
    }
    return nullptr;
}

UserRecord* UserDatabase::find_user_to_front(std::string_view name) {
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (!holds_nick(it->nicks, name)) continue;
        records_.splice(records_.begin(), records_, it);  // pointers stay valid
        return &records_.front();
    }
    return nullptr;
}

UserDatabase::NameAndAccount UserDatabase::find_user_and_account(std::string_view name,
                                                                 std::int32_t account) {
    NameAndAccount found;
    for (UserRecord& r : records_) {
        if (!found.by_account && r.account == account) found.by_account = &r;
        if (!found.by_name && holds_nick(r.nicks, name)) found.by_name = &r;
        if (found.by_name && found.by_account) break;
    }
    return found;
}

UserRecord* UserDatabase::find_merge_partner(const UserRecord& record, std::int32_t account) {
    for (UserRecord& other : records_) {
        if (&other != &record && other.account == account && !records_kept_apart(record, other)) {
            return &other;
        }
    }
    return nullptr;
}

UserRecord& UserDatabase::add_front(UserRecord record) {
    records_.push_front(std::move(record));
    return records_.front();
}

UserRecord& UserDatabase::add_back(UserRecord record) {
    records_.push_back(std::move(record));
    return records_.back();
}

UserRecord& UserDatabase::add_new(std::string_view name, int status, Ticks now) {
    UserRecord r;
    r.status = status;
    r.last_seen = now;
    r.main_nick = std::string(name);
    r.nicks.push_back(NickEntry{std::string(name)});
    return add_front(std::move(r));
}

UserDatabase::List::iterator UserDatabase::iterator_of(const UserRecord& record) {
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (&*it == &record) return it;
    }
    return records_.end();
}

void UserDatabase::move_to_front(UserRecord& record) {
    if (!records_.empty() && &records_.front() == &record) return;
    auto it = iterator_of(record);
    if (it != records_.end()) records_.splice(records_.begin(), records_, it);
}

void UserDatabase::remove(UserRecord& record) {
    auto it = iterator_of(record);
    if (it != records_.end()) records_.erase(it);
}

std::size_t UserDatabase::remove_guests_unseen_for(std::int64_t limit_seconds, Ticks now) {
    std::size_t removed = 0;
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->status == Guest && seconds_between(it->last_seen, now) > limit_seconds) {
            it = records_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

void UserDatabase::touch_user(UserRecord& record, std::string_view name, Ticks now) {
    record.last_seen = now;
    for (std::size_t i = 0; i < record.nicks.size(); ++i) {
        if (!names_equal(record.nicks[i].name, name)) continue;
        NickEntry entry{std::string(name)};
        record.nicks.erase(record.nicks.begin() + static_cast<std::ptrdiff_t>(i));
        record.nicks.insert(record.nicks.begin(), std::move(entry));
        if (names_equal(name, record.main_nick)) record.main_nick = std::string(name);
        break;
    }
    move_to_front(record);
}

void UserDatabase::take_letter_case(UserRecord& record, std::string_view name) {
    for (NickEntry& nick : record.nicks) {
        if (names_equal(nick.name, name)) nick.name = std::string(name);
    }
}

const std::string* UserDatabase::listed_nick(const UserRecord& record, std::string_view name) {
    for (const NickEntry& n : record.nicks) {
        if (names_equal(n.name, name)) return &n.name;
    }
    return nullptr;
}

bool UserDatabase::move_nick(UserRecord& from, UserRecord& into, std::string_view name) {
    auto current = find_nick(from.nicks, name);
    if (current == from.nicks.end()) return true;
    NickEntry moved = std::move(*current);
    from.nicks.erase(current);
    bool from_remains = true;
    if (from.nicks.empty()) {
        remove(from);
        from_remains = false;
    } else if (names_equal(from.main_nick, name)) {
        from.main_nick = from.nicks.front().name;
    }
    into.nicks.insert(into.nicks.begin(), std::move(moved));
    if (auto d = find_nick(into.disowned, name); d != into.disowned.end()) into.disowned.erase(d);
    return from_remains;
}

bool UserDatabase::disown_nick(UserRecord& record, std::string_view name) {
    auto it = find_nick(record.nicks, name);
    if (it == record.nicks.end()) return false;
    NickEntry entry = std::move(*it);
    record.nicks.erase(it);
    if (names_equal(record.main_nick, entry.name)) {
        record.main_nick = record.nicks.empty() ? std::string() : record.nicks.front().name;
    }
    record.disowned.insert(record.disowned.begin(), std::move(entry));
    return true;
}

bool UserDatabase::records_kept_apart(const UserRecord& a, const UserRecord& b) {
    if (a.status != Guest && b.status != Guest) return true;
    // A merge makes the absorbed record's nicks plain nicks of the other,
    // and a name with a file marker is stored safely only as a main nick.
    if (holds_marked_nick(a) || holds_marked_nick(b)) return true;
    return disowns_any_of(b, a) || disowns_any_of(a, b);
}

void UserDatabase::merge_records(UserRecord& from, UserRecord& into) {
    if (&from == &into) return;
    const int merged_status = (from.status == Banned || into.status == Banned)
                                  ? Banned
                                  : std::max(from.status, into.status);
    const std::int32_t from_account = from.account;
    std::vector<NickEntry> from_nicks = std::move(from.nicks);
    std::vector<NickEntry> from_disowned = std::move(from.disowned);
    remove(from);

    into.status = merged_status;
    if (into.account == 0) into.account = from_account;

    // One after another at the head: the absorbed nicks end up reversed, in
    // front of the record's own.
    std::vector<NickEntry> nicks;
    nicks.reserve(from_nicks.size() + into.nicks.size());
    for (auto it = from_nicks.rbegin(); it != from_nicks.rend(); ++it) {
        nicks.push_back(std::move(*it));
    }
    for (NickEntry& n : into.nicks) nicks.push_back(std::move(n));
    into.nicks = std::move(nicks);

    for (NickEntry& n : from_disowned) {
        if (holds_nick(into.disowned, n.name)) continue;
        into.disowned.insert(into.disowned.begin(), std::move(n));
    }
}

bool UserDatabase::has_status_at_least(std::string_view name, int threshold,
                                       std::string_view own_name) {
    if (const UserRecord* r = find_user(name); r && r->status >= threshold) return true;
    return names_equal(name, own_name);
}

bool UserDatabase::is_banned_user(std::string_view name) {
    const UserRecord* r = find_user(name);
    return r && r->status == Banned;
}

}  // namespace channelbot
