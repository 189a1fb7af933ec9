#include "db/user_record.h"

#include <array>
#include <cstdint>
#include <cstring>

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

UserRecord* UserDatabase::find_user(std::string_view name) {
    for (UserRecord& r : records_) {
        for (const NickEntry& n : r.nicks) {
            if (names_equal(n.name, name)) return &r;
        }
    }
    return nullptr;
}

UserRecord* UserDatabase::find_user_by_account(std::int32_t account) {
    for (UserRecord& r : records_) {
        if (r.account == account) return &r;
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

bool has_status_at_least(UserDatabase& db, std::string_view name, int threshold,
                         std::string_view own_name) {
    if (const UserRecord* r = db.find_user(name); r && r->status >= threshold) return true;
    return names_equal(name, own_name);
}

bool is_banned_user(UserDatabase& db, std::string_view name) {
    const UserRecord* r = db.find_user(name);
    return r && r->status == Banned;
}

}  // namespace channelbot
