#pragma once

#include "commands/dispatch.h"
#include "events/channel_events.h"
#include "net/server_event.h"

namespace channelbot {

// The components that handle the server's events.
struct EventHandlers {
    ChannelEvents& events;  // the channel: listings, joins, leaves, flags, the server's texts
    CommandInterpreter& commands;  // what users say and whisper
};

// Hands `event` to the one component that handles its kind.
void route_event(EventHandlers& to, const ServerEvent& event);

}  // namespace channelbot
