/*
 * Keeps user records in chunks of slots that are addressed by slot number. Parallel per-slot
 * vectors hold the list links, order numbers and the changed and in-file flags. A doubly linked
 * list sets the records' order, and a NickIndex maps hashed nicks and accounts to slots. Every
 * edit passes through rewrite: for a load it adds the new record's keys to a batch, and otherwise
 * reindex and change_keys update the index with only the keys that differ; the edit is then
 * counted and the slot marked changed. Names live in a NameArena that is compacted when waste
 * grows. Removed slots go onto a free list and are reused before new ones are made.
 */
#include "db/user_database.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "db/database_file.h"

namespace channelbot {

namespace {

// The hash of a nick differs from one store to the next, so that nobody
// can choose names that all land in one place of the index.
std::uint64_t process_hash_seed() {
    // Computed once per process, on first use. The constructor mixes in each store's address, so
    // two stores in one process still hash differently.
    static const std::uint64_t seed = [] {
        std::uint64_t value = 0x9E3779B97F4A7C15ULL;
        try {
            std::random_device device;
            // Two draws from the device, one shifted into the high half. std::random_device may
            // throw when no source is available, and the catch keeps the fixed value.
            value ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (...) {
            // No source of randomness: the fixed value still works.
        }
        return value;
    }();
    return seed;
}

std::uint64_t mix(std::uint64_t x) {
    // Multiplies, then folds the product's high half into its low half, so bits from the whole
    // address reach the low bits.
    x *= 0x9E3779B97F4A7C15ULL;
    return x ^ (x >> 32);
}

// The place of the first of `list` equal to `name`; list.size() if none.
std::size_t place_of(const std::vector<std::string_view>& list, std::string_view name) {
    // Names are compared as names_equal compares them, so "Bob" is found by "bob"; the first match
    // wins.
    std::size_t i = 0;
    while (i < list.size() && !names_equal(list[i], name)) ++i;
    return i;
}

bool holds_marked_nick(const UserRecord& r) {
    for (std::string_view n : r.nicks()) {
        if (begins_with_record_marker(n)) return true;
    }
    return false;
}

bool disowns_any_of(const UserRecord& disowner, const UserRecord& owner) {
    const PackedNames disowned = disowner.disowned();
    // A record with no disowned list disowns nothing, so the owner's nicks need not be walked.
    if (disowned.empty()) return false;
    for (std::string_view n : owner.nicks()) {
        if (holds_nick(disowned, n)) return true;
    }
    return false;
}

}  // namespace

// The index seed is the process seed mixed with this object's address.
UserDatabase::UserDatabase()
    : index_(process_hash_seed() ^ mix(reinterpret_cast<std::uintptr_t>(this))) {}

UserDatabase::~UserDatabase() { free_all(); }

UserDatabase::UserDatabase(const UserDatabase& other) : UserDatabase() {
    // The arena is told how many name bytes are coming before the copy fills it.
    arena_.expect(other.arena_.in_use());
    // The copy goes through the Loader, so its index is built in a single batch at finish().
    Loader load(*this);
    load.expect(other.size());
    for (const UserRecord& r : other.records()) load.append(r);
    load.finish();
    // The counters are set after the load, because every append counts as a change and would
    // otherwise leave different numbers.
    changes_ = other.changes_;
    changes_beyond_sightings_ = other.changes_beyond_sightings_;
    // The copy is made in list order: its slots follow the other's list.
    std::uint32_t mine = head_;
    // Both lists have the same length and order, so walking them together pairs each record with
    // its copy. The flags follow the record, not the slot number, because the copy's slots are
    // numbered afresh.
    for (std::uint32_t s = other.head_; s != kNone; s = other.links_[s].next) {
        changed_[mine] = other.changed_[s];
        in_file_[mine] = other.in_file_[s];
        mine = links_[mine].next;
    }
    gone_ = other.gone_;
}

UserDatabase& UserDatabase::operator=(const UserDatabase& other) {
    if (this != &other) {
        // The copy is built first and then moved in, so if building it throws, *this is left as it
        // was.
        UserDatabase copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The default constructor gives this object an index with its own seed, and take_from swaps it
// with the other's, so each set of hashes stays with the entries made from it.
UserDatabase::UserDatabase(UserDatabase&& other) noexcept : UserDatabase() { take_from(other); }

UserDatabase& UserDatabase::operator=(UserDatabase&& other) noexcept {
    if (this != &other) {
        // This store's records and arena are released before the other's are taken.
        free_all();
        take_from(other);
    }
    return *this;
}

void UserDatabase::take_from(UserDatabase& other) noexcept {
    // Each member is exchanged with its empty value, leaving `other` an empty store whose later
    // free_all finds no chunks to release.
    chunks_ = std::exchange(other.chunks_, {});
    links_ = std::exchange(other.links_, {});
    orders_ = std::exchange(other.orders_, {});
    slots_made_ = std::exchange(other.slots_made_, 0);
    free_slots_ = std::exchange(other.free_slots_, {});
    head_ = std::exchange(other.head_, kNone);
    tail_ = std::exchange(other.tail_, kNone);
    size_ = std::exchange(other.size_, 0);
    front_order_ = std::exchange(other.front_order_, 0);
    back_order_ = std::exchange(other.back_order_, 0);
    changes_ = other.changes_;
    changes_beyond_sightings_ = other.changes_beyond_sightings_;
    changed_ = std::exchange(other.changed_, {});
    in_file_ = std::exchange(other.in_file_, {});
    gone_ = std::exchange(other.gone_, {});
    // The index and its hashes go together; the one left behind is empty.
    std::swap(index_, other.index_);
    other.index_.clear();
    // The names stay where they are: the records point at them.
    arena_ = std::move(other.arena_);
}

void UserDatabase::free_all() noexcept {
    std::allocator<UserRecord> allocator;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        // Chunk c starts at slot c << kChunkBits, matching the test take_slot makes before it
        // allocates a chunk.
        const std::uint32_t first = static_cast<std::uint32_t>(c) << kChunkBits;
        // Every chunk but the last is full. The last has only slots_made_ - first slots
        // constructed, and min caps that number at the chunk's size for the full ones. Free slots
        // are still constructed, so they are destroyed too.
        const std::uint32_t made = std::min(kChunkSlots, slots_made_ - first);
        std::destroy_n(chunks_[c], made);
        allocator.deallocate(chunks_[c], kChunkSlots);
    }
    chunks_.clear();
    links_.clear();
    orders_.clear();
    changed_.clear();
    in_file_.clear();
    slots_made_ = 0;
    free_slots_.clear();
    head_ = tail_ = kNone;
    size_ = 0;
    front_order_ = back_order_ = 0;
    index_.clear();
    // The arena goes last, because the records destroyed above pointed into it.
    arena_.clear();
}

void UserDatabase::clear() {
    // Every record goes, and the index with them, at once rather than
    // record by record.
    free_all();
    // Unlike free_all, clear is an edit: it is counted as a change like any other.
    count(Edit::change);
    // free_all emptied the free list, and this gives back its capacity as well.
    free_slots_.shrink_to_fit();
}

std::uint32_t UserDatabase::take_slot() {
    if (!free_slots_.empty()) {
        // mark_all_saved may have marked this free slot as being in the file, but the new record
        // is not, so the flag is cleared.
        std::uint32_t slot = free_slots_.back();
        free_slots_.pop_back();
        in_file_[slot] = false;
        return slot;
    }
    // A new chunk is made only when slots_made_ has filled every chunk so far.
    if ((slots_made_ >> kChunkBits) == chunks_.size()) {
        chunks_.push_back(std::allocator<UserRecord>().allocate(kChunkSlots));
    }
    // The record is constructed in place in the chunk's raw memory; free_all destroys exactly the
    // slots made.
    std::construct_at(&slot_at(slots_made_));
    // Each per-slot vector grows by one, so all of them stay slots_made_ long.
    links_.emplace_back();
    orders_.push_back(0);
    changed_.push_back(false);
    in_file_.push_back(false);
    return slots_made_++;
}

std::uint32_t UserDatabase::slot_of(const UserRecord& record) const {
    // record.id_ is only a guess at the slot, checked by address. A record that is not held in
    // this store's slot, such as a copy, gives kNone, and every edit below then does nothing.
    const std::uint32_t slot = record.id_;
    if (slot >= slots_made_) return kNone;
    return &slot_at(slot) == &record ? slot : kNone;
}

bool UserDatabase::changed_since_saved(const UserRecord& record) const {
    const std::uint32_t slot = slot_of(record);
    return slot != kNone && changed_[slot];
}

void UserDatabase::mark_all_saved() {
    changed_.assign(changed_.size(), false);
    // Free slots are marked too; a slot taken again starts unmarked.
    in_file_.assign(in_file_.size(), true);
    // The gone list describes lines in the file, and a fresh save leaves none of them behind.
    gone_.clear();
}

// ---- the one edit path ----

void UserDatabase::rewrite(std::uint32_t slot, const Fields& fields, std::optional<Names> names,
                           Edit edit, std::vector<NickIndex::Entry>* batch) {
    UserRecord& r = slot_at(slot);
    if (batch) {
        // A fresh slot of a load: nothing to lose or compare; its entries
        // join the load's, to be added at once.
        const bool written = names && write_names(slot, *names);
        r.status = fields.status;
        r.last_seen = fields.last_seen;
        r.account = fields.account;
        // Each entry stores slot + 1, because the index reads 0 as a free place.
        auto add = [&](std::uint32_t key) { batch->push_back({key, slot + 1}); };
        if (written && names->nicks) {
            // The nicks as given are the nicks stored, hashed from where
            // they lie at hand.
            for_each_key(*names->nicks, r.account, add);
        } else {
            for_each_key(r.nicks(), r.account, add);
        }
    } else {
        // Outside a load, the index is updated at once, by difference.
        reindex(slot, fields, names);
    }
    // Every edit is counted here and only here, once; a sighting is the one
    // kind a store may save late.
    count(edit);
    changed_[slot] = true;
}

void UserDatabase::reindex(std::uint32_t slot, const Fields& fields, std::optional<Names> names) {
    UserRecord& r = slot_at(slot);
    // Only a load passes the nicks unpacked: packed here for any other.
    std::string packed;
    // A nick list is packed into `packed`, which must outlive `names`, since `names` now views it.
    if (names && names->nicks) {
        UserRecord::pack_nick_part(packed, *names->nicks, names->main);
        names = Names{packed, false};
    }
    // clear() keeps the capacity of these member vectors, so repeated edits do not allocate.
    keys_gone_.clear();
    keys_came_.clear();
    auto gone = [this](std::uint32_t key) { keys_gone_.push_back(key); };
    auto came = [this](std::uint32_t key) { keys_came_.push_back(key); };
    // A record never grows beyond the cap: such a change of names is left out.
    if (names && names->bytes.size() <= UserRecord::kMostNameBytes) {
        // Read before the new names are written, perhaps over the old ones.
        const std::string_view old_nicks = r.nick_bytes();
        const std::string_view new_nicks =
            UserRecord::nicks_of_part(UserRecord::layout_of(names->bytes, names->rare).nick_part);
        // When the packed nicks are the same byte for byte, no key changes. A change only to the
        // disowned names or the ban text therefore leaves the index alone.
        if (old_nicks != new_nicks) {
            // Account 0 stands for none here, as 0 is never indexed; the account is handled
            // separately below.
            for_each_key(PackedNames(old_nicks), 0, gone);
            for_each_key(PackedNames(new_nicks), 0, came);
        }
        (void)write_names(slot, *names);
    }
    if (fields.account != r.account) {
        // An empty nick list leaves only the account's key. Going from 0 to an account adds a key
        // and removes none.
        for_each_key(PackedNames(), r.account, gone);
        for_each_key(PackedNames(), fields.account, came);
    }
    r.status = fields.status;
    r.last_seen = fields.last_seen;
    r.account = fields.account;
    if (!keys_gone_.empty() || !keys_came_.empty()) change_keys(slot);
}

void UserDatabase::change_keys(std::uint32_t slot) {
    // When nothing goes, as with a first account, the keys are plain inserts with no sort.
    if (keys_gone_.empty()) {
        for (const std::uint32_t key : keys_came_) index_.insert(key, slot);
        return;
    }
    // Only what differs: a nick respelt or moved within the record keeps its
    // entry (the index folds the letter case as names_equal does).
    std::sort(keys_gone_.begin(), keys_gone_.end());
    std::sort(keys_came_.begin(), keys_came_.end());
    std::size_t g = 0;
    std::size_t c = 0;
    // Merges the two sorted lists, and a key found in both stays. For example, gone {3,7} and came
    // {5,7} erase 3, insert 5 and keep 7. Duplicates pair off one for one, so a key held twice
    // stays held twice.
    while (g < keys_gone_.size() || c < keys_came_.size()) {
        if (c == keys_came_.size() || (g < keys_gone_.size() && keys_gone_[g] < keys_came_[c])) {
            index_.erase(keys_gone_[g++], slot);
        } else if (g == keys_gone_.size() || keys_came_[c] < keys_gone_[g]) {
            index_.insert(keys_came_[c++], slot);
        } else {
            ++g;
            ++c;
        }
    }
}

std::uint32_t UserDatabase::place(const Fields& fields, Names names, End end,
                                  std::vector<NickIndex::Entry>* batch) {
    const std::uint32_t slot = take_slot();
    // id_ lets slot_of find the slot from the record alone.
    slot_at(slot).id_ = slot;
    // Every new record passes through the one edit path and is counted as a change.
    rewrite(slot, fields, names, Edit::change, batch);
    if (end == End::front) {
        link_front(slot);
    } else {
        link_back(slot);
    }
    ++size_;
    return slot;
}

void UserDatabase::erase_record(std::uint32_t slot, std::uint32_t merged_into) {
    if (in_file_[slot]) {
        // The file still has its line: whoever restores the file by hand
        // must know to take it out.
        const UserRecord& r = slot_at(slot);
        GoneRecord gone;
        const std::string_view main = r.main_nick();
        if (!main.empty()) gone.nicks.emplace_back(main);
        for (std::string_view n : r.nicks()) {
            if (n != main) gone.nicks.emplace_back(n);
        }
        // Notes which record it was merged into, by that record's main nick at this moment.
        if (merged_into != kNone) gone.merged_into = std::string(slot_at(merged_into).main_nick());
        gone_.push_back(std::move(gone));
        in_file_[slot] = false;
    }
    // Empty fields and names go through the one edit path, so every nick key and the account key
    // leave the index and the removal is counted.
    rewrite(slot, Fields{}, Names{});
    unlink(slot);
    --size_;
    // The slot stays constructed but holds no names, ready for take_slot to reuse.
    slot_at(slot) = UserRecord();
    orders_[slot] = 0;
    // A removed record cannot be listed among the changed ones: it has no
    // line left to give.
    changed_[slot] = false;
    free_slots_.push_back(slot);
}

// Takes either of two forms: a list of nicks with its main nick, encoded straight into the arena,
// or bytes already packed, which are copied. Past kMostNameBytes nothing is written and the result
// is false.
bool UserDatabase::write_names(std::uint32_t slot, const Names& names) {
    if (names.nicks) {
        const std::size_t size = UserRecord::nick_part_bytes(*names.nicks, names.main);
        if (size > UserRecord::kMostNameBytes) return false;
        char* at = names_room(slot, size, false);
        if (size != 0) UserRecord::write_nick_part(at, *names.nicks, names.main);
        return true;
    }
    if (names.bytes.size() > UserRecord::kMostNameBytes) return false;
    char* at = names_room(slot, names.bytes.size(), names.rare);
    if (!names.bytes.empty()) std::memcpy(at, names.bytes.data(), names.bytes.size());
    return true;
}

// New names that fit within the old ones are written in place, and the surplus is passed to the
// arena's release. Otherwise new room is taken and all the old bytes are released. Live bytes are
// moved only by compact_names.
char* UserDatabase::names_room(std::uint32_t slot, std::size_t size, bool rare) {
    UserRecord& r = slot_at(slot);
    const std::size_t old = r.names_bytes();
    char* at = const_cast<char*>(r.names_);
    if (size <= old) {
        // For example, 40 old bytes and 30 new ones release 10.
        arena_.release(old - size);
    } else {
        at = arena_.allocate(size);
        arena_.release(old);
    }
    // An empty name part holds no pointer.
    r.names_ = size == 0 ? nullptr : at;
    // bits_ carries the size together with the kRare flag.
    r.bits_ = static_cast<std::uint32_t>(size) | (rare ? UserRecord::kRare : 0);
    return at;
}

// Copies the names of each listed record, in list order, into one new arena. Released bytes are
// left behind, and every record points at its new bytes before the old arena goes.
void UserDatabase::compact_names() {
    NameArena fresh;
    fresh.expect(arena_.in_use());
    for (std::uint32_t s = head_; s != kNone; s = links_[s].next) {
        UserRecord& r = slot_at(s);
        const std::size_t size = r.names_bytes();
        if (size == 0) continue;
        char* at = fresh.allocate(size);
        std::memcpy(at, r.names_, size);
        r.names_ = at;
    }
    arena_ = std::move(fresh);
}

void UserDatabase::compact_names_if_wasteful() {
    constexpr std::size_t kLittle = 1024 * 1024;
    // Compaction needs both more than 1 MiB wasted and waste at least equal to the live bytes. For
    // example, 3 MiB wasted beside 2 MiB in use compacts, while 1.5 MiB beside 5 MiB does not.
    if (arena_.wasted() > kLittle && arena_.wasted() >= arena_.in_use()) compact_names();
}

// The front always gets ever lower order numbers and the back ever higher ones. Along the list the
// orders therefore only rise, and two slots' orders tell which is nearer the front without a walk.
void UserDatabase::link_front(std::uint32_t slot) {
    Links& s = links_[slot];
    s.prev = kNone;
    s.next = head_;
    if (head_ != kNone) {
        links_[head_].prev = slot;
    } else {
        tail_ = slot;
    }
    head_ = slot;
    // For example, with front_order_ at 0, the first record put at the front gets -1 and the next
    // gets -2.
    orders_[slot] = --front_order_;
}

void UserDatabase::link_back(std::uint32_t slot) {
    Links& s = links_[slot];
    s.next = kNone;
    s.prev = tail_;
    if (tail_ != kNone) {
        links_[tail_].next = slot;
    } else {
        head_ = slot;
    }
    tail_ = slot;
    orders_[slot] = ++back_order_;
}

void UserDatabase::unlink(std::uint32_t slot) {
    Links& s = links_[slot];
    if (s.prev != kNone) {
        links_[s.prev].next = s.next;
    } else {
        head_ = s.next;
    }
    if (s.next != kNone) {
        links_[s.next].prev = s.prev;
    } else {
        tail_ = s.prev;
    }
    // Cleared so a removed slot keeps no links into the list.
    s.prev = s.next = kNone;
}

void UserDatabase::lift(std::uint32_t slot) {
    // The head already has the lowest order, so it keeps it.
    if (slot == head_) return;
    unlink(slot);
    link_front(slot);
}

// ---- the index ----

template <class Holds>
std::uint32_t UserDatabase::nearest_front(std::uint32_t hash, Holds holds) const {
    std::uint32_t best = kNone;
    std::int64_t best_order = 0;
    index_.for_each(hash, [&](std::uint32_t slot) {
        // Several records may hold one nick (a file edited by hand) or one
        // account: the one nearest the front wins, as a walk of the list
        // would find it.
        if (best != kNone && orders_[slot] >= best_order) return;
        // The cheap order check runs first. holds then rules out another name that happens to
        // share the hash.
        if (!holds(slot_at(slot))) return;
        best = slot;
        best_order = orders_[slot];
    });
    return best;
}

// Other names' keys may share this hash, so each slot's account is checked. The result is sorted
// front first by order.
std::vector<std::uint32_t> UserDatabase::slots_of_account(std::int32_t account) const {
    std::vector<std::uint32_t> found;
    index_.for_each(index_.account_hash(account), [&](std::uint32_t slot) {
        if (slot_at(slot).account == account) found.push_back(slot);
    });
    std::sort(found.begin(), found.end(),
              [this](std::uint32_t a, std::uint32_t b) { return orders_[a] < orders_[b]; });
    return found;
}

std::uint32_t UserDatabase::find_slot(std::string_view name) const {
    // holds_nick confirms the name, since the index only narrows the search by hash.
    return nearest_front(index_.hash_of(name),
                         [name](const UserRecord& r) { return holds_nick(r.nicks(), name); });
}

// ---- lookups ----

const UserRecord* UserDatabase::find_user(std::string_view name) const {
    const std::uint32_t slot = find_slot(name);
    return slot == kNone ? nullptr : &slot_at(slot);
}

const UserRecord* UserDatabase::find_user_by_account(std::int32_t account) const {
    if (account != 0) {
        const std::uint32_t slot =
            nearest_front(index_.account_hash(account),
                          [account](const UserRecord& r) { return r.account == account; });
        return slot == kNone ? nullptr : &slot_at(slot);
    }
    // Most records have no account yet: 0 is not indexed.
    for (std::uint32_t s = head_; s != kNone; s = links_[s].next) {
        // The first record found from the front without an account is the one returned.
        if (slot_at(s).account == account) return &slot_at(s);
    }
    return nullptr;
}

UserDatabase::NameAndAccount UserDatabase::find_user_and_account(std::string_view name,
                                                                 std::int32_t account) const {
    // The two lookups are independent and may find two different records, one record, or none.
    return NameAndAccount{find_user(name), find_user_by_account(account)};
}

const UserRecord* UserDatabase::find_merge_partner(const UserRecord& record,
                                                   std::int32_t account) const {
    // Goes through the account's records front first and returns the first other record that is
    // not kept apart.
    if (account != 0) {
        for (const std::uint32_t s : slots_of_account(account)) {
            const UserRecord& other = slot_at(s);
            if (&other != &record && !records_kept_apart(record, other)) return &other;
        }
        return nullptr;
    }
    // Without an account key, every record is walked from the front.
    for (std::uint32_t s = head_; s != kNone; s = links_[s].next) {
        const UserRecord& other = slot_at(s);
        if (&other != &record && other.account == account && !records_kept_apart(record, other)) {
            return &other;
        }
    }
    return nullptr;
}

bool UserDatabase::has_status_at_least(std::string_view name, int threshold,
                                       std::string_view own_name) const {
    // A known record at or above the threshold counts. The bot's own name also counts, even when
    // it has no record.
    if (const UserRecord* r = find_user(name); r && r->status >= threshold) return true;
    return names_equal(name, own_name);
}

bool UserDatabase::is_banned_user(std::string_view name) const {
    const UserRecord* r = find_user(name);
    return r && r->status == Banned;
}

std::optional<std::string_view> UserDatabase::listed_nick(const UserRecord& record,
                                                          std::string_view name) {
    return channelbot::listed_nick(record, name);
}

bool UserDatabase::records_kept_apart(const UserRecord& a, const UserRecord& b) {
    // Two records that are both above or below Guest, neither being a Guest, are never merged.
    if (a.status != Guest && b.status != Guest) return true;
    // A merge makes the absorbed record's nicks plain nicks of the other,
    // and a name with a file marker is stored safely only as a main nick.
    if (holds_marked_nick(a) || holds_marked_nick(b)) return true;
    // Either record disowning one of the other's nicks keeps the two apart.
    return disowns_any_of(b, a) || disowns_any_of(a, b);
}

// ---- adding and removing ----

const UserRecord& UserDatabase::add_front(UserRecord record) {
    // The record's packed bytes and its rare flag are passed as they are.
    const Names names{record.bytes(), (record.bits_ & UserRecord::kRare) != 0};
    return slot_at(place(fields_of(record), names, End::front));
}

const UserRecord& UserDatabase::add_back(UserRecord record) {
    const Names names{record.bytes(), (record.bits_ & UserRecord::kRare) != 0};
    return slot_at(place(fields_of(record), names, End::back));
}

void UserDatabase::add_all_back(const std::vector<UserRecord>& records) {
    Loader load(*this);
    load.expect(records.size());
    for (const UserRecord& r : records) load.append(r);
}

UserDatabase::Loader::Loader(UserDatabase& db) : db_(db) {}

void UserDatabase::Loader::expect(std::size_t records) {
    // Room for the slots ahead, so a load does not grow these vectors one record at a time.
    db_.links_.reserve(db_.links_.size() + records);
    db_.orders_.reserve(db_.orders_.size() + records);
    db_.changed_.reserve(db_.changed_.size() + records);
    // Two or three entries a record is usual: nicks and an account.
    entries_.reserve(entries_.size() + 2 * records);
}

void UserDatabase::Loader::append(int status, Ticks last_seen, std::int32_t account,
                                  const std::vector<std::string_view>& nicks, std::string_view main,
                                  const std::vector<std::string_view>& disowned,
                                  std::optional<std::string_view> banned_by,
                                  std::optional<std::string_view> ban_reason) {
    const Fields fields{status, last_seen, account};
    // A record with no disowned names and no ban data needs no full encoding.
    if (disowned.empty() && !banned_by && !ban_reason) {
        // Most records: the nick part is all there is, written in place.
        Names names;
        // Views the caller's vector; place has finished with it before append returns.
        names.nicks = &nicks;
        names.main = main;
        (void)db_.place(fields, names, End::back, &entries_);
        return;
    }
    // The Loader's scratch strings are reused from one record to the next.
    nick_part_.clear();
    UserRecord::pack_nick_part(nick_part_, nicks, main);
    disowned_.clear();
    for (std::string_view n : disowned) PackedNames::append(disowned_, n);
    // encode_into builds the whole name part in names_, and its result becomes the record's kRare
    // flag.
    const bool rare = UserRecord::encode_into(names_, nick_part_, disowned_, banned_by, ban_reason);
    (void)db_.place(fields, Names{names_, rare}, End::back, &entries_);
}

void UserDatabase::Loader::append(const UserRecord& record) {
    const Names names{record.bytes(), (record.bits_ & UserRecord::kRare) != 0};
    (void)db_.place(fields_of(record), names, End::back, &entries_);
}

void UserDatabase::Loader::finish() {
    // Room asked for by expect() and never used is given back.
    auto trim = [](auto& v) {
        // A vector is trimmed only when more than an eighth of its room is unused. For example,
        // 1000 slots in room for 1200 are trimmed, but in room for 1100 they are kept.
        if (v.capacity() - v.size() > v.size() / 8) v.shrink_to_fit();
    };
    trim(db_.links_);
    trim(db_.orders_);
    if (entries_.empty()) return;
    // Keys enter the index only here, so lookups made before finish() do not see the loaded
    // records.
    db_.index_.insert_all(entries_);
    entries_.clear();
    entries_.shrink_to_fit();
}

const UserRecord& UserDatabase::add_new(std::string_view name, int status, Ticks now) {
    UserRecord r;
    r.status = status;
    r.last_seen = now;
    // The name is both the record's only nick and its main nick.
    r.set_nicks({name}, name);
    // New records go to the front, so lookups prefer them over older holders of the same name.
    return add_front(std::move(r));
}

void UserDatabase::remove(const UserRecord& record) {
    const std::uint32_t slot = slot_of(record);
    if (slot != kNone) erase_record(slot);
}

std::size_t UserDatabase::remove_guests_unseen_for(std::int64_t limit_seconds, Ticks now) {
    std::size_t removed = 0;
    for (std::uint32_t s = head_; s != kNone;) {
        const UserRecord& r = slot_at(s);
        // The next slot is read first, because erase_record unlinks s.
        const std::uint32_t next = links_[s].next;
        if (r.status == Guest && seconds_between(r.last_seen, now) > limit_seconds) {
            erase_record(s);
            ++removed;
        }
        s = next;
    }
    return removed;
}

// ---- edits of a record ----

void UserDatabase::touch_user(const UserRecord& record, std::string_view name, Ticks now) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    const UserRecord& r = slot_at(slot);
    Fields fields = fields_of(r);
    fields.last_seen = now;
    std::vector<std::string_view> nicks = r.nicks().listed();
    const std::size_t i = place_of(nicks, name);
    // Already at the head and spelt alike (or not listed): no names to write.
    if (i == nicks.size() || (i == 0 && nicks[0] == name)) {
        // Only last_seen changes, and the edit is counted as a sighting.
        rewrite(slot, fields, std::nullopt, Edit::sighting);
    } else {
        nicks.erase(nicks.begin() + static_cast<std::ptrdiff_t>(i));
        nicks.insert(nicks.begin(), name);
        const std::string_view main = r.main_nick();
        const UserRecord::Encoded names =
            r.with_nicks(nicks, names_equal(name, main) ? name : main);
        rewrite(slot, fields, names_of(names), Edit::sighting);
    }
    // Every sighting moves the record to the front of the list with a new, lowest order.
    lift(slot);
}

void UserDatabase::take_letter_case(const UserRecord& record, std::string_view name) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    const UserRecord& r = slot_at(slot);
    std::vector<std::string_view> nicks = r.nicks().listed();
    bool changed = false;
    for (std::string_view& nick : nicks) {
        // Every listed nick equal to `name` but spelt differently takes its spelling. Nothing is
        // written when all spellings already match.
        if (names_equal(nick, name) && nick != name) {
            nick = name;
            changed = true;
        }
    }
    if (changed) {
        rewrite(slot, fields_of(r), names_of(r.with_nicks(nicks, r.main_nick())), Edit::sighting);
    }
}

void UserDatabase::set_status(const UserRecord& record, int status) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    Fields fields = fields_of(record);
    fields.status = status;
    rewrite(slot, fields, std::nullopt);
}

void UserDatabase::ban(const UserRecord& record, std::string_view by, std::string_view reason) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    Fields fields = fields_of(record);
    fields.status = Banned;
    // Ban data lives in the name part, so the names are rewritten together with it.
    rewrite(slot, fields, names_of(record.with_ban_data(by, reason)));
}

void UserDatabase::lift_ban(const UserRecord& record, int status) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    Fields fields = fields_of(record);
    fields.status = status;
    rewrite(slot, fields, names_of(record.with_ban_data(std::nullopt, std::nullopt)));
}

void UserDatabase::set_last_seen(const UserRecord& record, Ticks when) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    Fields fields = fields_of(record);
    fields.last_seen = when;
    rewrite(slot, fields, std::nullopt);
}

void UserDatabase::set_account(const UserRecord& record, std::int32_t account) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    Fields fields = fields_of(record);
    fields.account = account;
    rewrite(slot, fields, std::nullopt);
}

void UserDatabase::set_main_nick(const UserRecord& record, std::string_view nick) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    rewrite(slot, fields_of(record), names_of(record.with_nicks(record.nicks().listed(), nick)));
}

bool UserDatabase::move_nick(const UserRecord& from, const UserRecord& into,
                             std::string_view name) {
    const std::uint32_t from_slot = slot_of(from);
    const std::uint32_t into_slot = slot_of(into);
    // For a record not held in this store nothing moves, and the result reports that `from`
    // remains.
    if (from_slot == kNone || into_slot == kNone) return true;
    const UserRecord& f = slot_at(from_slot);
    const UserRecord& t = slot_at(into_slot);
    std::vector<std::string_view> from_nicks = f.nicks().listed();
    const std::size_t at = place_of(from_nicks, name);
    if (at == from_nicks.size()) return true;
    // The nick as `from` spelt it, kept while `from` changes.
    const std::string moved(from_nicks[at]);
    from_nicks.erase(from_nicks.begin() + static_cast<std::ptrdiff_t>(at));
    if (from_slot == into_slot) {
        // Moved within one record: to the head of its nicks, the record kept.
        from_nicks.insert(from_nicks.begin(), moved);
        rewrite(from_slot, fields_of(f), names_of(f.with_nicks(from_nicks, f.main_nick())));
        return true;
    }
    bool from_remains = true;
    // When `from` loses its last nick it is removed, and the removal records that it went into
    // `into`.
    if (from_nicks.empty()) {
        erase_record(from_slot, into_slot);
        from_remains = false;
    } else {
        const std::string_view main = f.main_nick();
        // When the moved nick was the main nick, the next nick of `from` becomes its main nick.
        const std::string_view new_main = names_equal(main, name) ? from_nicks.front() : main;
        rewrite(from_slot, fields_of(f), names_of(f.with_nicks(from_nicks, new_main)));
    }
    std::vector<std::string_view> into_nicks = t.nicks().listed();
    // The moved nick heads the list of `into`. If `into` had disowned it, it is taken off that
    // list.
    into_nicks.insert(into_nicks.begin(), moved);
    UserRecord::NamesEdit edit;
    edit.nicks = &into_nicks;
    edit.main = t.main_nick();
    std::vector<std::string_view> disowned = t.disowned().listed();
    const std::size_t d = place_of(disowned, moved);
    if (d < disowned.size()) {
        disowned.erase(disowned.begin() + static_cast<std::ptrdiff_t>(d));
        edit.disowned = &disowned;
    }
    rewrite(into_slot, fields_of(t), names_of(t.edited(edit)));
    return from_remains;
}

bool UserDatabase::disown_nick(const UserRecord& record, std::string_view name) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return false;
    const UserRecord& r = slot_at(slot);
    std::vector<std::string_view> nicks = r.nicks().listed();
    const std::size_t at = place_of(nicks, name);
    if (at == nicks.size()) return false;
    // Keeps the spelling as stored, not as asked for.
    const std::string_view entry = nicks[at];
    nicks.erase(nicks.begin() + static_cast<std::ptrdiff_t>(at));
    const std::string_view main = r.main_nick();
    const bool main_goes = names_equal(main, entry);
    std::vector<std::string_view> disowned = r.disowned().listed();
    // The newest disowned name comes first.
    disowned.insert(disowned.begin(), entry);
    UserRecord::NamesEdit edit;
    edit.nicks = &nicks;
    // When the main nick is disowned, the next nick becomes the main nick, or there is none when
    // the list is empty.
    edit.main = main_goes ? (nicks.empty() ? std::string_view() : nicks.front()) : main;
    edit.disowned = &disowned;
    rewrite(slot, fields_of(r), names_of(r.edited(edit)));
    return true;
}

void UserDatabase::merge_records(const UserRecord& from, const UserRecord& into) {
    const std::uint32_t from_slot = slot_of(from);
    const std::uint32_t into_slot = slot_of(into);
    if (from_slot == kNone || into_slot == kNone || from_slot == into_slot) return;
    // What goes over, taken before `from` is removed.
    const UserRecord gone = slot_at(from_slot);
    erase_record(from_slot, into_slot);
    const UserRecord& t = slot_at(into_slot);

    Fields fields = fields_of(t);
    // Banned wins over any status; otherwise the higher status stays. The account of `into` is
    // kept unless it has none.
    fields.status =
        (gone.status == Banned || t.status == Banned) ? Banned : std::max(gone.status, t.status);
    if (t.account == 0) fields.account = gone.account;

    // One after another at the head: the absorbed nicks end up reversed, in
    // front of the record's own.
    const std::vector<std::string_view> gone_nicks = gone.nicks().listed();
    std::vector<std::string_view> nicks(gone_nicks.rbegin(), gone_nicks.rend());
    for (std::string_view n : t.nicks()) nicks.push_back(n);
    UserRecord::NamesEdit edit;
    edit.nicks = &nicks;
    edit.main = t.main_nick();
    std::vector<std::string_view> disowned;
    if (!gone.disowned().empty()) {
        disowned = t.disowned().listed();
        for (std::string_view n : gone.disowned()) {
            // Disowned names of `from` that are not already listed are added at the head.
            if (place_of(disowned, n) == disowned.size()) disowned.insert(disowned.begin(), n);
        }
        edit.disowned = &disowned;
    }
    rewrite(into_slot, fields, names_of(t.edited(edit)));
}

}  // namespace channelbot
