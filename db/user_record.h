#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace channelbot {

// Status levels: every permission test compares these numbers.
enum Status : int { Banned = 0, Guest = 1, Regular = 2, Operator = 3, Master = 4 };
inline constexpr std::string_view kStatusLetters = "BGROM";
// "Banned", "Guest", "Regular", "Operator", "Master"; "?" out of range.
std::string_view status_name(int status);
char status_letter(int status);

struct NickEntry {
    std::string name;
};

struct UserRecord {
    int status = Guest;
    Ticks last_seen = 0;
    std::int32_t account = 0;  // 0: none known yet
    std::string main_nick;     // empty only while `nicks` is empty
    std::vector<NickEntry> nicks;     // front: the nick used most recently
    std::vector<NickEntry> disowned;  // front: disowned most recently
    std::optional<std::string> banned_by;
    std::optional<std::string> ban_reason;

    bool has_main_nick() const { return !main_nick.empty(); }
};

// ASCII letters fold; nothing else does.
bool names_equal(std::string_view a, std::string_view b);
bool names_equal_n(std::string_view a, std::string_view b, long n);
void upcase_in_place(std::string& text);
// Whole seconds from `then` to `now`, negative for a time in the future.
std::int64_t seconds_between(Ticks then, Ticks now);

// The user database: records, most recently seen first. Records live in a
// std::list, so a UserRecord* stays valid until that record is removed.
class UserDatabase {
public:
    using List = std::list<UserRecord>;

    List& records() { return records_; }
    const List& records() const { return records_; }
    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }

    UserRecord* find_user(std::string_view name);
    UserRecord* find_user_by_account(std::int32_t account);

    UserRecord& add_front(UserRecord record);
    UserRecord& add_back(UserRecord record);
    // A new record for a first sighting (or the owner): one nick, at the head.
    UserRecord& add_new(std::string_view name, int status, Ticks now);
    void move_to_front(UserRecord& record);
    void remove(UserRecord& record);
    void clear() { records_.clear(); }

    // A known user was just seen under `name`.
    void touch_user(UserRecord& record, std::string_view name, Ticks now);

private:
    List::iterator iterator_of(const UserRecord& record);
    List records_;
};

// The three rights predicates: a record of at least `threshold`, or the
// bot's own name.
bool has_status_at_least(UserDatabase& db, std::string_view name, int threshold,
                         std::string_view own_name);
// A `Banned` record; the bot's own name gets no exception.
bool is_banned_user(UserDatabase& db, std::string_view name);

}  // namespace channelbot
