#pragma once

#include "config/config.h"
#include "db/ban_rules.h"
#include "db/mail_box.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "events/meeting.h"
#include "events/template_sender.h"
#include "net/chat_client.h"
#include "platform/clock.h"

namespace channelbot {

// The components the event handlers and the commands work on, owned by the
// bot. Handed down as references, so that no handler needs the bot itself.
struct BotParts {
    ChatClient& client;  // the connection: output, the bot's own name, the channel
    Clock& clock;
    const Config& config;
    UserStore& store;
    MailBox& mail;
    BanRules& bans;
    Channel& channel;
    Meeting& meeting;
    TemplateSender& sender;

    UserDatabase& users() { return store.users(); }
    // Wall-clock time: for what is stored (last_seen, botmail) or shown.
    Ticks now() { return clock.now_ticks(); }
    // Steady time: for durations kept in memory only (a member's listing,
    // a meeting), which a step of the wall clock must not stretch or cut.
    Ticks steady_now() { return clock.steady_ticks(); }
    bool is_bot(std::string_view name) const { return names_equal(name, client.own_name()); }
    // The rights predicates: a record of at least the status, or the bot's
    // own name.
    bool is_regular_or_above(std::string_view name) {
        return users().has_status_at_least(name, Regular, client.own_name());
    }
    bool is_operator_or_above(std::string_view name) {
        return users().has_status_at_least(name, Operator, client.own_name());
    }
    bool is_master(std::string_view name) {
        return users().has_status_at_least(name, Master, client.own_name());
    }
};

}  // namespace channelbot
