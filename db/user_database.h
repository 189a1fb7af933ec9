#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/name_arena.h"
#include "db/nick_index.h"
#include "db/user_record.h"
#include "platform/clock.h"

namespace channelbot {

// The records, most recently seen first, and every edit of them. Outside
// code reads records through const references and changes them only
// through the named edits here. Each goes through one private rewrite of
// the record, which keeps the index of nicks and accounts exact, counts the
// change (so that the owner of the file can tell whether a save is due) and
// marks the record as changed since the last save. Records live in chunks of slots linked in list
// order; a reference to a record stays valid until that record is removed.
//
// The records' names lie side by side in an arena the store owns. A view
// of a name that a record gives out (a nick, the main nick, ban data) stays
// valid until the next edit of the store: an edit may rewrite a record's
// names in place or move them elsewhere. Names that were moved or removed
// leave waste behind, which only compact_names() (or
// compact_names_if_wasteful()) gives back; it moves every name, so the
// owner calls it only where nobody holds a view of one, between two lines.
class UserDatabase {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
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
        const UserRecord& operator*() const { return db_->slot_at(slot_); }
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

    // The first record (most recently seen first) with a nick equal to `name`.
    [[nodiscard]] const UserRecord* find_user(std::string_view name) const;
    [[nodiscard]] const UserRecord* find_user_by_account(std::int32_t account) const;
    // find_user(name) and find_user_by_account(account).
    struct NameAndAccount {
        const UserRecord* by_name = nullptr;
        const UserRecord* by_account = nullptr;
    };
    [[nodiscard]] NameAndAccount find_user_and_account(std::string_view name,
                                                       std::int32_t account) const;
    // The first record other than `record` that holds `account` and that
    // records_kept_apart does not keep apart from it; none if there is none.
    [[nodiscard]] const UserRecord* find_merge_partner(const UserRecord& record,
                                                       std::int32_t account) const;

    const UserRecord& add_front(UserRecord record);
    const UserRecord& add_back(UserRecord record);
    // Records at the back in the order given: the index is sized once for
    // all of them.
    void add_all_back(const std::vector<UserRecord>& records);

    // A load: records appended at the back one at a time, each placed as
    // any new record is, but the index filled for all of them at once by
    // finish() (or when the loader goes).
    class Loader {
      public:
        explicit Loader(UserDatabase& db);
        // About `records` will come: room is made for them at once.
        void expect(std::size_t records);
        ~Loader() { finish(); }
        Loader(const Loader&) = delete;
        Loader& operator=(const Loader&) = delete;

        // One record as a file line lists it: its nicks, its main nick (one
        // of them, or another name, or none), its disowned nicks and its
        // ban data.
        void append(int status, Ticks last_seen, std::int32_t account,
                    const std::vector<std::string_view>& nicks, std::string_view main,
                    const std::vector<std::string_view>& disowned,
                    std::optional<std::string_view> banned_by,
                    std::optional<std::string_view> ban_reason);
        // A copy of `record`.
        void append(const UserRecord& record);
        void finish();

      private:
        UserDatabase& db_;
        // What the index gains, filled at finish().
        std::vector<NickIndex::Entry> entries_;
        std::string nick_part_;
        std::string disowned_;
        std::string names_;
    };
    // A new record for a first sighting (or the owner): one nick, at the head.
    const UserRecord& add_new(std::string_view name, int status, Ticks now);
    void remove(const UserRecord& record);
    void clear();
    // Removes every Guest record not seen for more than `limit_seconds`;
    // returns how many went.
    std::size_t remove_guests_unseen_for(std::int64_t limit_seconds, Ticks now);

    // A known user was just seen under `name`: its nick goes to the head of
    // the record's nicks (in the letter case given), the record to the head
    // of the store.
    void touch_user(const UserRecord& record, std::string_view name, Ticks now);
    // Every nick of `record` equal to `name` takes the letter case of `name`.
    void take_letter_case(const UserRecord& record, std::string_view name);

    // The nick of `record` equal to `name`, as stored; none if not listed.
    [[nodiscard]] static std::optional<std::string_view> listed_nick(const UserRecord& record,
                                                                     std::string_view name);
    // Moves the nick `name` (which `from` must list) to the head of `into`'s
    // nicks and out of its disowned list. A `from` left without nicks could
    // never be found again and is removed (false is returned; references to
    // it are then invalid); otherwise its main nick moves on if it was `name`.
    // A nick moved within one record goes to the head of its nicks.
    bool move_nick(const UserRecord& from, const UserRecord& into, std::string_view name);
    // Moves the nick `name` from `record`'s nicks to the head of its disowned
    // list; false if it is not listed. The main nick moves on to the most
    // recent nick left if it was `name`; the caller keeps one nick listed.
    [[nodiscard]] bool disown_nick(const UserRecord& record, std::string_view name);
    // Two records that may never become one: both above Guest, either
    // holding a nick with a file marker, or either disowning a nick of the
    // other.
    [[nodiscard]] static bool records_kept_apart(const UserRecord& a, const UserRecord& b);
    // `from` becomes part of `into` and is removed: the stronger status
    // (Banned wins), the account if `into` had none, `from`'s nicks reversed
    // in front of `into`'s, its disowned nicks added to `into`'s.
    void merge_records(const UserRecord& from, const UserRecord& into);

    void set_status(const UserRecord& record, int status);
    // `record` becomes Banned, by `by` (who banned) for `reason`.
    void ban(const UserRecord& record, std::string_view by, std::string_view reason);
    // `record` becomes `status` and forgets who banned it and why.
    void lift_ban(const UserRecord& record, int status);
    void set_account(const UserRecord& record, std::int32_t account);
    // The time alone, where the list order is kept (a record put in place
    // as a file would have it); touch_user is the sighting.
    void set_last_seen(const UserRecord& record, Ticks when);
    // `nick` must be one of the record's nicks.
    void set_main_nick(const UserRecord& record, std::string_view nick);

    // How many edits the records have had: a store whose file was written
    // at another count holds changes the file does not. Copies and moves
    // carry the count along.
    std::uint64_t changes() const { return changes_; }
    // The same, but for sightings (touch_user, take_letter_case): a store
    // may save those late, never the others.
    std::uint64_t changes_beyond_sightings() const { return changes_beyond_sightings_; }
    // Whether `record` was made or edited since mark_all_saved(): the
    // records whose lines a file written before then lacks. A record
    // removed since cannot be told: it is gone with its mark. Copies and
    // moves carry the marks along.
    [[nodiscard]] bool changed_since_saved(const UserRecord& record) const;
    // The owner's file now holds every record as it stands.
    void mark_all_saved();
    // A record the owner's file held at the last mark_all_saved() that has
    // gone since: its nicks (the main nick first) and, when it was merged
    // into another record (an account's records made one, a nick moved to
    // another's record), that record's main nick. Records made since and
    // gone again are not among them: the file never held them.
    struct GoneRecord {
        std::vector<std::string> nicks;
        std::optional<std::string> merged_into;
    };
    // In the order they went. Copies and moves carry them along.
    [[nodiscard]] const std::vector<GoneRecord>& gone_since_saved() const { return gone_; }

    // Copies every name in use into a fresh arena, in list order, and frees
    // the old one: every view of a name given out before is invalid after.
    void compact_names();
    // compact_names() when the waste is at least as large as what is in use
    // (and more than a little): the memory stays within twice the names.
    void compact_names_if_wasteful();
    // Bytes of the arena in use, and given up by names moved or removed.
    std::size_t name_bytes_in_use() const { return arena_.in_use(); }
    std::size_t name_bytes_wasted() const { return arena_.wasted(); }
    // Entries of the index of nicks and accounts: one for each nick and one
    // for each account (other than 0) of every record.
    std::size_t index_entries() const { return index_.size(); }

    // The rights predicates: a record of at least `threshold`, or the bot's
    // own name.
    [[nodiscard]] bool has_status_at_least(std::string_view name, int threshold,
                                           std::string_view own_name) const;
    // A `Banned` record; the bot's own name gets no exception.
    [[nodiscard]] bool is_banned_user(std::string_view name) const;

  private:
    // Slots come in chunks of 2^kChunkBits, made as the store grows, so
    // that a record costs no allocation of its own.
    static constexpr unsigned kChunkBits = 12;
    static constexpr std::uint32_t kChunkSlots = 1u << kChunkBits;

    UserRecord& slot_at(std::uint32_t slot) {
        return chunks_[slot >> kChunkBits][slot & (kChunkSlots - 1)];
    }
    const UserRecord& slot_at(std::uint32_t slot) const {
        return chunks_[slot >> kChunkBits][slot & (kChunkSlots - 1)];
    }
    // The slot of `record` if this store holds it; kNone otherwise.
    std::uint32_t slot_of(const UserRecord& record) const;

    std::uint32_t take_slot();
    void take_from(UserDatabase& other) noexcept;
    void free_all() noexcept;

    // The plain fields of a record, as an edit leaves them.
    struct Fields {
        int status = Guest;
        Ticks last_seen = 0;
        std::int32_t account = 0;
    };
    static Fields fields_of(const UserRecord& r) {
        return Fields{r.status, r.last_seen, r.account};
    }
    // A record's names as bytes, and whether they hold rare parts; or, for
    // the common record of a load (no rare parts), its nicks and main nick,
    // packed straight into the arena.
    struct Names {
        std::string_view bytes;
        bool rare = false;
        const std::vector<std::string_view>* nicks = nullptr;
        std::string_view main = {};
    };
    static Names names_of(const UserRecord::Encoded& encoded) {
        return Names{encoded.bytes, encoded.rare};
    }

    // What an edit is, for the count: a sighting (a known user seen: the
    // last-seen time, the list order, the nicks' order and letter case),
    // which a store may save late, or any other change.
    enum class Edit { change, sighting };
    // The one way a stored record changes, is made (a fresh slot, empty)
    // and is emptied before its slot is freed: its fields become `fields`,
    // its names `names` when given (left as they are when they would pass
    // the cap); the index loses and gains the entries of exactly what
    // changed (nicks, account), or, for a fresh slot of a load, its entries
    // go to `batch` for the loader to add at once; the change is counted
    // once, as `edit` says, and the record marked as changed since the last
    // save. The list order is the caller's.
    void rewrite(std::uint32_t slot, const Fields& fields, std::optional<Names> names,
                 Edit edit = Edit::change, std::vector<NickIndex::Entry>* batch = nullptr);
    void count(Edit edit) {
        ++changes_;
        if (edit == Edit::change) ++changes_beyond_sightings_;
    }
    // The record's names, fields and index entries as rewrite() leaves
    // them, for a record in the index: what it loses and gains is worked out
    // from its names and account before and after.
    void reindex(std::uint32_t slot, const Fields& fields, std::optional<Names> names);
    // The index loses the keys in keys_gone_ and gains those in keys_came_
    // for `slot`, but for keys in both.
    void change_keys(std::uint32_t slot);
    // rewrite() to the empty record, out of the list, its slot freed; noted
    // among the records gone (merged into the record at `merged_into`) when
    // the file held it.
    void erase_record(std::uint32_t slot, std::uint32_t merged_into = kNone);
    // A record made in a fresh slot, placed at the front or the back.
    enum class End { front, back };
    std::uint32_t place(const Fields& fields, Names names, End end,
                        std::vector<NickIndex::Entry>* batch = nullptr);
    // What the index holds for a record: an entry for each of `nicks`, and
    // one for `account` unless it is 0. Every placement, edit and removal,
    // the load's included, decides what to index through here.
    template <class Nicks, class Visit>
    void for_each_key(const Nicks& nicks, std::int32_t account, Visit visit) const {
        for (std::string_view n : nicks) visit(index_.hash_of(n));
        if (account != 0) visit(index_.account_hash(account));
    }

    // Room for `size` bytes of names of a stored record (its old names' place
    // when they fit), the record pointed at it; the caller writes them.
    char* names_room(std::uint32_t slot, std::size_t size, bool rare);
    // The record at `slot` takes `names`; false (nothing written) when they
    // would pass the cap.
    bool write_names(std::uint32_t slot, const Names& names);
    void unlink(std::uint32_t slot);
    void link_front(std::uint32_t slot);
    void link_back(std::uint32_t slot);
    // The record goes to the head of the list (counted by the caller).
    void lift(std::uint32_t slot);

    // Of the records under `hash` that `holds`, the slot nearest the front;
    // kNone if none.
    template <class Holds>
    std::uint32_t nearest_front(std::uint32_t hash, Holds holds) const;
    std::uint32_t find_slot(std::string_view name) const;
    // The slots of records whose account is `account` (not 0), nearest the
    // front first.
    std::vector<std::uint32_t> slots_of_account(std::int32_t account) const;

    std::vector<UserRecord*> chunks_;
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
    std::uint64_t changes_beyond_sightings_ = 0;
    // By slot: made or edited since mark_all_saved().
    std::vector<bool> changed_;
    // By slot: the record was there at the last mark_all_saved().
    std::vector<bool> in_file_;
    std::vector<GoneRecord> gone_;
    NickIndex index_;
    NameArena arena_;
    // The keys a rewrite takes out of the index and puts in: kept between
    // edits, so that an edit costs no allocation.
    std::vector<std::uint32_t> keys_gone_;
    std::vector<std::uint32_t> keys_came_;
};

}  // namespace channelbot
