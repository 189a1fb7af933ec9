#include "db/name_arena.h"

#include <algorithm>
#include <utility>

namespace channelbot {

NameArena::NameArena(NameArena&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      given_out_(std::exchange(other.given_out_, 0)),
      wasted_(std::exchange(other.wasted_, 0)),
      expected_(std::exchange(other.expected_, 0)) {}

NameArena& NameArena::operator=(NameArena&& other) noexcept {
    if (this != &other) {
        blocks_ = std::exchange(other.blocks_, {});
        next_ = std::exchange(other.next_, nullptr);
        left_ = std::exchange(other.left_, 0);
        given_out_ = std::exchange(other.given_out_, 0);
        wasted_ = std::exchange(other.wasted_, 0);
        expected_ = std::exchange(other.expected_, 0);
    }
    return *this;
}

char* NameArena::allocate(std::size_t size) {
    if (size > left_) {
        // A name list larger than a quarter block gets a block of its own,
        // so that the rest of the current block is not thrown away.
        if (size > kBlockBytes / 4 && expected_ < size) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            given_out_ += size;
            return blocks_.back().get();
        }
        const std::size_t bytes = std::max({kBlockBytes, expected_, size});
        expected_ = 0;
        // What was left of the block before is never given out.
        wasted_ += left_;
        given_out_ += left_;
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        next_ = blocks_.back().get();
        left_ = bytes;
    }
    char* at = next_;
    next_ += size;
    left_ -= size;
    given_out_ += size;
    return at;
}

void NameArena::clear() noexcept {
    blocks_.clear();
    blocks_.shrink_to_fit();
    next_ = nullptr;
    left_ = 0;
    given_out_ = 0;
    wasted_ = 0;
    expected_ = 0;
}

}  // namespace channelbot
