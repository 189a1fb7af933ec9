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
inline constexpr std::size_t kStatusCount = kStatusLetters.size();
// "Banned", "Guest", "Regular", "Operator", "Master"; "?" out of range.
std::string_view status_name(int status);
char status_letter(int status);

struct NickEntry {
    std::string name;
};

struct UserRecord {
    int status = Guest;
    Ticks last_seen = 0;
    std::int32_t account = 0;         // 0: none known yet
    std::string main_nick;            // empty only while `nicks` is empty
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

// The user store: records, most recently seen first, and every edit of a
// record's nick lists (nicks and disowned). Outside code reads records and
// sets their other fields, but adds, removes or moves a nick only through
// here, so that the store can keep any lookup structure it likes beside the
// lists. Records live in a std::list, so a UserRecord* stays valid until
// that record is removed.
class UserDatabase {
  public:
    using List = std::list<UserRecord>;

    const List& records() const { return records_; }
    bool empty() const { return records_.empty(); }
    std::size_t size() const { return records_.size(); }

    // The first record (most recently seen first) with a nick equal to `name`.
    [[nodiscard]] UserRecord* find_user(std::string_view name);
    [[nodiscard]] UserRecord* find_user_by_account(std::int32_t account);
    // find_user, and the record moved to the head, in one walk.
    [[nodiscard]] UserRecord* find_user_to_front(std::string_view name);
    // find_user(name) and find_user_by_account(account), in one walk.
    struct NameAndAccount {
        UserRecord* by_name = nullptr;
        UserRecord* by_account = nullptr;
    };
    [[nodiscard]] NameAndAccount find_user_and_account(std::string_view name, std::int32_t account);
    // The first record other than `record` that holds `account` and that
    // records_kept_apart does not keep apart from it; none if there is none.
    [[nodiscard]] UserRecord* find_merge_partner(const UserRecord& record, std::int32_t account);

    UserRecord& add_front(UserRecord record);
    UserRecord& add_back(UserRecord record);
    // A new record for a first sighting (or the owner): one nick, at the head.
    UserRecord& add_new(std::string_view name, int status, Ticks now);
    void move_to_front(UserRecord& record);
    void remove(UserRecord& record);
    void clear() { records_.clear(); }
    // Removes every Guest record not seen for more than `limit_seconds`;
    // returns how many went.
    std::size_t remove_guests_unseen_for(std::int64_t limit_seconds, Ticks now);

    // A known user was just seen under `name`: its nick goes to the head of
    // the record's nicks (in the letter case given), the record to the head
    // of the store.
    void touch_user(UserRecord& record, std::string_view name, Ticks now);
    // Every nick of `record` equal to `name` takes the letter case of `name`.
    void take_letter_case(UserRecord& record, std::string_view name);

    // The nick of `record` equal to `name`, as stored; none if not listed.
    [[nodiscard]] static const std::string* listed_nick(const UserRecord& record,
                                                        std::string_view name);
    // Moves the nick `name` (which `from` must list) to the head of `into`'s
    // nicks and out of its disowned list. A `from` left without nicks could
    // never be found again and is removed (false is returned; references to
    // it are then invalid); otherwise its main nick moves on if it was `name`.
    bool move_nick(UserRecord& from, UserRecord& into, std::string_view name);
    // Moves the nick `name` from `record`'s nicks to the head of its disowned
    // list; false if it is not listed. The main nick moves on to the most
    // recent nick left if it was `name`; the caller keeps one nick listed.
    [[nodiscard]] bool disown_nick(UserRecord& record, std::string_view name);
    // Two records that may never become one: both above Guest, either
    // holding a nick with a file marker, or either disowning a nick of the
    // other.
    [[nodiscard]] static bool records_kept_apart(const UserRecord& a, const UserRecord& b);
    // `from` becomes part of `into` and is removed: the stronger status
    // (Banned wins), the account if `into` had none, `from`'s nicks reversed
    // in front of `into`'s, its disowned nicks added to `into`'s.
    void merge_records(UserRecord& from, UserRecord& into);

    // The rights predicates: a record of at least `threshold`, or the bot's
    // own name.
    [[nodiscard]] bool has_status_at_least(std::string_view name, int threshold,
                                           std::string_view own_name);
    // A `Banned` record; the bot's own name gets no exception.
    [[nodiscard]] bool is_banned_user(std::string_view name);

  private:
    List::iterator iterator_of(const UserRecord& record);
    List records_;
};

}  // namespace channelbot
