#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/user_database.h"

namespace channelbot {

inline constexpr std::size_t kMaxExpansionLength = 1023;
inline constexpr std::size_t kTemplateArgSlots = 21;  // %0..%19 and %rest
inline constexpr std::size_t kRestSlot = 20;

// The words of the command line being handled; empty outside a custom
// command, so greetings never see a stale line.
struct TemplateArgs {
    std::array<std::optional<std::string>, kTemplateArgSlots> slots;
    void clear() {
        for (auto& s : slots) s.reset();
    }
};

struct TemplateContext {
    std::string_view name;               // %name
    std::string_view bot_name;           // %bot
    std::string_view home_channel;       // %chan
    const TemplateArgs* args = nullptr;  // %0..%19, %rest; none: empty
};

// The expansion, at most kMaxExpansionLength characters.
std::string expand_template(std::string_view text, const TemplateContext& context);

// Splits the line after the command word for the numbered placeholders of
// `templates`; words that are a known nick take its stored capitalisation.
// `rest_of_line` is everything after the command word and its separator.
void capture_args(const std::vector<std::string>& templates, std::string_view rest_of_line,
                  UserDatabase& db, TemplateArgs& args);

// An elapsed time in words: "2 hr, 5 min".
std::string format_span(long long seconds);
// The time from `then` to `now` in words.
std::string span_between(Ticks then, Ticks now);

}  // namespace channelbot
