#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace channelbot {

// The bytes of the names of a UserDatabase's records, side by side in
// blocks that never move: a record's names cost no allocation of their own
// and no allocator overhead. Space given out is never reused; names that
// are rewritten elsewhere or removed are counted as waste, and the owner
// copies what is still in use into a fresh arena when the waste is worth it.
class NameArena {
  public:
    NameArena() = default;
    NameArena(const NameArena&) = delete;
    NameArena& operator=(const NameArena&) = delete;
    // Blocks move with the arena, so what it gave out stays where it is.
    NameArena(NameArena&& other) noexcept;
    NameArena& operator=(NameArena&& other) noexcept;
    ~NameArena() = default;

    // Room for `size` bytes (not 0), valid until the arena is cleared or
    // destroyed.
    [[nodiscard]] char* allocate(std::size_t size);
    // `size` bytes given out earlier are no longer in use.
    void release(std::size_t size) { wasted_ += size; }
    // The next block holds at least `size` bytes (a load or a compaction
    // that knows how much will come).
    void expect(std::size_t size) { expected_ = size; }
    void clear() noexcept;

    std::size_t given_out() const { return given_out_; }
    std::size_t wasted() const { return wasted_; }
    std::size_t in_use() const { return given_out_ - wasted_; }

  private:
    static constexpr std::size_t kBlockBytes = 256 * 1024;

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t given_out_ = 0;
    std::size_t wasted_ = 0;
    std::size_t expected_ = 0;
};

}  // namespace channelbot
