/*
 * Tests NickIndex alone against a plain vector of (hash, id) pairs. Random inserts, erases, bulk
 * inserts, copies, moves, clears and reserves are applied, and after each step the index's size
 * and the sorted ids under every test hash must match the vector. A second test checks that
 * hash_of folds ASCII letter case but nothing else, that account hashes differ, and that the seed
 * changes the hash.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/nick_index.h"

// The index alone, held against a plain list of the pairs it was given:
// every hash must give back exactly the ids inserted under it and not yet
// erased, however the inserts, erases, bulk inserts, copies and moves mix.

namespace channelbot {
namespace {

using Pair = std::pair<std::uint32_t, std::uint32_t>;  // hash, id

// Sorts the ids, since the order for_each visits them in is not what is compared; duplicates are
// kept, so a pair inserted twice must be found twice.
std::vector<std::uint32_t> ids_in(const NickIndex& index, std::uint32_t hash) {
    std::vector<std::uint32_t> ids;
    index.for_each(hash, [&](std::uint32_t id) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The reference: every id paired with the hash in the plain list, sorted the same way.
std::vector<std::uint32_t> ids_walked(const std::vector<Pair>& pairs, std::uint32_t hash) {
    std::vector<std::uint32_t> ids;
    for (const Pair& p : pairs) {
        if (p.first == hash) ids.push_back(p.second);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void expect_same(const NickIndex& index, const std::vector<Pair>& pairs,
                 const std::vector<std::uint32_t>& hashes, const std::string& step) {
    SCOPED_TRACE(step);
    // The size counts repeated pairs one each, as the vector does.
    ASSERT_EQ(index.size(), pairs.size());
    for (std::uint32_t h : hashes) ASSERT_EQ(ids_in(index, h), ids_walked(pairs, h)) << h;
}

TEST(DbNickIndex, ARandomRunAgreesWithAPlainListOfItsPairs) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        // Few hashes, many of them alike in their low bits or crowding the
        // first or the last place of a table (whose probes wrap round to the
        // front), so that probes run long and erasures close gaps.
        std::vector<std::uint32_t> hashes;
        for (std::uint32_t i = 0; i < 24; ++i) hashes.push_back(i % 3 == 0 ? i << 20 : i * 7919);
        for (std::uint32_t i = 0; i < 8; ++i) hashes.push_back(0xFFFFFFFFu - i);
        NickIndex index(seed);
        std::vector<Pair> pairs;
        for (int step = 0; step < 4000; ++step) {
            const std::string label =
                "seed " + std::to_string(seed) + " step " + std::to_string(step);
            switch (pick(8)) {
                case 0:
                case 1:
                case 2: {
                    // Ids come from 0 to 39, so the same pair is often inserted more than once.
                    const Pair p{hashes[pick(hashes.size())], static_cast<std::uint32_t>(pick(40))};
                    index.insert(p.first, p.second);
                    pairs.push_back(p);
                    break;
                }
                case 3:
                case 4:
                    if (!pairs.empty()) {
                        const std::size_t k = pick(pairs.size());
                        // The vector drops one copy of the pair, so the index's erase must remove
                        // exactly one of its entries for it.
                        index.erase(pairs[k].first, pairs[k].second);
                        pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(k));
                    }
                    break;
                case 5:
                    // A pair the index does not hold: nothing goes.
                    index.erase(hashes[pick(hashes.size())], 1000);
                    break;
                case 6: {
                    std::vector<NickIndex::Entry> many;
                    for (std::size_t k = 0, n = pick(30); k < n; ++k) {
                        const Pair p{hashes[pick(hashes.size())],
                                     static_cast<std::uint32_t>(pick(40))};
                        many.push_back(NickIndex::Entry{p.first, p.second + 1});
                        pairs.push_back(p);
                    }
                    index.insert_all(many);
                    break;
                }
                case 7:
                    if (pick(4) == 0) {
                        // The copy is checked on its own, then moved back in place of the
                        // original.
                        NickIndex copy = index;
                        expect_same(copy, pairs, hashes, label + " copy");
                        index = std::move(copy);
                    } else if (pick(3) == 0) {
                        // A move-construct followed by a copy-assign back must leave the same
                        // contents.
                        NickIndex moved(std::move(index));
                        index = moved;
                    } else if (pick(20) == 0) {
                        index.clear();
                        pairs.clear();
                    } else {
                        // Reserving three times the pair count must change no contents.
                        index.reserve(pairs.size() * 3);
                    }
                    break;
            }
            expect_same(index, pairs, hashes, label);
            // Ends the run at the first fatal failure rather than piling up later ones.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(DbNickIndex, EqualNamesHashAlikeWhateverTheirAsciiCase) {
    const NickIndex index(42);
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Only ASCII letters fold: "[" and "]" do not match "{" and "}", and the two-byte UTF-8
    // letters differ in their second byte, so they must hash apart.
    const Case cases[] = {
        {"alice", "ALICE", true},
        {"LongerName_ABC", "longername_abc", true},
        {"a-very-long-nick-of-30-chars!!", "A-VERY-LONG-NICK-OF-30-CHARS!!", true},
        {"zed[x]", "ZED{X}", false},
        {"b\xC3\xA9n", "B\xC3\x89N", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        if (c.same) {
            EXPECT_EQ(index.hash_of(c.a), index.hash_of(c.b));
        } else {
            EXPECT_NE(index.hash_of(c.a), index.hash_of(c.b));
        }
    }
    EXPECT_NE(index.account_hash(7), index.account_hash(8));
    // The same name under two seeds must hash differently.
    EXPECT_NE(NickIndex(1).hash_of("alice"), NickIndex(2).hash_of("alice")) << "seeded apart";
}

}  // namespace
}  // namespace channelbot
