#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace channelbot {

// Product index 6 stands for every code the table does not know.
inline constexpr std::size_t kProductCountKnown = 6;
inline constexpr int kUnknownProduct = 6;
inline constexpr int kProductChat = 0;
inline constexpr int kProductDiabloDemo = 1;

struct ChannelMember {
    std::string name;  // exactly as the event carried it
    bool has_ops = false;
    bool designated = false;
    bool warned = false;  // timekick warning whispered
    int product = kUnknownProduct;
    Ticks listed_at = 0;  // steady clock: only ever compared with steady_now()
};

// Newest first. A ChannelMember* stays valid until that entry is removed.
using MemberList = std::list<ChannelMember>;

int product_index(std::string_view code);
std::string_view product_name(int index);

// The low four bits of the flags equal 2.
inline bool flags_mark_operator(std::uint32_t flags) { return (flags & 0xF) == 2; }

}  // namespace channelbot
