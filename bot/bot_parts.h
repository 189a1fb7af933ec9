#pragma once

#include "base/log.h"
#include "commands/dispatch.h"
#include "commands/rehash_answers.h"
#include "config/config.h"
#include "db/ban_rules.h"
#include "db/committer.h"
#include "db/mail_box.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "events/channel_events.h"
#include "events/ignored_lines.h"
#include "events/meeting.h"
#include "events/template_sender.h"
#include "events/tick.h"
#include "events/whois_memory.h"
#include "net/chat_client.h"
#include "net/exit_request.h"
#include "net/outbox.h"
#include "net/output.h"
#include "net/output_budget.h"
#include "platform/services.h"

namespace channelbot {

// Every component of the bot, each wired to the few others it works with
// when made. The entry point makes one and hands it to the driver
// (ChannelBot); a test makes one on fakes and reads or drives the components
// it tests. Members are made in the order written, each after what it needs.
struct BotParts {
    explicit BotParts(Services services);
    BotParts(const BotParts&) = delete;
    BotParts& operator=(const BotParts&) = delete;

    // What config.txt says; the components read it where they keep a
    // reference, and the driver applies a new one.
    Config config;
    Log log;
    Output output;
    ExitRequest exit;
    ChatClient client;
    UserStore store;
    MailBox mail;
    Committer committer;
    BanRules bans;
    Channel channel;
    Meeting meeting;
    // The lines of the turn being handled, sent once it is committed.
    Outbox outbox;
    OutputBudget budget;
    IgnoredLines ignored;
    WhoisMemory whois_replies;
    TemplateSender templates;
    ChannelEvents events;
    Ticker ticker;
    RehashAnswers rehash_answers;
    CommandInterpreter commands;

    UserDatabase& users() { return store.users(); }
    const UserDatabase& users() const { return store.users(); }
    const Session& session() const { return client.session(); }
};

}  // namespace channelbot
