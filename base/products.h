#pragma once

#include <cstddef>
#include <string_view>

namespace channelbot {

// The product a client announces with its join or listing: six known
// codes, and index 6 for every code the table does not know.
inline constexpr std::size_t kProductCountKnown = 6;
inline constexpr std::size_t kProductCount = 7;  // six known products and "any other"
inline constexpr int kProductChat = 0;
inline constexpr int kProductDiabloDemo = 1;
inline constexpr int kUnknownProduct = 6;

[[nodiscard]] int product_index(std::string_view code);
[[nodiscard]] std::string_view product_name(int index);

}  // namespace channelbot
