#include "db/nick_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/names.h"

namespace channelbot {

// A NUL byte, which a nick from the server never holds, then the number.
std::uint32_t NickIndex::account_hash(std::int32_t account) const {
    std::array<char, 5> key{};
    std::memcpy(key.data() + 1, &account, sizeof account);
    return hash_of(std::string_view(key.data(), key.size()));
}

void NickIndex::reserve(std::size_t entries) {
    // At most four fifths full, so that a probe soon meets a free place.
    if (entries * 5 <= table_.size() * 4) return;
    // A table made for a known count (a load) starts seven tenths full, with
    // room for a good many more before it must grow; one that grows doubles.
    const std::size_t capacity =
        std::max({std::size_t{16}, entries * 10 / 7 + 1, table_.size() * 2});
    std::vector<Entry> old = std::exchange(table_, std::vector<Entry>(capacity));
    for (const Entry& e : old) {
        if (e.id_plus_one != 0) place(e);
    }
}

void NickIndex::place(const Entry& entry) {
    std::size_t pos = home_of(entry.hash);
    while (table_[pos].id_plus_one != 0) pos = next(pos);
    table_[pos] = entry;
}

void NickIndex::insert(std::uint32_t hash, std::uint32_t id) {
    reserve(used_ + 1);
    place(Entry{hash, id + 1});
    ++used_;
}

void NickIndex::insert_all(const std::vector<Entry>& entries) {
    reserve(used_ + entries.size());
    // Each place is a cache miss away: a few are asked for ahead.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + kAhead < entries.size()) {
            __builtin_prefetch(&table_[home_of(entries[i + kAhead].hash)], 1);
        }
        place(entries[i]);
    }
    used_ += entries.size();
}

void NickIndex::erase(std::uint32_t hash, std::uint32_t id) {
    if (table_.empty()) return;
    std::size_t pos = home_of(hash);
    while (table_[pos].id_plus_one != 0 &&
           !(table_[pos].hash == hash && table_[pos].id_plus_one == id + 1)) {
        pos = next(pos);
    }
    if (table_[pos].id_plus_one == 0) return;
    // Close the gap: every entry further on that may stand here moves up,
    // so that no probe stops early at a free place.
    const std::size_t size = table_.size();
    auto distance = [size](std::size_t from, std::size_t to) {
        return to >= from ? to - from : to + size - from;
    };
    std::size_t gap = pos;
    for (std::size_t j = next(gap); table_[j].id_plus_one != 0; j = next(j)) {
        if (distance(home_of(table_[j].hash), j) >= distance(gap, j)) {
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
