#include "db/user_record.h"

#include <array>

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

bool names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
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
