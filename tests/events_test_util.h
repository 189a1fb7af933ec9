#pragma once

// Small helpers shared by the channel event tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "db/database_file.h"
#include "support/bot_harness.h"

namespace channelbot::testing {

// The harness's configuration plus `extra` lines.
inline std::string config_with(std::string_view extra) {
    return std::string(BotHarness::kDefaultConfig) + std::string(extra);
}

// How many times database.txt has been replaced so far.
inline int database_saves(const BotHarness& h) {
    const std::string replace = std::string("rename ") + kDatabaseTempFile + " " + kDatabaseFile;
    return static_cast<int>(
        std::count(h.fakes.files.operations.begin(), h.fakes.files.operations.end(), replace));
}

// The file on disk says what the records in memory say.
inline void expect_database_current(const BotHarness& h) {
    EXPECT_EQ(h.database_file(), format_database(h.bot->users));
}

inline std::vector<std::string> nick_names(const UserRecord& r) {
    std::vector<std::string> out;
    for (const NickEntry& n : r.nicks) out.push_back(n.name);
    return out;
}

inline std::vector<std::string> disowned_names(const UserRecord& r) {
    std::vector<std::string> out;
    for (const NickEntry& n : r.disowned) out.push_back(n.name);
    return out;
}

inline std::string designated_name(const ChannelBot& bot) {
    return bot.designated_member ? bot.designated_member->name : std::string("(none)");
}

// Every entry whose mark is set, front first: at most one, and the
// designated member.
inline std::vector<std::string> marked_members(const ChannelBot& bot) {
    std::vector<std::string> out;
    for (const ChannelMember& m : bot.inchan_users) {
        if (m.designated) out.push_back(m.name);
    }
    return out;
}

}  // namespace channelbot::testing
