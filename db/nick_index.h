#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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

    // Folded as names_equal compares: equal names give equal hashes.
    [[nodiscard]] std::uint32_t hash_of(std::string_view name) const;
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
        const std::size_t mask = table_.size() - 1;
        for (std::size_t pos = hash & mask; table_[pos].id_plus_one != 0; pos = (pos + 1) & mask) {
            if (table_[pos].hash == hash) visit(table_[pos].id_plus_one - 1);
        }
    }

  private:
    void place(const Entry& entry);

    std::vector<Entry> table_;  // a power of two long, or empty
    std::size_t used_ = 0;
    std::uint64_t seed_;
};

}  // namespace channelbot
