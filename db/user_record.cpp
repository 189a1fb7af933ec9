#include "db/user_record.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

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

// Every lookup compares names (the index finds the candidates, this decides),
// eight characters at a time.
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

// ---- NickList: edits of a stored record's nicks keep the index exact ----

NickList& NickList::operator=(const NickList& other) {
    if (this == &other) return *this;
    if (store_) store_->unindex_nicks(slot_);
    items_ = other.items_;
    if (store_) {
        store_->index_nicks(slot_);
        ++store_->changes_;
    }
    return *this;
}

NickList& NickList::operator=(NickList&& other) noexcept {
    if (this == &other) return *this;
    if (store_) store_->unindex_nicks(slot_);
    items_ = std::move(other.items_);
    if (store_) {
        store_->index_nicks(slot_);
        ++store_->changes_;
    }
    return *this;
}

NickList& NickList::operator=(std::initializer_list<NickEntry> nicks) {
    if (store_) store_->unindex_nicks(slot_);
    items_ = nicks;
    if (store_) {
        store_->index_nicks(slot_);
        ++store_->changes_;
    }
    return *this;
}

void NickList::push_back(NickEntry nick) {
    items_.push_back(std::move(nick));
    if (store_) {
        store_->index_nick(slot_, items_.back().name);
        ++store_->changes_;
    }
}

void NickList::clear() {
    if (store_) {
        store_->unindex_nicks(slot_);
        ++store_->changes_;
    }
    items_.clear();
}

// ---- AccountField: a stored record's new account is indexed ----

AccountField& AccountField::operator=(std::int32_t value) {
    if (value == value_) return *this;
    if (store_) store_->unindex_account(slot_);
    value_ = value;
    if (store_) {
        store_->index_account(slot_);
        ++store_->changes_;
    }
    return *this;
}

// ---- the store: pooled slots linked in list order ----

namespace {

constexpr std::uint32_t kChunkSlots = 1u << 12;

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

}  // namespace

UserDatabase::UserDatabase()
    : hash_seed_(process_hash_seed() ^ mix(reinterpret_cast<std::uintptr_t>(this))) {}

UserDatabase::~UserDatabase() { free_all(); }

UserDatabase::UserDatabase(const UserDatabase& other) : UserDatabase() {
    reserve(other.size());
    for (const UserRecord& r : other.records()) add_back(r);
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
    chunks_ = std::move(other.chunks_);
    orders_ = std::move(other.orders_);
    other.orders_.clear();
    links_ = std::move(other.links_);
    other.links_.clear();
    slots_made_ = std::exchange(other.slots_made_, 0);
    free_slots_ = std::move(other.free_slots_);
    head_ = std::exchange(other.head_, kNone);
    tail_ = std::exchange(other.tail_, kNone);
    size_ = std::exchange(other.size_, 0);
    front_order_ = std::exchange(other.front_order_, 0);
    back_order_ = std::exchange(other.back_order_, 0);
    index_ = std::move(other.index_);
    pending_ = std::move(other.pending_);
    other.pending_.clear();
    index_used_ = std::exchange(other.index_used_, 0);
    hash_seed_ = other.hash_seed_;  // the index was hashed with it
    changes_ = other.changes_;
    other.chunks_.clear();
    other.free_slots_.clear();
    other.index_.clear();
    for (std::uint32_t s = head_; s != kNone; s = links_[s].next) {
        slot_at(s).record.nicks.store_ = this;
        slot_at(s).record.account.store_ = this;
    }
}

void UserDatabase::free_all() noexcept {
    std::allocator<Slot> allocator;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const std::uint32_t first = static_cast<std::uint32_t>(c) << kChunkBits;
        const std::uint32_t made = std::min(kChunkSlots, slots_made_ - first);
        std::destroy_n(chunks_[c], made);
        allocator.deallocate(chunks_[c], kChunkSlots);
    }
    chunks_.clear();
    orders_.clear();
    links_.clear();
    slots_made_ = 0;
    free_slots_.clear();
    head_ = tail_ = kNone;
    size_ = 0;
    front_order_ = back_order_ = 0;
    index_.clear();
    pending_.clear();
    index_used_ = 0;
}

void UserDatabase::clear() {
    free_all();
    ++changes_;
    index_.shrink_to_fit();
    free_slots_.shrink_to_fit();
}

void UserDatabase::reserve(std::size_t records) {
    // Most records hold one to three nicks.
    grow_index(records * 2);
    links_.reserve(records);
    orders_.reserve(records);
}

std::uint32_t UserDatabase::take_slot() {
    if (!free_slots_.empty()) {
        std::uint32_t slot = free_slots_.back();
        free_slots_.pop_back();
        return slot;
    }
    if ((slots_made_ >> kChunkBits) == chunks_.size()) {
        chunks_.push_back(std::allocator<Slot>().allocate(kChunkSlots));
    }
    std::construct_at(&slot_at(slots_made_));
    links_.emplace_back();
    orders_.push_back(0);
    return slots_made_++;
}

std::uint32_t UserDatabase::slot_of(const UserRecord& record) const {
    if (record.nicks.store_ != this) return kNone;
    const std::uint32_t slot = record.nicks.slot_;
    return &slot_at(slot).record == &record ? slot : kNone;
}

UserRecord& UserDatabase::place(UserRecord&& record, bool at_front) {
    const std::uint32_t slot = take_slot();
    Slot& s = slot_at(slot);
    s.record = std::move(record);  // the slot's record belongs to no store yet
    s.record.nicks.store_ = this;
    s.record.nicks.slot_ = slot;
    s.record.account.store_ = this;
    s.record.account.slot_ = slot;
    index_nicks(slot);
    index_account(slot);
    if (at_front) {
        link_front(slot);
    } else {
        link_back(slot);
    }
    ++size_;
    ++changes_;
    return s.record;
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
    order_of(slot) = --front_order_;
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
    order_of(slot) = ++back_order_;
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

// ---- the nick index ----

namespace {

// The high and low halves of a 128-bit product, folded into one word.
std::uint64_t multiply_fold(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace

// Folded eight bytes at a time, as names_equal compares: equal names give
// equal hashes. Most nicks are read as two overlapping words.
std::uint32_t UserDatabase::hash_of(std::string_view name) const {
    constexpr std::uint64_t k1 = 0xA0761D6478BD642FULL;
    constexpr std::uint64_t k2 = 0xE7037ED1A0B428DBULL;
    const char* p = name.data();
    const std::size_t n = name.size();
    std::uint64_t h = hash_seed_ ^ (n * k2);
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 16 < n; i += 8) h = multiply_fold(h ^ fold8(load8(p + i)), k1);
        a = fold8(load8(p + (n > 16 ? n - 16 : 0)));
        b = fold8(load8(p + n - 8));
    } else {
        std::memcpy(&a, p, n);  // NUL bytes fold to themselves
        a = fold8(a);
    }
    h = multiply_fold(a ^ k1, b ^ h);
    return static_cast<std::uint32_t>(multiply_fold(h, k2));
}

void UserDatabase::grow_index(std::size_t entries) {
    // At most three quarters full, so that a probe soon meets a free place.
    std::size_t capacity = index_.empty() ? 16 : index_.size();
    while (capacity * 3 < entries * 4) capacity *= 2;
    if (capacity == index_.size()) return;
    std::vector<IndexEntry> old = std::move(index_);
    index_.assign(capacity, IndexEntry{});
    const std::size_t mask = capacity - 1;
    for (const IndexEntry& e : old) {
        if (e.slot_plus_one == 0) continue;
        std::size_t pos = e.hash & mask;
        while (index_[pos].slot_plus_one != 0) pos = (pos + 1) & mask;
        index_[pos] = e;
    }
}

void UserDatabase::index_nick(std::uint32_t slot, std::string_view name) {
    constexpr std::size_t kPendingEntries = 64;
    pending_.push_back(IndexEntry{hash_of(name), slot + 1});
    if (pending_.size() >= kPendingEntries) flush_index();
}

void UserDatabase::flush_index() {
    if (pending_.empty()) return;
    grow_index(index_used_ + pending_.size());
    const std::size_t mask = index_.size() - 1;
    for (const IndexEntry& e : pending_) __builtin_prefetch(&index_[e.hash & mask], 1);
    for (const IndexEntry& e : pending_) {
        std::size_t pos = e.hash & mask;
        while (index_[pos].slot_plus_one != 0) pos = (pos + 1) & mask;
        index_[pos] = e;
    }
    index_used_ += pending_.size();
    pending_.clear();
}

void UserDatabase::unindex_nick(std::uint32_t slot, std::string_view name) {
    flush_index();
    if (index_.empty()) return;
    const std::uint32_t hash = hash_of(name);
    const std::size_t mask = index_.size() - 1;
    std::size_t pos = hash & mask;
    while (index_[pos].slot_plus_one != 0 &&
           !(index_[pos].hash == hash && index_[pos].slot_plus_one == slot + 1)) {
        pos = (pos + 1) & mask;
    }
    if (index_[pos].slot_plus_one == 0) return;
    // Close the gap: every entry further on that may stand here moves up,
    // so that no probe stops early at a free place.
    std::size_t gap = pos;
    for (std::size_t j = (gap + 1) & mask; index_[j].slot_plus_one != 0; j = (j + 1) & mask) {
        const std::size_t home = index_[j].hash & mask;
        if (((j - home) & mask) >= ((j - gap) & mask)) {
            index_[gap] = index_[j];
            gap = j;
        }
    }
    index_[gap] = IndexEntry{};
    --index_used_;
}

void UserDatabase::index_nicks(std::uint32_t slot) {
    for (const NickEntry& n : slot_at(slot).record.nicks.items_) index_nick(slot, n.name);
}

void UserDatabase::unindex_nicks(std::uint32_t slot) {
    for (const NickEntry& n : slot_at(slot).record.nicks.items_) unindex_nick(slot, n.name);
}

namespace {

// The name an account is entered under: a NUL byte, which a nick from the
// server never holds, then the number's four bytes.
std::array<char, 5> account_key(std::int32_t account) {
    std::array<char, 5> key{};
    std::memcpy(key.data() + 1, &account, sizeof account);
    return key;
}

}  // namespace

std::uint32_t UserDatabase::account_hash(std::int32_t account) const {
    const std::array<char, 5> key = account_key(account);
    return hash_of(std::string_view(key.data(), key.size()));
}

void UserDatabase::index_account(std::uint32_t slot) {
    const std::int32_t account = slot_at(slot).record.account;
    if (account == 0) return;
    const std::array<char, 5> key = account_key(account);
    index_nick(slot, std::string_view(key.data(), key.size()));
}

void UserDatabase::unindex_account(std::uint32_t slot) {
    const std::int32_t account = slot_at(slot).record.account;
    if (account == 0) return;
    const std::array<char, 5> key = account_key(account);
    unindex_nick(slot, std::string_view(key.data(), key.size()));
}

template <class Visit>
void UserDatabase::for_each_hashed(std::uint32_t hash, Visit visit) {
    flush_index();
    if (index_.empty()) return;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t pos = hash & mask; index_[pos].slot_plus_one != 0; pos = (pos + 1) & mask) {
        if (index_[pos].hash == hash) visit(index_[pos].slot_plus_one - 1);
    }
}

template <class Holds>
std::uint32_t UserDatabase::nearest_front(std::uint32_t hash, Holds holds) {
    std::uint32_t best = kNone;
    std::int64_t best_order = 0;
    for_each_hashed(hash, [&](std::uint32_t slot) {
        // Several records may hold one nick (a file edited by hand) or one
        // account: the one nearest the front wins, as a walk of the list
        // would find it.
        if (best != kNone && order_of(slot) >= best_order) return;
        if (!holds(slot_at(slot).record)) return;
        best = slot;
        best_order = order_of(slot);
    });
    return best;
}

std::vector<std::uint32_t> UserDatabase::slots_of_account(std::int32_t account) {
    std::vector<std::uint32_t> found;
    for_each_hashed(account_hash(account), [&](std::uint32_t slot) {
        if (slot_at(slot).record.account == account) found.push_back(slot);
    });
    std::sort(found.begin(), found.end(),
              [this](std::uint32_t a, std::uint32_t b) { return order_of(a) < order_of(b); });
    return found;
}

std::uint32_t UserDatabase::find_slot(std::string_view name) {
    return nearest_front(hash_of(name),
                         [name](const UserRecord& r) { return holds_nick(r.nicks, name); });
}

// ---- lookups and edits ----

UserRecord* UserDatabase::find_user(std::string_view name) {
    const std::uint32_t slot = find_slot(name);
    return slot == kNone ? nullptr : &slot_at(slot).record;
}

UserRecord* UserDatabase::find_user_by_account(std::int32_t account) {
    if (account != 0) {
        const std::uint32_t slot = nearest_front(
            account_hash(account), [account](const UserRecord& r) { return r.account == account; });
        return slot == kNone ? nullptr : &slot_at(slot).record;
    }
    // Most records have no account yet: 0 is not indexed.
    for (std::uint32_t s = head_; s != kNone; s = links_[s].next) {
        if (slot_at(s).record.account == account) return &slot_at(s).record;
    }
    return nullptr;
}

UserRecord* UserDatabase::find_user_to_front(std::string_view name) {
    const std::uint32_t slot = find_slot(name);
    if (slot == kNone) return nullptr;
    if (slot != head_) {
        unlink(slot);
        link_front(slot);
    }
    return &slot_at(slot).record;
}

UserDatabase::NameAndAccount UserDatabase::find_user_and_account(std::string_view name,
                                                                 std::int32_t account) {
    return NameAndAccount{find_user(name), find_user_by_account(account)};
}

UserRecord* UserDatabase::find_merge_partner(const UserRecord& record, std::int32_t account) {
    if (account != 0) {
        for (const std::uint32_t s : slots_of_account(account)) {
            UserRecord& other = slot_at(s).record;
            if (&other != &record && !records_kept_apart(record, other)) return &other;
        }
        return nullptr;
    }
    for (std::uint32_t s = head_; s != kNone; s = links_[s].next) {
        UserRecord& other = slot_at(s).record;
        if (&other != &record && other.account == account && !records_kept_apart(record, other)) {
            return &other;
        }
    }
    return nullptr;
}

UserRecord& UserDatabase::add_front(UserRecord record) { return place(std::move(record), true); }

UserRecord& UserDatabase::add_back(UserRecord record) { return place(std::move(record), false); }

UserRecord& UserDatabase::add_new(std::string_view name, int status, Ticks now) {
    UserRecord r;
    r.status = status;
    r.last_seen = now;
    r.main_nick = std::string(name);
    r.nicks.push_back(NickEntry{std::string(name)});
    return add_front(std::move(r));
}

void UserDatabase::move_to_front(UserRecord& record) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone || slot == head_) return;
    unlink(slot);
    link_front(slot);
    ++changes_;
}

void UserDatabase::remove(UserRecord& record) {
    const std::uint32_t slot = slot_of(record);
    if (slot == kNone) return;
    unindex_nicks(slot);
    unindex_account(slot);
    unlink(slot);
    --size_;
    Slot& s = slot_at(slot);
    // A fresh record, so that the slot holds no memory while it waits.
    std::destroy_at(&s.record);
    std::construct_at(&s.record);
    order_of(slot) = 0;
    free_slots_.push_back(slot);
    ++changes_;
}

std::size_t UserDatabase::remove_guests_unseen_for(std::int64_t limit_seconds, Ticks now) {
    std::size_t removed = 0;
    for (std::uint32_t s = head_; s != kNone;) {
        UserRecord& r = slot_at(s).record;
        s = links_[s].next;
        if (r.status == Guest && seconds_between(r.last_seen, now) > limit_seconds) {
            remove(r);
            ++removed;
        }
    }
    return removed;
}

// The letter case of a nick never changes its place in the index: the
// index folds it as names_equal does.
void UserDatabase::touch_user(UserRecord& record, std::string_view name, Ticks now) {
    record.last_seen = now;
    ++changes_;
    std::vector<NickEntry>& nicks = record.nicks.items_;
    for (std::size_t i = 0; i < nicks.size(); ++i) {
        if (!names_equal(nicks[i].name, name)) continue;
        NickEntry entry{std::string(name)};
        nicks.erase(nicks.begin() + static_cast<std::ptrdiff_t>(i));
        nicks.insert(nicks.begin(), std::move(entry));
        if (names_equal(name, record.main_nick)) record.main_nick = std::string(name);
        break;
    }
    move_to_front(record);
}

void UserDatabase::take_letter_case(UserRecord& record, std::string_view name) {
    for (NickEntry& nick : record.nicks.items_) {
        if (names_equal(nick.name, name) && nick.name != name) {
            nick.name = std::string(name);
            ++changes_;
        }
    }
}

void UserDatabase::set_status(UserRecord& record, int status) {
    record.status = status;
    ++changes_;
}

void UserDatabase::ban(UserRecord& record, std::string by, std::string reason) {
    record.status = Banned;
    record.banned_by = std::move(by);
    record.ban_reason = std::move(reason);
    ++changes_;
}

void UserDatabase::lift_ban(UserRecord& record, int status) {
    record.status = status;
    record.banned_by.reset();
    record.ban_reason.reset();
    ++changes_;
}

void UserDatabase::set_account(UserRecord& record, std::int32_t account) {
    record.account = account;
    ++changes_;
}

void UserDatabase::set_main_nick(UserRecord& record, std::string nick) {
    record.main_nick = std::move(nick);
    ++changes_;
}

const std::string* UserDatabase::listed_nick(const UserRecord& record, std::string_view name) {
    for (const NickEntry& n : record.nicks) {
        if (names_equal(n.name, name)) return &n.name;
    }
    return nullptr;
}

bool UserDatabase::move_nick(UserRecord& from, UserRecord& into, std::string_view name) {
    std::vector<NickEntry>& from_nicks = from.nicks.items_;
    auto current = find_nick(from_nicks, name);
    if (current == from_nicks.end()) return true;
    if (const std::uint32_t slot = slot_of(from); slot != kNone) unindex_nick(slot, current->name);
    ++changes_;
    NickEntry moved = std::move(*current);
    from_nicks.erase(current);
    bool from_remains = true;
    if (from_nicks.empty()) {
        remove(from);
        from_remains = false;
    } else if (names_equal(from.main_nick, name)) {
        from.main_nick = from_nicks.front().name;
    }
    std::vector<NickEntry>& into_nicks = into.nicks.items_;
    into_nicks.insert(into_nicks.begin(), std::move(moved));
    if (const std::uint32_t slot = slot_of(into); slot != kNone) {
        index_nick(slot, into_nicks.front().name);
    }
    if (!into.disowned.empty()) {
        std::vector<NickEntry>& disowned = into.disowned.edit();
        if (auto d = find_nick(disowned, name); d != disowned.end()) disowned.erase(d);
        if (disowned.empty()) into.disowned.clear();
    }
    return from_remains;
}

bool UserDatabase::disown_nick(UserRecord& record, std::string_view name) {
    std::vector<NickEntry>& nicks = record.nicks.items_;
    auto it = find_nick(nicks, name);
    if (it == nicks.end()) return false;
    if (const std::uint32_t slot = slot_of(record); slot != kNone) unindex_nick(slot, it->name);
    ++changes_;
    NickEntry entry = std::move(*it);
    nicks.erase(it);
    if (names_equal(record.main_nick, entry.name)) {
        record.main_nick = nicks.empty() ? std::string() : nicks.front().name;
    }
    std::vector<NickEntry>& disowned = record.disowned.edit();
    disowned.insert(disowned.begin(), std::move(entry));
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
    ++changes_;
    const int merged_status = (from.status == Banned || into.status == Banned)
                                  ? Banned
                                  : std::max(from.status, into.status);
    const std::int32_t from_account = from.account;
    if (const std::uint32_t slot = slot_of(from); slot != kNone) unindex_nicks(slot);
    std::vector<NickEntry> from_nicks = std::move(from.nicks.items_);
    from.nicks.items_.clear();
    std::vector<NickEntry> from_disowned;
    if (!from.disowned.empty()) from_disowned = std::move(from.disowned.edit());
    remove(from);

    into.status = merged_status;
    if (into.account == 0) into.account = from_account;

    // One after another at the head: the absorbed nicks end up reversed, in
    // front of the record's own.
    const std::uint32_t into_slot = slot_of(into);
    std::vector<NickEntry>& into_nicks = into.nicks.items_;
    std::vector<NickEntry> nicks;
    nicks.reserve(from_nicks.size() + into_nicks.size());
    for (auto it = from_nicks.rbegin(); it != from_nicks.rend(); ++it) {
        if (into_slot != kNone) index_nick(into_slot, it->name);
        nicks.push_back(std::move(*it));
    }
    for (NickEntry& n : into_nicks) nicks.push_back(std::move(n));
    into_nicks = std::move(nicks);

    for (NickEntry& n : from_disowned) {
        if (holds_nick(into.disowned, n.name)) continue;
        std::vector<NickEntry>& disowned = into.disowned.edit();
        disowned.insert(disowned.begin(), std::move(n));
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
