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
    static const std::uint64_t seed = [] {
        std::uint64_t value = 0x9E3779B97F4A7C15ULL;
        try {
            std::random_device device;
            value ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (...) {
            // No source of randomness: the fixed value still works.
        }
        return value;
    }();
    return seed;
}

std::uint64_t mix(std::uint64_t x) {
    x *= 0x9E3779B97F4A7C15ULL;
    return x ^ (x >> 32);
}

// The place of the first of `list` equal to `name`; list.size() if none.
std::size_t place_of(const std::vector<std::string_view>& list, std::string_view name) {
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
    if (disowned.empty()) return false;
    for (std::string_view n : owner.nicks()) {
        if (holds_nick(disowned, n)) return true;
    }
    return false;
}

}  // namespace

UserDatabase::UserDatabase()
    : index_(process_hash_seed() ^ mix(reinterpret_cast<std::uintptr_t>(this))) {}

UserDatabase::~UserDatabase() { free_all(); }

UserDatabase::UserDatabase(const UserDatabase& other) : UserDatabase() {
    arena_.expect(other.arena_.in_use());
    Loader load(*this);
    load.expect(other.size());
    for (const UserRecord& r : other.records()) load.append(r);
    load.finish();
    changes_ = other.changes_;
}

UserDatabase& UserDatabase::operator=(const UserDatabase& other) {
    if (this != &other) {
        UserDatabase copy(other);
        *this = std::move(copy);
    }
    return *this;
}

UserDatabase::UserDatabase(UserDatabase&& other) noexcept : UserDatabase() { take_from(other); }

UserDatabase& UserDatabase::operator=(UserDatabase&& other) noexcept {
    if (this != &other) {
        free_all();
        take_from(other);
    }
    return *this;
}

void UserDatabase::take_from(UserDatabase& other) noexcept {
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
    // The index and its hashes go together; the one left behind is empty.
    std::swap(index_, other.index_);
    other.index_.clear();
    // The names stay where they are: the records point at them.
    arena_ = std::move(other.arena_);
}

void UserDatabase::free_all() noexcept {
    std::allocator<UserRecord> allocator;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const std::uint32_t first = static_cast<std::uint32_t>(c) << kChunkBits;
        const std::uint32_t made = std::min(kChunkSlots, slots_made_ - first);
        std::destroy_n(chunks_[c], made);
        allocator.deallocate(chunks_[c], kChunkSlots);
    }
    chunks_.clear();
    links_.clear();
    orders_.clear();
    slots_made_ = 0;
    free_slots_.clear();
    head_ = tail_ = kNone;
    size_ = 0;
    front_order_ = back_order_ = 0;
    index_.clear();
    arena_.clear();
}

void UserDatabase::clear() {
    free_all();
    ++changes_;
    free_slots_.shrink_to_fit();
}

std::uint32_t UserDatabase::take_slot() {
    if (!free_slots_.empty()) {
        std::uint32_t slot = free_slots_.back();
        free_slots_.pop_back();
        return slot;
    }
    if ((slots_made_ >> kChunkBits) == chunks_.size()) {
        chunks_.push_back(std::allocator<UserRecord>().allocate(kChunkSlots));
    }
    std::construct_at(&slot_at(slots_made_));
    links_.emplace_back();
    orders_.push_back(0);
    return slots_made_++;
}

std::uint32_t UserDatabase::slot_of(const UserRecord& record) const {
    const std::uint32_t slot = record.id_;
    if (slot >= slots_made_) return kNone;
    return &slot_at(slot) == &record ? slot : kNone;
}

UserRecord* UserDatabase::held(const UserRecord& record) {
    const std::uint32_t slot = slot_of(record);
    return slot == kNone ? nullptr : &slot_at(slot);
}

std::uint32_t UserDatabase::place(UserRecord&& record, bool at_front) {
    const std::uint32_t slot = take_slot();
    UserRecord& r = slot_at(slot);
    r.status = record.status;
    r.last_seen = record.last_seen;
    r.account = record.account;
    r.id_ = slot;
    store_names(slot, record.bytes(), (record.bits_ & UserRecord::kRare) != 0);
    if (at_front) {
        link_front(slot);
    } else {
        link_back(slot);
    }
    ++size_;
    ++changes_;
    return slot;
}

char* UserDatabase::names_room(std::uint32_t slot, std::size_t size, bool rare) {
    UserRecord& r = slot_at(slot);
    const std::size_t old = r.names_bytes();
    char* at = const_cast<char*>(r.names_);
    if (size <= old) {
        arena_.release(old - size);
    } else {
        at = arena_.allocate(size);
        arena_.release(old);
    }
    r.names_ = size == 0 ? nullptr : at;
    r.bits_ = static_cast<std::uint32_t>(size) | (rare ? UserRecord::kRare : 0);
    return at;
}

void UserDatabase::store_names(std::uint32_t slot, std::string_view names, bool rare) {
    // A record never grows beyond the cap: such a change is left out.
    if (names.size() > UserRecord::kMostNameBytes) return;
    char* at = names_room(slot, names.size(), rare);
    if (!names.empty()) std::memcpy(at, names.data(), names.size());
}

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
    if (arena_.wasted() > kLittle && arena_.wasted() >= arena_.in_use()) compact_names();
}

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
    s.prev = s.next = kNone;
}

// ---- the index ----

void UserDatabase::index_nicks(std::uint32_t slot) {
    for (std::string_view n : slot_at(slot).nicks()) index_.insert(index_.hash_of(n), slot);
}

void UserDatabase::unindex_nicks(std::uint32_t slot) {
    for (std::string_view n : slot_at(slot).nicks()) index_.erase(index_.hash_of(n), slot);
}

void UserDatabase::index_account(std::uint32_t slot) {
    const std::int32_t account = slot_at(slot).account;
    if (account != 0) index_.insert(index_.account_hash(account), slot);
}

void UserDatabase::unindex_account(std::uint32_t slot) {
    const std::int32_t account = slot_at(slot).account;
    if (account != 0) index_.erase(index_.account_hash(account), slot);
}

template <class Holds>
std::uint32_t UserDatabase::nearest_front(std::uint32_t hash, Holds holds) const {
    std::uint32_t best = kNone;
    std::int64_t best_order = 0;
    index_.for_each(hash, [&](std::uint32_t slot) {
        // Several records may hold one nick (a file edited by hand) or one
        // account: the one nearest the front wins, as a walk of the list
        // would find it.
        if (best != kNone && orders_[slot] >= best_order) return;
        if (!holds(slot_at(slot))) return;
        best = slot;
        best_order = orders_[slot];
    });
    return best;
}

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
        if (slot_at(s).account == account) return &slot_at(s);
    }
    return nullptr;
}

const UserRecord* UserDatabase::find_user_to_front(std::string_view name) {
    const std::uint32_t slot = find_slot(name);
    if (slot == kNone) return nullptr;
    if (slot != head_) {
        unlink(slot);
        link_front(slot);
    }
    return &slot_at(slot);
}

UserDatabase::NameAndAccount UserDatabase::find_user_and_account(std::string_view name,
                                                                 std::int32_t account) const {
    return NameAndAccount{find_user(name), find_user_by_account(account)};
}

const UserRecord* UserDatabase::find_merge_partner(const UserRecord& record,
                                                   std::int32_t account) const {
    if (account != 0) {
        for (const std::uint32_t s : slots_of_account(account)) {
            const UserRecord& other = slot_at(s);
            if (&other != &record && !records_kept_apart(record, other)) return &other;
        }
        return nullptr;
    }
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
    if (a.status != Guest && b.status != Guest) return true;
    // A merge makes the absorbed record's nicks plain nicks of the other,
    // and a name with a file marker is stored safely only as a main nick.
    if (holds_marked_nick(a) || holds_marked_nick(b)) return true;
    return disowns_any_of(b, a) || disowns_any_of(a, b);
}

// ---- adding and removing ----

const UserRecord& UserDatabase::add_front(UserRecord record) {
    const std::uint32_t slot = place(std::move(record), true);
    index_nicks(slot);
    index_account(slot);
    return slot_at(slot);
}

const UserRecord& UserDatabase::add_back(UserRecord record) {
    const std::uint32_t slot = place(std::move(record), false);
    index_nicks(slot);
    index_account(slot);
    return slot_at(slot);
}

void UserDatabase::add_all_back(const std::vector<UserRecord>& records) {
    Loader load(*this);
    load.expect(records.size());
    for (const UserRecord& r : records) load.append(r);
}

UserDatabase::Loader::Loader(UserDatabase& db) : db_(db) {}

void UserDatabase::Loader::expect(std::size_t records) {
    db_.links_.reserve(db_.links_.size() + records);
    db_.orders_.reserve(db_.orders_.size() + records);
    // Two or three entries a record is usual: nicks and an account.
    entries_.reserve(entries_.size() + 2 * records);
}

void UserDatabase::Loader::append(int status, Ticks last_seen, std::int32_t account,
                                  const std::vector<std::string_view>& nicks, std::string_view main,
                                  const std::vector<std::string_view>& disowned,
                                  std::optional<std::string_view> banned_by,
                                  std::optional<std::string_view> ban_reason) {
    std::uint32_t slot = 0;
    if (disowned.empty() && !banned_by && !ban_reason) {
        // Most records: the nick part is all there is, written in place.
        const std::size_t bytes = UserRecord::nick_part_bytes(nicks, main);
        if (bytes > UserRecord::kMostNameBytes) return;
        slot = append_names(status, last_seen, account, {}, false);
        if (bytes != 0)
            UserRecord::write_nick_part(db_.names_room(slot, bytes, false), nicks, main);
    } else {
        nick_part_.clear();
        UserRecord::pack_nick_part(nick_part_, nicks, main);
        disowned_.clear();
        for (std::string_view n : disowned) PackedNames::append(disowned_, n);
        const bool rare =
            UserRecord::encode_into(names_, nick_part_, disowned_, banned_by, ban_reason);
        slot = append_names(status, last_seen, account, names_, rare);
    }
    // The nicks as given are the nicks stored.
    for (std::string_view n : nicks) {
        entries_.push_back(NickIndex::Entry{db_.index_.hash_of(n), slot + 1});
    }
}

void UserDatabase::Loader::append(const UserRecord& record) {
    const std::uint32_t slot =
        append_names(record.status, record.last_seen, record.account, record.bytes(),
                     (record.bits_ & UserRecord::kRare) != 0);
    for (std::string_view n : db_.slot_at(slot).nicks()) {
        entries_.push_back(NickIndex::Entry{db_.index_.hash_of(n), slot + 1});
    }
}

std::uint32_t UserDatabase::Loader::append_names(int status, Ticks last_seen, std::int32_t account,
                                                 std::string_view names, bool rare) {
    const std::uint32_t slot = db_.take_slot();
    UserRecord& r = db_.slot_at(slot);
    r.status = status;
    r.last_seen = last_seen;
    r.account = account;
    r.id_ = slot;
    db_.store_names(slot, names, rare);
    db_.link_back(slot);
    ++db_.size_;
    ++db_.changes_;
    if (account != 0) {
        entries_.push_back(NickIndex::Entry{db_.index_.account_hash(account), slot + 1});
    }
    return slot;
}

void UserDatabase::Loader::finish() {
    // Room asked for by expect() and never used is given back.
    auto trim = [](auto& v) {
        if (v.capacity() - v.size() > v.size() / 8) v.shrink_to_fit();
    };
    trim(db_.links_);
    trim(db_.orders_);
    if (entries_.empty()) return;
    db_.index_.insert_all(entries_);
    entries_.clear();
    entries_.shrink_to_fit();
}

const UserRecord& UserDatabase::add_new(std::string_view name, int status, Ticks now) {
    UserRecord r;
    r.status = status;
    r.last_seen = now;
    r.set_nicks({name}, name);
    return add_front(std::move(r));
}

void UserDatabase::move_to_front(const UserRecord& record) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone || slot == head_) return;
    unlink(slot);
    link_front(slot);
    ++changes_;
}

void UserDatabase::remove(const UserRecord& record) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    unindex_nicks(slot);
    unindex_account(slot);
    unlink(slot);
    --size_;
    arena_.release(slot_at(slot).names_bytes());
    slot_at(slot) = UserRecord();
    orders_[slot] = 0;
    free_slots_.push_back(slot);
    ++changes_;
}

std::size_t UserDatabase::remove_guests_unseen_for(std::int64_t limit_seconds, Ticks now) {
    std::size_t removed = 0;
    for (std::uint32_t s = head_; s != kNone;) {
        const UserRecord& r = slot_at(s);
        s = links_[s].next;
        if (r.status == Guest && seconds_between(r.last_seen, now) > limit_seconds) {
            remove(r);
            ++removed;
        }
    }
    return removed;
}

// ---- edits of a record ----

// The letter case of a nick never changes its place in the index: the
// index folds it as names_equal does.
void UserDatabase::touch_user(const UserRecord& record, std::string_view name, Ticks now) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    UserRecord* r = &slot_at(slot);
    r->last_seen = now;
    ++changes_;
    std::vector<std::string_view> nicks = r->nicks().listed();
    const std::size_t i = place_of(nicks, name);
    if (i < nicks.size()) {
        // Already at the head and spelt alike: nothing to write.
        if (i != 0 || nicks[0] != name) {
            nicks.erase(nicks.begin() + static_cast<std::ptrdiff_t>(i));
            nicks.insert(nicks.begin(), name);
            const std::string_view main = r->main_nick();
            store_names(slot, r->with_nicks(nicks, names_equal(name, main) ? name : main));
        }
    }
    move_to_front(*r);
}

void UserDatabase::take_letter_case(const UserRecord& record, std::string_view name) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    UserRecord* r = &slot_at(slot);
    std::vector<std::string_view> nicks = r->nicks().listed();
    bool changed = false;
    for (std::string_view& nick : nicks) {
        if (names_equal(nick, name) && nick != name) {
            nick = name;
            ++changes_;
            changed = true;
        }
    }
    if (changed) store_names(slot, r->with_nicks(nicks, r->main_nick()));
}

void UserDatabase::set_status(const UserRecord& record, int status) {
    if (UserRecord* r = held(record)) {
        r->status = status;
        ++changes_;
    }
}

void UserDatabase::ban(const UserRecord& record, std::string_view by, std::string_view reason) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    slot_at(slot).status = Banned;
    store_names(slot, slot_at(slot).with_ban_data(by, reason));
    ++changes_;
}

void UserDatabase::lift_ban(const UserRecord& record, int status) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    slot_at(slot).status = status;
    store_names(slot, slot_at(slot).with_ban_data(std::nullopt, std::nullopt));
    ++changes_;
}

void UserDatabase::set_last_seen(const UserRecord& record, Ticks when) {
    if (UserRecord* r = held(record)) {
        r->last_seen = when;
        ++changes_;
    }
}

void UserDatabase::set_account(const UserRecord& record, std::int32_t account) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    unindex_account(slot);
    slot_at(slot).account = account;
    index_account(slot);
    ++changes_;
}

void UserDatabase::set_main_nick(const UserRecord& record, std::string_view nick) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    store_names(slot, slot_at(slot).with_nicks(slot_at(slot).nicks().listed(), nick));
    ++changes_;
}

bool UserDatabase::move_nick(const UserRecord& from, const UserRecord& into,
                             std::string_view name) {
    const std::uint32_t from_slot = slot_of(from);
    const std::uint32_t into_slot = slot_of(into);
    if (from_slot == kNone || into_slot == kNone) return true;
    UserRecord& f = slot_at(from_slot);
    UserRecord& t = slot_at(into_slot);
    std::vector<std::string_view> from_nicks = f.nicks().listed();
    const std::size_t at = place_of(from_nicks, name);
    if (at == from_nicks.size()) return true;
    ++changes_;
    // The nick as `from` spelt it, kept while `from` changes.
    const std::string moved(from_nicks[at]);
    if (from_slot == into_slot) {
        // Moved within one record: to the head of its nicks, the record kept.
        from_nicks.erase(from_nicks.begin() + static_cast<std::ptrdiff_t>(at));
        from_nicks.insert(from_nicks.begin(), moved);
        store_names(from_slot, f.with_nicks(from_nicks, f.main_nick()));
        return true;
    }
    index_.erase(index_.hash_of(moved), from_slot);
    from_nicks.erase(from_nicks.begin() + static_cast<std::ptrdiff_t>(at));
    bool from_remains = true;
    if (from_nicks.empty()) {
        remove(f);
        from_remains = false;
    } else {
        const std::string_view main = f.main_nick();
        store_names(from_slot,
                    f.with_nicks(from_nicks, names_equal(main, name) ? from_nicks.front() : main));
    }
    std::vector<std::string_view> into_nicks = t.nicks().listed();
    into_nicks.insert(into_nicks.begin(), moved);
    store_names(into_slot, t.with_nicks(into_nicks, t.main_nick()));
    index_.insert(index_.hash_of(moved), into_slot);
    if (!t.disowned().empty()) {
        std::vector<std::string_view> disowned = t.disowned().listed();
        const std::size_t d = place_of(disowned, name);
        if (d < disowned.size()) {
            disowned.erase(disowned.begin() + static_cast<std::ptrdiff_t>(d));
            store_names(into_slot, t.with_disowned(disowned));
        }
    }
    return from_remains;
}

bool UserDatabase::disown_nick(const UserRecord& record, std::string_view name) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return false;
    UserRecord& r = slot_at(slot);
    std::vector<std::string_view> nicks = r.nicks().listed();
    const std::size_t at = place_of(nicks, name);
    if (at == nicks.size()) return false;
    ++changes_;
    const std::string entry(nicks[at]);
    index_.erase(index_.hash_of(entry), slot);
    nicks.erase(nicks.begin() + static_cast<std::ptrdiff_t>(at));
    const std::string_view main = r.main_nick();
    const bool main_goes = names_equal(main, entry);
    store_names(
        slot, r.with_nicks(
                  nicks, main_goes ? (nicks.empty() ? std::string_view() : nicks.front()) : main));
    std::vector<std::string_view> disowned = r.disowned().listed();
    disowned.insert(disowned.begin(), entry);
    store_names(slot, r.with_disowned(disowned));
    return true;
}

void UserDatabase::merge_records(const UserRecord& from, const UserRecord& into) {
    const std::uint32_t from_slot = slot_of(from);
    const std::uint32_t into_slot = slot_of(into);
    if (from_slot == kNone || into_slot == kNone || from_slot == into_slot) return;
    ++changes_;
    // What goes over, taken before `from` is removed.
    UserRecord gone = slot_at(from_slot);
    remove(slot_at(from_slot));
    UserRecord& t = slot_at(into_slot);

    t.status =
        (gone.status == Banned || t.status == Banned) ? Banned : std::max(gone.status, t.status);
    if (t.account == 0 && gone.account != 0) {
        t.account = gone.account;
        index_account(into_slot);
    }

    // One after another at the head: the absorbed nicks end up reversed, in
    // front of the record's own.
    const std::vector<std::string_view> gone_nicks = gone.nicks().listed();
    std::vector<std::string_view> nicks(gone_nicks.rbegin(), gone_nicks.rend());
    for (std::string_view n : t.nicks()) nicks.push_back(n);
    store_names(into_slot, t.with_nicks(nicks, t.main_nick()));
    for (std::string_view n : gone_nicks) index_.insert(index_.hash_of(n), into_slot);

    if (!gone.disowned().empty()) {
        std::vector<std::string_view> disowned = t.disowned().listed();
        for (std::string_view n : gone.disowned()) {
            if (place_of(disowned, n) == disowned.size()) disowned.insert(disowned.begin(), n);
        }
        store_names(into_slot, t.with_disowned(disowned));
    }
}

}  // namespace channelbot
