#pragma once

// A bot's components and its driver on the services given, wired as the
// entry point wires them, for tests that make a bot of their own.

#include "bot/bot_parts.h"
#include "bot/channel_bot.h"
#include "platform/services.h"

namespace channelbot::testing {

struct WiredBot {
    explicit WiredBot(Services services) : parts(services), bot(services, parts) {}
    BotParts parts;
    ChannelBot bot;
};

}  // namespace channelbot::testing
