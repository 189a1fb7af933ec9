/*
 * Maps a client's product code to its index in a fixed table by linear search, and an index back
 * to a display name; a code outside the table gets the unknown index, and an index outside it gets
 * the unknown name.
 */
#include "base/products.h"

#include <array>

namespace channelbot {

namespace {

struct Product {
    std::string_view code;
    std::string_view display_name;
};

constexpr std::array<Product, kProductCountKnown> kProducts{{
    {"CHAT", "chat"},
    {"DSHR", "Diablo demo"},
    {"DRTL", "Diablo"},
    {"SSHR", "Starcraft demo"},
    {"STAR", "Starcraft"},
    {"SEXP", "Brood War"},
}};

constexpr std::string_view kUnknownProductName = "unknown client";

}  // namespace

int product_index(std::string_view code) {
    for (std::size_t i = 0; i < kProducts.size(); ++i) {
        if (kProducts[i].code == code) return static_cast<int>(i);
    }
    return kUnknownProduct;
}

std::string_view product_name(int index) {
    // A negative index and kUnknownProduct itself both fail this test and get the unknown name.
    if (index >= 0 && index < static_cast<int>(kProducts.size()))
        return kProducts[index].display_name;
    return kUnknownProductName;
}

}  // namespace channelbot
