#include "bot/event_routes.h"

#include <array>
#include <cstddef>

namespace channelbot {

namespace {

using Handler = void (*)(EventHandlers&, const ServerEvent&);

struct Route {
    EventKind kind;
    Handler handle;
};

// One row per kind, in the order of EventKind.
constexpr std::array<Route, 14> kRoutes{{
    {EventKind::user,
     [](EventHandlers& to, const ServerEvent& e) { to.events.on_user(e.name, e.flags, e.text); }},
    {EventKind::join,
     [](EventHandlers& to, const ServerEvent& e) { to.events.on_join(e.name, e.flags, e.text); }},
    {EventKind::leave,
     [](EventHandlers& to, const ServerEvent& e) { to.events.on_leave(e.name, e.flags); }},
    {EventKind::whisper,
     [](EventHandlers& to, const ServerEvent& e) { to.commands.on_whisper(e.name, e.text); }},
    {EventKind::talk,
     [](EventHandlers& to, const ServerEvent& e) { to.commands.on_talk(e.name, e.text); }},
    {EventKind::channel,
     [](EventHandlers& to, const ServerEvent& e) { to.events.on_channel(e.text); }},
    {EventKind::user_flags,
     [](EventHandlers& to, const ServerEvent& e) { to.events.on_user_flags(e.name, e.flags); }},
    {EventKind::info, [](EventHandlers& to, const ServerEvent& e) { to.events.on_info(e.text); }},
    {EventKind::error, [](EventHandlers& to, const ServerEvent& e) { to.events.on_error(e.text); }},
    {EventKind::emote,
     [](EventHandlers& to, const ServerEvent& e) { to.events.on_emote(e.name, e.text); }},
    // The connection has taken the name itself.
    {EventKind::name, [](EventHandlers& to, const ServerEvent&) { to.events.on_name(); }},
    {EventKind::unused, [](EventHandlers&, const ServerEvent&) {}},
    {EventKind::nameless,
     [](EventHandlers& to, const ServerEvent& e) {
         to.log.log_line("Ignored a %d line without a user name\n", e.id);
     }},
    {EventKind::unknown,
     [](EventHandlers& to, const ServerEvent& e) {
         to.log.log_line("Unhandled event ID %d", e.id);
     }},
}};

constexpr bool routes_in_kind_order() {
    for (std::size_t i = 0; i < kRoutes.size(); ++i) {
        if (static_cast<std::size_t>(kRoutes[i].kind) != i) return false;
    }
    return true;
}
static_assert(routes_in_kind_order(), "one route per EventKind, in its order");
static_assert(static_cast<std::size_t>(EventKind::unknown) + 1 == kRoutes.size(),
              "every EventKind has a route");

}  // namespace

void route_event(EventHandlers& to, const ServerEvent& event) {
    kRoutes[static_cast<std::size_t>(event.kind)].handle(to, event);
}

}  // namespace channelbot
