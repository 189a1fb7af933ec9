#pragma once

#include <string>
#include <string_view>

#include "commands/tokenizer.h"
#include "config/config_reloader.h"
#include "events/bot_parts.h"
#include "events/channel_events.h"
#include "net/text_format.h"

namespace channelbot {

// How a command is answered: said in the channel, or whispered back to the
// caller.
enum class ReplyMode { in_channel, whisper };

// One command as given: who gave it, how it is answered, and the words after
// the command word.
struct CommandCall {
    std::string_view caller;
    ReplyMode mode;
    Tokenizer& words;

    bool whispered() const { return mode == ReplyMode::whisper; }
    // The same call answered in the channel whatever way it came (say, the
    // meeting: they concern the whole channel).
    CommandCall in_channel() const { return {caller, ReplyMode::in_channel, words}; }
};

// What a command works on: the bot's components and its event handling.
struct CommandContext {
    BotParts bot;
    ChannelEvents& events;
    ConfigReloader& config_reloader;  // the rehash command

    UserDatabase& users() { return bot.users(); }

    // Every answer goes through here. Whispered, it goes to the caller.
    // Said in the channel, a line whose format does not begin with "/" or
    // "!" never reaches the server beginning with one (a user's name or
    // words came first, which would make it a server command given with the
    // bot's rights, or a command to other bots given with the bot's rank):
    // it is refused and logged, naming the caller. Returns whether it was
    // sent.
    template <class... A>
    bool reply(const CommandCall& call, std::string_view format, const A&... args) {
        if (call.whispered()) {
            send("/m %s ", call.caller);
        } else if (bot.sender.refuse_line_start(
                       format,
                       format_text(format, {FormatArg(args)...}, TextArgs::without_line_breaks),
                       call.caller)) {
            return false;
        }
        send(format, args...);
        return true;
    }
    // The rest of a line that reply() began.
    template <class... A>
    bool send(std::string_view format, const A&... args) {
        return bot.client.send_logged(format, args...);
    }
    // The elapsed time since `t` in words.
    void send_span(Ticks t);
    // The name recorded as who banned: the caller's main nick if known.
    std::string banner_name(std::string_view caller);
};

}  // namespace channelbot
