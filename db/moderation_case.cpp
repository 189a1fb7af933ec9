#include "db/moderation_case.h"

#include <array>

namespace channelbot {

namespace {

// In the order of the enum.
constexpr std::array<std::string_view, kModerationActionCount> kActionWords = {
    "ban",      "unban",     "tag ban",       "product ban", "sweep ban",
    "kick",     "timekick",  "meeting kick",  "promote",     "demote",
    "killuser", "iam claim", "account merge", "autopurge",   "reload",
};

}  // namespace

std::string_view moderation_action_word(ModerationAction action) {
    const auto i = static_cast<std::size_t>(action);
    return i < kActionWords.size() ? kActionWords[i] : std::string_view("?");
}

std::optional<ModerationAction> moderation_action_from_word(std::string_view word) {
    for (std::size_t i = 0; i < kActionWords.size(); ++i) {
        if (kActionWords[i] == word) return static_cast<ModerationAction>(i);
    }
    return std::nullopt;
}

bool makes_record_banned(ModerationAction action) {
    // A tag ban, product ban or sweep ban is a ban on the server only: the
    // record stays as it was. A demote makes a Guest Banned.
    return action == ModerationAction::ban || action == ModerationAction::demote;
}

}  // namespace channelbot
