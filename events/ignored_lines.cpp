/*
 * Keeps a flood of ignored lines out of the log. `admit` opens a one-minute window for a kind on
 * its first line and returns true, so the caller logs that line; later lines in the window are
 * only counted. When the minute has passed, `close_if_over` writes one count line (if any were
 * counted) and resets the window, either on the next `admit` of that kind or for all kinds from
 * `summarise`.
 */
#include "events/ignored_lines.h"

namespace channelbot {

namespace {

constexpr Ticks kWindowTicks = 60 * kTicksPerSecond;

// What each kind is called in its count, one and many, in the order of
// Ignored.
struct Wording {
    std::string_view one;
    std::string_view many;
};
// Indexed by the numeric value of Ignored, so the entries must stay in the enum's order.
constexpr std::array<Wording, kIgnoredKinds> kKinds{{
    {"line without a user name", "lines without a user name"},
    {"line of an unknown event id", "lines of unknown event ids"},
    {"flag change of a user not in the channel", "flag changes of users not in the channel"},
    {"leave of a user not in the channel", "leaves of users not in the channel"},
    {"whois reply on a user without an entry", "whois replies on users without an entry"},
    {"whisper ignored", "whispers ignored"},
    {"talk line ignored", "talk lines ignored"},
}};

}  // namespace

void IgnoredLines::close_if_over(std::size_t kind, Ticks now, Outbox& out) {
    Window& window = windows_[kind];
    // A window that began at 0 still holds a line seen at 59 s, but a line seen at 60 s closes it.
    if (!window.open || now - window.began < kWindowTicks) return;
    if (window.more > 0) {
        out.note("... %u more %s in the last minute\n", window.more,
                 window.more == 1 ? kKinds[kind].one : kKinds[kind].many);
    }
    // A fresh window: the next line of this kind is logged in full.
    window = Window{};
}

bool IgnoredLines::admit(Ignored kind, Ticks now, Outbox& out) {
    const auto k = static_cast<std::size_t>(kind);
    close_if_over(k, now, out);
    Window& window = windows_[k];
    if (!window.open) {
        window = Window{true, now, 0};
        return true;
    }
    ++window.more;
    ++held_back_;
    return false;
}

void IgnoredLines::summarise(Outbox& out, Ticks now) {
    for (std::size_t kind = 0; kind < kIgnoredKinds; ++kind) close_if_over(kind, now, out);
}

}  // namespace channelbot
