#pragma once

// Helpers shared by the tests that drive a BotHarness: speaking and
// whispering to the bot, and views of its state.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database_file.h"
#include "support/bot_harness.h"

namespace channelbot::testing {

// The harness's configuration plus `extra` lines.
inline std::string config_with(std::string_view extra) {
    return std::string(BotHarness::kDefaultConfig) + std::string(extra);
}

// Says `text` in the channel as `name`; returns what the bot sent.
inline std::string talk(BotHarness& h, std::string_view name, std::string_view text) {
    h.line("1005 TALK " + std::string(name) + " 0000 \"" + std::string(text) + "\"");
    return h.take_sent();
}

// Whispers `text` to the bot as `name`; returns what the bot sent.
inline std::string whisper(BotHarness& h, std::string_view name, std::string_view text) {
    h.line("1004 WHISPER " + std::string(name) + " 0000 \"" + std::string(text) + "\"");
    return h.take_sent();
}

// Keeps, for every piece the bot sends, what a file held at that moment,
// so that a test can ask what was on disk when a given line went out.
class FileWhenSent {
  public:
    FileWhenSent(BotHarness& h, std::string name) : name_(std::move(name)) {
        h.fakes.network.on_send = [this, &h](std::string_view piece) {
            const auto it = h.fakes.files.files.find(name_);
            file_at_.emplace_back(sent_.size(), it == h.fakes.files.files.end() ? "" : it->second);
            sent_ += piece;
        };
    }
    const std::string& sent() const { return sent_; }
    // The file as the piece that holds the start of `line` went out; none
    // if no such line was sent.
    std::optional<std::string> when(std::string_view line) const {
        const std::size_t at = sent_.find(line);
        if (at == std::string::npos) return std::nullopt;
        std::string file;
        for (const auto& [offset, content] : file_at_) {
            if (offset <= at) file = content;
        }
        return file;
    }

  private:
    std::string name_;
    std::string sent_;
    std::vector<std::pair<std::size_t, std::string>> file_at_;
};

// How many times database.txt has been replaced so far.
inline int database_saves(const BotHarness& h) {
    const std::string replace = std::string("rename ") + kDatabaseTempFile + " " + kDatabaseFile;
    return static_cast<int>(
        std::count(h.fakes.files.operations.begin(), h.fakes.files.operations.end(), replace));
}

// A record holding `nick` with no main nick: no list of main nicks may name
// it.
inline const UserRecord& add_record_without_main_nick(BotHarness& h, std::string_view nick,
                                                      int status) {
    UserRecord r = h.record_named(nick, status);
    r.set_main_nick("");
    return h.add_record(std::move(r));
}

// The file on disk says what the records in memory say.
inline void expect_database_current(const BotHarness& h) {
    EXPECT_EQ(h.database_file(), format_database(h.parts->users()));
}

inline std::vector<std::string> names(PackedNames list) {
    return std::vector<std::string>(list.begin(), list.end());
}
inline std::vector<std::string> nicks_of(const UserRecord& r) { return names(r.nicks()); }

inline std::vector<std::string> disowned_of(const UserRecord& r) { return names(r.disowned()); }

inline std::vector<std::string> main_nicks(const BotParts& bot) {
    std::vector<std::string> out;
    for (const UserRecord& r : bot.users().records()) out.emplace_back(r.main_nick());
    return out;
}

inline std::string designated_name(const BotParts& bot) {
    return bot.channel.designated() ? bot.channel.designated()->name : std::string("(none)");
}

// Every entry whose mark is set, front first: at most one, and the
// designated member.
inline std::vector<std::string> marked_members(const BotParts& bot) {
    std::vector<std::string> out;
    for (const ChannelMember& m : bot.channel.members()) {
        if (m.designated) out.push_back(m.name);
    }
    return out;
}

// True when some line the bot sent to the server begins with "/" after any
// blanks.
inline bool sent_a_command_line(std::string_view sent) {
    std::size_t start = 0;
    while (start < sent.size()) {
        std::size_t end = sent.find('\n', start);
        if (end == std::string_view::npos) end = sent.size();
        std::string_view line = sent.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '/') return true;
        start = end + 1;
    }
    return false;
}

}  // namespace channelbot::testing
