#pragma once

#include <string_view>

#include "commands/answer.h"
#include "commands/caller.h"
#include "commands/tokenizer.h"
#include "config/config_reloader.h"
#include "events/bot_parts.h"

namespace channelbot {

// One command as given: who gave it (decided before it runs), how it is
// answered, the words after the command word, and the answer being written.
struct CommandCall {
    const Caller& caller;
    ReplyMode mode;
    Tokenizer& words;
    Answer& answer;

    bool whispered() const { return mode == ReplyMode::whisper; }
    // The same call answered in the channel whatever way it came (say, the
    // meeting: they concern the whole channel).
    CommandCall in_channel() const { return {caller, ReplyMode::in_channel, words, answer}; }
    // A whole reply line (see Answer::reply); false when it was refused.
    template <class... A>
    bool reply(std::string_view format, const A&... args) const {
        return reply_line(LineText().add(format, args...));
    }
    bool reply_line(const LineText& text) const { return answer.reply(caller.name, mode, text); }
};

// What a command works on: the bot's components.
struct CommandContext {
    BotParts bot;
    ConfigReloader& config_reloader;  // the rehash command

    UserDatabase& users() { return bot.users(); }
};

}  // namespace channelbot
