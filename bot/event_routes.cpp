#include "bot/event_routes.h"

namespace channelbot {

namespace {

// One call operator per kind of event: std::visit picks the one that fits,
// and a kind without a route does not compile.
struct Route {
    EventHandlers& to;

    void operator()(const event::User& e) const { to.events.on_user(e); }
    void operator()(const event::Join& e) const { to.events.on_join(e); }
    void operator()(const event::Leave& e) const { to.events.on_leave(e); }
    void operator()(const event::Whisper& e) const { to.commands.on_whisper(e); }
    void operator()(const event::Talk& e) const { to.commands.on_talk(e); }
    void operator()(const event::Channel& e) const { to.events.on_channel(e); }
    void operator()(const event::UserFlags& e) const { to.events.on_user_flags(e); }
    void operator()(const event::Info& e) const { to.events.on_info(e); }
    void operator()(const event::Error& e) const { to.events.on_error(e); }
    void operator()(const event::Emote& e) const { to.events.on_emote(e); }
    // The connection has taken the name itself.
    void operator()(const event::Name&) const { to.events.on_name(); }
    void operator()(const event::Unused&) const {}
    void operator()(const event::Nameless& e) const { to.events.on_nameless(e); }
    void operator()(const event::Unknown& e) const { to.events.on_unknown(e); }
};

}  // namespace

void route_event(EventHandlers& to, const ServerEvent& event) { std::visit(Route{to}, event); }

}  // namespace channelbot
