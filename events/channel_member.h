#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "base/products.h"
#include "platform/clock.h"

namespace channelbot {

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

// The low four bits of the flags equal 2.
inline bool flags_mark_operator(std::uint32_t flags) { return (flags & 0xF) == 2; }

}  // namespace channelbot
