/*
 * Turns any parsed server event into one string: its tag, then its fields, joined with "|".
 * std::visit picks the branch at compile time, so a new alternative added to the event variant
 * without a branch here stops the build at the static_assert.
 */
#pragma once

// A parsed event as one line of text, kind first and then its own fields, so
// that a test can compare what the parser made with what it expects.

#include <string>
#include <type_traits>
#include <variant>

#include "base/products.h"
#include "net/server_event.h"

namespace channelbot::testing {

// Example: a join of Zed with flags 2 gives "join|Zed|2|" followed by whatever product_name
// returns for the event's product.
inline std::string event_text(const ServerEvent& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            // Flags are written in decimal, so a value of 18 reads "18", not in the four hex
            // digits that server lines carry.
            const auto flags = [](std::uint32_t f) { return std::to_string(f); };
            if constexpr (std::is_same_v<E, event::User>) {
                return "user|" + e.name + "|" + flags(e.flags) + "|" +
                       std::string(product_name(e.product));
            } else if constexpr (std::is_same_v<E, event::Join>) {
                return "join|" + e.name + "|" + flags(e.flags) + "|" +
                       std::string(product_name(e.product));
            } else if constexpr (std::is_same_v<E, event::Leave>) {
                return "leave|" + e.name + "|" + flags(e.flags);
            } else if constexpr (std::is_same_v<E, event::Whisper>) {
                return "whisper|" + e.from + "|" + e.text;
            } else if constexpr (std::is_same_v<E, event::Talk>) {
                return "talk|" + e.name + "|" + e.text;
            } else if constexpr (std::is_same_v<E, event::Channel>) {
                return "channel|" + e.name;
            } else if constexpr (std::is_same_v<E, event::UserFlags>) {
                return "flags|" + e.name + "|" + flags(e.flags);
            } else if constexpr (std::is_same_v<E, event::Info>) {
                return "info|" + e.text;
            } else if constexpr (std::is_same_v<E, event::Error>) {
                return "error|" + e.text;
            } else if constexpr (std::is_same_v<E, event::Emote>) {
                return "emote|" + e.name + "|" + e.text;
            } else if constexpr (std::is_same_v<E, event::Name>) {
                return "name|" + e.name;
            } else if constexpr (std::is_same_v<E, event::Unused>) {
                // Unused, Nameless and Unknown show only their numeric id, which lets a test tell
                // those kinds apart.
                return "unused|" + std::to_string(e.id);
            } else if constexpr (std::is_same_v<E, event::Nameless>) {
                return "nameless|" + std::to_string(e.id);
            } else {
                static_assert(std::is_same_v<E, event::Unknown>);
                return "unknown|" + std::to_string(e.id);
            }
        },
        event);
}

}  // namespace channelbot::testing
