#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/names.h"

namespace channelbot {

// An open-addressed table of (hash of a folded name, id) pairs: the index
// of a UserDatabase, one pair for every nick and every known account of
// every record. It answers which ids may hold a name; the caller checks
// each against the record, so a hash shared by two names never misleads.
// It changes only by the calls below.
class NickIndex {
  public:
    struct Entry {
        std::uint32_t hash = 0;
        std::uint32_t id_plus_one = 0;  // 0: a free place
    };

    // `seed` differs from one index to the next, so that nobody can choose
    // names that all land in one place.
    explicit NickIndex(std::uint64_t seed) : seed_(seed) {}

    // Folded as names_equal compares: equal names give equal hashes. Eight
    // bytes at a time; most nicks are read as two overlapping words. Inline:
    // a load hashes every nick of every record.
    [[nodiscard]] std::uint32_t hash_of(std::string_view name) const {
        constexpr std::uint64_t k1 = 0xA0761D6478BD642FULL;
        constexpr std::uint64_t k2 = 0xE7037ED1A0B428DBULL;
        const char* p = name.data();
        const std::size_t n = name.size();
        std::uint64_t h = seed_ ^ (n * k2);
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        if (n >= 8) {
            for (std::size_t i = 0; i + 16 < n; i += 8) {
                h = multiply_fold(h ^ fold_eight(load_eight(p + i)), k1);
            }
            a = fold_eight(load_eight(p + (n > 16 ? n - 16 : 0)));
            b = fold_eight(load_eight(p + n - 8));
        } else if (n != 0) {
            std::memcpy(&a, p, n);  // NUL bytes fold to themselves
            a = fold_eight(a);
        }
        h = multiply_fold(a ^ k1, b ^ h);
        return static_cast<std::uint32_t>(multiply_fold(h, k2));
    }
    // Accounts share the table under a name no nick can be confused with.
    [[nodiscard]] std::uint32_t account_hash(std::int32_t account) const;

    // Room for `entries` pairs without a rebuild.
    void reserve(std::size_t entries);
    void insert(std::uint32_t hash, std::uint32_t id);
    // Many at once (a load): their places are asked of the memory ahead.
    void insert_all(const std::vector<Entry>& entries);
    // One pair (hash, id) goes, if the table holds it.
    void erase(std::uint32_t hash, std::uint32_t id);
    void clear();
    std::size_t size() const { return used_; }

    // Calls `visit(id)` for every pair with `hash`.
    template <class Visit>
    void for_each(std::uint32_t hash, Visit visit) const {
        if (table_.empty()) return;
        for (std::size_t pos = home_of(hash); table_[pos].id_plus_one != 0; pos = next(pos)) {
            if (table_[pos].hash == hash) visit(table_[pos].id_plus_one - 1);
        }
    }

  private:
    // The high and low halves of a 128-bit product, folded into one word.
    static std::uint64_t multiply_fold(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    }
    void place(const Entry& entry);
    // Where a probe for `hash` starts: the table is sized from the count of
    // entries, not to a power of two, so the hash is scaled to its length.
    std::size_t home_of(std::uint32_t hash) const {
        return static_cast<std::size_t>((std::uint64_t{hash} * table_.size()) >> 32);
    }
    std::size_t next(std::size_t pos) const { return pos + 1 == table_.size() ? 0 : pos + 1; }

    std::vector<Entry> table_;  // empty, or at least 16 long
    std::size_t used_ = 0;
    std::uint64_t seed_;
};

}  // namespace channelbot
