#pragma once

#include <string_view>

#include "commands/answer.h"
#include "commands/caller.h"
#include "commands/tokenizer.h"
#include "config/config_reloader.h"
#include "db/ban_rules.h"
#include "db/mail_box.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "events/meeting.h"
#include "net/chat_client.h"
#include "platform/clock.h"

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

// What the built-in commands work on. The configuration and the template
// sender are not among them: custom commands are the dispatcher's.
struct CommandContext {
    ChatClient& client;  // the bot's own name, the server's, the log, the exit
    Clock& clock;
    UserStore& store;
    MailBox& mail;
    const BanRules& bans;  // the tag bans, shown
    Channel& channel;
    Meeting& meeting;
    ConfigReloader& config_reloader;  // the rehash command

    UserDatabase& users() { return store.users(); }
    // Whether the name a command was given holds a record of at least
    // `status`, or is the bot's own (the caller's rights are in its Caller).
    bool rank_at_least(std::string_view name, int status) const {
        return store.users().has_status_at_least(name, status, client.own_name());
    }
};

}  // namespace channelbot
