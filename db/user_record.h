#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace channelbot {

// Status levels: every permission test compares these numbers.
enum Status : int { Banned = 0, Guest = 1, Regular = 2, Operator = 3, Master = 4 };
inline constexpr std::string_view kStatusLetters = "BGROM";
inline constexpr std::size_t kStatusCount = kStatusLetters.size();
// "Banned", "Guest", "Regular", "Operator", "Master"; "?" out of range.
std::string_view status_name(int status);
// Inline: a save asks it once for every record.
inline char status_letter(int status) {
    if (status < Banned || status > Master) return '?';
    return kStatusLetters[static_cast<std::size_t>(status)];
}

struct NickEntry {
    std::string name;
};

class UserDatabase;

// The read side of a nick list, shared by both kinds: read like a
// std::vector<NickEntry> through the list's items().
template <class List>
class NickListReading {
  public:
    using value_type = NickEntry;
    using size_type = std::size_t;
    using const_iterator = std::vector<NickEntry>::const_iterator;
    using iterator = const_iterator;
    using const_reference = const NickEntry&;
    using reference = const_reference;

    operator const std::vector<NickEntry>&() const { return all(); }
    bool empty() const { return all().empty(); }
    std::size_t size() const { return all().size(); }
    const_iterator begin() const { return all().begin(); }
    const_iterator end() const { return all().end(); }
    const_iterator cbegin() const { return all().cbegin(); }
    const_iterator cend() const { return all().cend(); }
    const NickEntry& front() const { return all().front(); }
    const NickEntry& back() const { return all().back(); }
    const NickEntry& operator[](std::size_t i) const { return all()[i]; }

  private:
    const std::vector<NickEntry>& all() const { return static_cast<const List&>(*this).items(); }
};

// A record's nicks, read like a std::vector<NickEntry> (front: the nick used
// most recently). While the record is held by a UserDatabase, the store
// keeps an index of every nick beside the lists, so a nick added here is
// reported to it; the entries themselves can only be read.
class NickList : public NickListReading<NickList> {
  public:
    NickList() = default;
    NickList(std::initializer_list<NickEntry> nicks) : items_(nicks) {}
    // A copy or a moved-to list belongs to no store until one takes its record.
    NickList(const NickList& other) : items_(other.items_) {}
    NickList(NickList&& other) noexcept : items_(std::move(other.items_)) {}
    NickList& operator=(const NickList& other);
    NickList& operator=(NickList&& other) noexcept;
    NickList& operator=(std::initializer_list<NickEntry> nicks);
    ~NickList() = default;

    const std::vector<NickEntry>& items() const { return items_; }
    const NickEntry* data() const { return items_.data(); }

    void push_back(NickEntry nick);
    template <class... A>
    void emplace_back(A&&... args) {
        push_back(NickEntry{std::forward<A>(args)...});
    }
    void clear();
    void reserve(std::size_t n) { items_.reserve(n); }

  private:
    friend class UserDatabase;
    std::vector<NickEntry> items_;
    // The store holding the record, and the record's place in it.
    UserDatabase* store_ = nullptr;
    std::uint32_t slot_ = 0;
};

// A list of nicks that most records never use (disowned nicks), read like
// a std::vector<NickEntry>: one pointer while it is empty.
class RareNickList : public NickListReading<RareNickList> {
  public:
    RareNickList() = default;
    RareNickList(std::initializer_list<NickEntry> nicks) { *this = nicks; }
    RareNickList(const RareNickList& other) { *this = other; }
    RareNickList(RareNickList&& other) noexcept = default;
    RareNickList& operator=(const RareNickList& other) {
        if (this != &other) {
            items_ =
                other.empty() ? nullptr : std::make_unique<std::vector<NickEntry>>(*other.items_);
        }
        return *this;
    }
    RareNickList& operator=(RareNickList&& other) noexcept = default;
    RareNickList& operator=(std::initializer_list<NickEntry> nicks) {
        items_ = nicks.size() == 0 ? nullptr : std::make_unique<std::vector<NickEntry>>(nicks);
        return *this;
    }
    ~RareNickList() = default;

    const std::vector<NickEntry>& items() const { return items_ ? *items_ : none(); }
    // The list itself, made if it was not there.
    std::vector<NickEntry>& edit() {
        if (!items_) items_ = std::make_unique<std::vector<NickEntry>>();
        return *items_;
    }

    void push_back(NickEntry nick) { edit().push_back(std::move(nick)); }
    template <class... A>
    void emplace_back(A&&... args) {
        edit().push_back(NickEntry{std::forward<A>(args)...});
    }
    void clear() { items_.reset(); }

  private:
    static const std::vector<NickEntry>& none() { return kNone; }
    static inline const std::vector<NickEntry> kNone{};
    std::unique_ptr<std::vector<NickEntry>> items_;
};

// A text that may be absent, read and set like a std::optional<std::string>
// (ban data, which most records never hold): one pointer while absent.
class OptionalText {
  public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, OptionalText> &&
             std::is_constructible_v<std::optional<std::string>, U&&>) OptionalText(U&& value) {
        *this = std::forward<U>(value);
    }
    OptionalText(const OptionalText& other) { *this = other; }
    OptionalText(OptionalText&& other) noexcept = default;
    OptionalText& operator=(const OptionalText& other) {
        if (this != &other) {
            text_ =
                other.text_ ? std::make_unique<std::optional<std::string>>(*other.text_) : nullptr;
        }
        return *this;
    }
    OptionalText& operator=(OptionalText&& other) noexcept = default;
    OptionalText& operator=(std::nullopt_t) {
        text_.reset();
        return *this;
    }
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, OptionalText> &&
             std::is_assignable_v<std::optional<std::string>&, U&&>) OptionalText&
    operator=(U&& value) {
        if (!text_) text_ = std::make_unique<std::optional<std::string>>();
        *text_ = std::forward<U>(value);
        if (!text_->has_value()) text_.reset();
        return *this;
    }
    ~OptionalText() = default;

    // The value as a std::optional<std::string>, without a copy.
    const std::optional<std::string>& get() const { return text_ ? *text_ : none(); }
    operator const std::optional<std::string>&() const { return get(); }

    bool has_value() const { return text_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const std::string& operator*() const { return **text_; }
    const std::string* operator->() const { return &**text_; }
    const std::string& value() const { return get().value(); }
    template <class U>
    std::string value_or(U&& fallback) const {
        return get().value_or(std::forward<U>(fallback));
    }
    void reset() { text_.reset(); }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.get() == b.get();
    }
    friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) {
        return a.get() == b;
    }
    template <class U>
    requires(!std::is_same_v<U, OptionalText> &&
             !std::is_same_v<U, std::optional<std::string>>) friend bool
    operator==(const OptionalText& a, const U& b) {
        return a.get() == b;
    }

  private:
    static const std::optional<std::string>& none() { return kAbsent; }
    static inline const std::optional<std::string> kAbsent{};
    // Never an empty optional: absent is a null pointer.
    std::unique_ptr<std::optional<std::string>> text_;
};

// A record's account number, read and set like a std::int32_t. While the
// record is held by a UserDatabase, a new number is reported to it, so that
// the store finds records by account without a walk.
class AccountField {
  public:
    AccountField() = default;
    AccountField(std::int32_t value) : value_(value) {}
    // A copy belongs to no store until one takes its record.
    AccountField(const AccountField& other) : value_(other.value_) {}
    AccountField& operator=(const AccountField& other) { return *this = other.value_; }
    AccountField& operator=(std::int32_t value);
    ~AccountField() = default;

    operator std::int32_t() const { return value_; }

  private:
    friend class UserDatabase;
    std::int32_t value_ = 0;
    // The record's place in the store holding it.
    std::uint32_t slot_ = 0;
    UserDatabase* store_ = nullptr;
};

struct UserRecord {
    int status = Guest;
    Ticks last_seen = 0;
    AccountField account;   // 0: none known yet
    std::string main_nick;  // empty only while `nicks` is empty
    NickList nicks;         // front: the nick used most recently
    RareNickList disowned;  // front: disowned most recently
    OptionalText banned_by;
    OptionalText ban_reason;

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
// here (or NickList, which reports to the store), so that the store keeps
// an index of the nicks beside the lists: a lookup by nick costs the same
// at any size. Records live in pooled slots, linked most recent first; a
// UserRecord* stays valid until that record is removed.
class UserDatabase {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // A record in two whole cache lines. Its neighbours in the list are kept
    // apart, in `links_`: a walk in list order chases them through a small
    // dense array and asks the memory for the records well ahead.
    struct alignas(64) Slot {
        UserRecord record;
    };
    struct Links {
        std::uint32_t prev = kNone;
        std::uint32_t next = kNone;
    };

  public:
    // The records in list order, most recently seen first.
    class Iterator {
      public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = UserRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = const UserRecord*;
        using reference = const UserRecord&;

        Iterator() = default;
        const UserRecord& operator*() const { return db_->slot_at(slot_).record; }
        const UserRecord* operator->() const { return &**this; }
        Iterator& operator++() {
            slot_ = db_->links_[slot_].next;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        Iterator& operator--() {
            slot_ = slot_ == kNone ? db_->tail_ : db_->links_[slot_].prev;
            return *this;
        }
        Iterator operator--(int) {
            Iterator before = *this;
            --*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.slot_ == b.slot_; }

      private:
        friend class UserDatabase;
        Iterator(const UserDatabase* db, std::uint32_t slot) : db_(db), slot_(slot) {}
        const UserDatabase* db_ = nullptr;
        std::uint32_t slot_ = 0;
    };
    // What records() returns: a view of the list, read like a const std::list.
    class List {
      public:
        using value_type = UserRecord;
        using const_iterator = Iterator;
        using iterator = Iterator;
        using const_reverse_iterator = std::reverse_iterator<Iterator>;
        using reverse_iterator = const_reverse_iterator;

        Iterator begin() const { return Iterator(db_, db_->head_); }
        Iterator end() const { return Iterator(db_, kNone); }
        const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
        const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
        const UserRecord& front() const { return *begin(); }
        const UserRecord& back() const { return *std::prev(end()); }
        std::size_t size() const { return db_->size_; }
        bool empty() const { return size() == 0; }

      private:
        friend class UserDatabase;
        explicit List(const UserDatabase* db) : db_(db) {}
        const UserDatabase* db_;
    };

    UserDatabase();
    ~UserDatabase();
    // A copy holds copies of the records, in the same order.
    UserDatabase(const UserDatabase& other);
    UserDatabase& operator=(const UserDatabase& other);
    UserDatabase(UserDatabase&& other) noexcept;
    UserDatabase& operator=(UserDatabase&& other) noexcept;

    List records() const { return List(this); }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // Room for `records` records and their nicks, made at once (a load).
    void reserve(std::size_t records);

    // The first record (most recently seen first) with a nick equal to `name`.
    [[nodiscard]] UserRecord* find_user(std::string_view name);
    [[nodiscard]] UserRecord* find_user_by_account(std::int32_t account);
    // find_user, and the record moved to the head.
    [[nodiscard]] UserRecord* find_user_to_front(std::string_view name);
    // find_user(name) and find_user_by_account(account).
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
    void clear();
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

    // Named edits of a stored record's fields. Like every other edit here,
    // each counts as a change.
    void set_status(UserRecord& record, int status);
    // `record` becomes Banned, by `by` (who banned) for `reason`.
    void ban(UserRecord& record, std::string by, std::string reason);
    // `record` becomes `status` (below Banned's successors only: Guest by an
    // unban or a promotion) and forgets who banned it and why.
    void lift_ban(UserRecord& record, int status);
    void set_account(UserRecord& record, std::int32_t account);
    // `nick` must be one of the record's nicks.
    void set_main_nick(UserRecord& record, std::string nick);

    // How many edits the records have had: a store whose file was written
    // at another count holds changes the file does not. Copies and moves
    // carry the count along.
    std::uint64_t changes() const { return changes_; }

    // The rights predicates: a record of at least `threshold`, or the bot's
    // own name.
    [[nodiscard]] bool has_status_at_least(std::string_view name, int threshold,
                                           std::string_view own_name);
    // A `Banned` record; the bot's own name gets no exception.
    [[nodiscard]] bool is_banned_user(std::string_view name);

  private:
    friend class NickList;
    friend class AccountField;

    std::uint32_t take_slot();
    Slot& slot_at(std::uint32_t slot) {
        return chunks_[slot >> kChunkBits][slot & ((1u << kChunkBits) - 1)];
    }
    void take_from(UserDatabase& other) noexcept;
    std::int64_t& order_of(std::uint32_t slot) { return orders_[slot]; }
    void free_all() noexcept;
    const Slot& slot_at(std::uint32_t slot) const {
        return chunks_[slot >> kChunkBits][slot & ((1u << kChunkBits) - 1)];
    }
    // The slot of `record` if this store holds it; kNone otherwise.
    std::uint32_t slot_of(const UserRecord& record) const;
    UserRecord& place(UserRecord&& record, bool at_front);
    void unlink(std::uint32_t slot);
    void link_front(std::uint32_t slot);
    void link_back(std::uint32_t slot);
    std::uint32_t find_slot(std::string_view name);

    // The nick index: an open-addressed table of (hash of the folded nick,
    // slot) pairs, one for every nick of every record. A lookup compares the
    // name with the nicks of each record whose pair matches, so a pair left
    // behind by a nick that went elsewhere can never give a wrong answer.
    struct IndexEntry {
        std::uint32_t hash = 0;
        std::uint32_t slot_plus_one = 0;  // 0: a free place
    };
    std::uint32_t hash_of(std::string_view name) const;
    void index_nick(std::uint32_t slot, std::string_view name);
    void unindex_nick(std::uint32_t slot, std::string_view name);
    void index_nicks(std::uint32_t slot);
    void unindex_nicks(std::uint32_t slot);
    void grow_index(std::size_t entries);
    // Accounts share the table: a known account is entered under a name no
    // nick can be confused with, and a hit is checked against the record's
    // account, as a nick hit is against its nicks.
    std::uint32_t account_hash(std::int32_t account) const;
    void index_account(std::uint32_t slot);
    void unindex_account(std::uint32_t slot);
    // Calls `visit(slot)` for every entry of the index with `hash`.
    template <class Visit>
    void for_each_hashed(std::uint32_t hash, Visit visit);
    // Of the records under `hash` that `holds`, the slot nearest the front;
    // kNone if none.
    template <class Holds>
    std::uint32_t nearest_front(std::uint32_t hash, Holds holds);
    // The slots of records whose account is `account` (not 0), nearest the
    // front first.
    std::vector<std::uint32_t> slots_of_account(std::int32_t account);
    // New entries wait in `pending_` and go in a few at a time, their places
    // asked of the memory first: a load adds millions, each a cache miss away.
    void flush_index();

    // Slots come in chunks of 2^kChunkBits, made as the store grows, so
    // that a record costs no allocation of its own.
    static constexpr unsigned kChunkBits = 12;
    std::vector<Slot*> chunks_;
    std::vector<Links> links_;  // by slot
    // The list place of each slot (smaller: nearer the front), kept apart:
    // only a nick listed by several records reads it.
    std::vector<std::int64_t> orders_;
    std::uint32_t slots_made_ = 0;
    std::vector<std::uint32_t> free_slots_;
    std::uint32_t head_ = kNone;
    std::uint32_t tail_ = kNone;
    std::size_t size_ = 0;
    // List places, comparable at once: the front gets ever smaller numbers,
    // the back ever larger ones.
    std::int64_t front_order_ = 0;
    std::int64_t back_order_ = 0;

    std::uint64_t changes_ = 0;

    std::vector<IndexEntry> index_;
    std::vector<IndexEntry> pending_;
    std::size_t index_used_ = 0;
    std::uint64_t hash_seed_ = 0;
};

}  // namespace channelbot
