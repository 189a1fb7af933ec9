#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace channelbot {

// Every action that changes someone's standing or removes them from the
// channel. The file names each by its word (moderation_action_word).
enum class ModerationAction {
    ban,
    unban,
    tag_ban,
    product_ban,
    sweep_ban,
    kick,
    timekick,
    meeting_kick,
    promote,
    demote,
    killuser,
    iam_claim,
    account_merge,
    autopurge,
    reload,
};
inline constexpr std::size_t kModerationActionCount = 15;

// "ban", "unban", "tag ban", "product ban", "sweep ban", "kick", "timekick",
// "meeting kick", "promote", "demote", "killuser", "iam claim", "account
// merge", "autopurge", "reload".
[[nodiscard]] std::string_view moderation_action_word(ModerationAction action);
[[nodiscard]] std::optional<ModerationAction> moderation_action_from_word(std::string_view word);
// The actions that can make a record Banned: when a ban that stands was made.
[[nodiscard]] bool makes_record_banned(ModerationAction action);

// Who did it: a user, by the name they used, or the bot on its own, with the
// rule that fired ("TAGBAN", "TIMEKICK", "AUTOPURGE", ...). In the file the
// bot is "(bot) RULE": a name never holds a blank, and a blank in a user's
// name would be written escaped, so the two cannot be confused.
struct ModerationActor {
    bool bot = false;
    std::string name;  // the user's name, or the bot's rule
    static ModerationActor user(std::string_view name) { return {false, std::string(name)}; }
    static ModerationActor rule(std::string_view rule) { return {true, std::string(rule)}; }
    bool operator==(const ModerationActor&) const = default;
};

// One line of moderation.txt.
struct ModerationCase {
    std::uint64_t number = 0;  // only grows, from 1
    Ticks time = 0;            // whole seconds
    ModerationAction action = ModerationAction::ban;
    ModerationActor by;
    std::string target;  // the name acted on, as typed or as seen; may be empty (reload)
    std::string reason;  // may be empty
    bool operator==(const ModerationCase&) const = default;
};

}  // namespace channelbot
