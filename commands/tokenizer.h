#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace channelbot {

// The commands' shared tokenizer: words are separated by the space
// character only (a tab is an ordinary character).
class Tokenizer {
  public:
    explicit Tokenizer(std::string text) : text_(std::move(text)) {}

    // Leading spaces skipped; the word runs to the next space. None when
    // only spaces remain.
    std::optional<std::string> next_word();
    // Everything after the single space that ended the last word taken, as
    // it stands (it may begin with spaces). None when nothing follows.
    std::optional<std::string> rest();
    // The same without consuming anything.
    std::string_view remaining() const;

  private:
    std::string text_;
    std::size_t pos_ = 0;
};

}  // namespace channelbot
