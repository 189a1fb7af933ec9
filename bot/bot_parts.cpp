/*
 * Builds every component of the bot from the platform's Services. The log comes first, then output
 * and the client, then the stores, and last the handlers, each given references to the members it
 * works with.
 */
#include "bot/bot_parts.h"

namespace channelbot {

// Members not named here (config, exit, bans, channel, outbox and others) are default-made. Every
// reference handed over points at a member declared earlier, since members are built in
// declaration order.
BotParts::BotParts(Services services)
    : log(services.console, services.files, services.clock),
      output(log, services.sleeper, services.network, services.stop),
      client(services, log, output, exit),
      store(services.files, log, services.clock),
      mail(services.files, log, services.clock),
      committer(store, mail),
      templates(client.session(), channel),
      events(ChannelEvents::Parts{client.session(), outbox, services.clock, config, store, mail,
                                  bans, channel, meeting, templates, budget, ignored,
                                  whois_replies}),
      ticker(Ticker::Parts{client.session(), outbox, services.clock, config, store, channel,
                           meeting, ignored}),
      commands(CommandContext{client.session(), services.clock, store, committer, mail, bans,
                              channel, meeting, exit, services.reload, rehash_answers},
               Gatekeeper(store, channel, bans, config, client.session(), budget, services.clock),
               config, templates, outbox, budget, ignored) {}

}  // namespace channelbot
