#include "db/nick_index.h"

#include <array>
#include <cstring>
#include <utility>

#include "net/names.h"

namespace channelbot {

// A NUL byte, which a nick from the server never holds, then the number.
std::uint32_t NickIndex::account_hash(std::int32_t account) const {
    std::array<char, 5> key{};
    std::memcpy(key.data() + 1, &account, sizeof account);
    return hash_of(std::string_view(key.data(), key.size()));
}

void NickIndex::reserve(std::size_t entries) {
    // At most three quarters full, so that a probe soon meets a free place.
    std::size_t capacity = table_.empty() ? 16 : table_.size();
    while (capacity * 3 < entries * 4) capacity *= 2;
    if (capacity == table_.size()) return;
    std::vector<Entry> old = std::exchange(table_, std::vector<Entry>(capacity));
    for (const Entry& e : old) {
        if (e.id_plus_one != 0) place(e);
    }
}

void NickIndex::place(const Entry& entry) {
    const std::size_t mask = table_.size() - 1;
    std::size_t pos = entry.hash & mask;
    while (table_[pos].id_plus_one != 0) pos = (pos + 1) & mask;
    table_[pos] = entry;
}

void NickIndex::insert(std::uint32_t hash, std::uint32_t id) {
    reserve(used_ + 1);
    place(Entry{hash, id + 1});
    ++used_;
}

void NickIndex::insert_all(const std::vector<Entry>& entries) {
    reserve(used_ + entries.size());
    const std::size_t mask = table_.size() - 1;
    // Each place is a cache miss away: a few are asked for ahead.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + kAhead < entries.size()) {
            __builtin_prefetch(&table_[entries[i + kAhead].hash & mask], 1);
        }
        place(entries[i]);
    }
    used_ += entries.size();
}

void NickIndex::erase(std::uint32_t hash, std::uint32_t id) {
    if (table_.empty()) return;
    const std::size_t mask = table_.size() - 1;
    std::size_t pos = hash & mask;
    while (table_[pos].id_plus_one != 0 &&
           !(table_[pos].hash == hash && table_[pos].id_plus_one == id + 1)) {
        pos = (pos + 1) & mask;
    }
    if (table_[pos].id_plus_one == 0) return;
    // Close the gap: every entry further on that may stand here moves up,
    // so that no probe stops early at a free place.
    std::size_t gap = pos;
    for (std::size_t j = (gap + 1) & mask; table_[j].id_plus_one != 0; j = (j + 1) & mask) {
        const std::size_t home = table_[j].hash & mask;
        if (((j - home) & mask) >= ((j - gap) & mask)) {
            table_[gap] = table_[j];
            gap = j;
        }
    }
    table_[gap] = Entry{};
    --used_;
}

void NickIndex::clear() {
    table_.clear();
    table_.shrink_to_fit();
    used_ = 0;
}

}  // namespace channelbot
