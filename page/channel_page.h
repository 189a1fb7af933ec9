#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "db/mail_store.h"
#include "db/user_database.h"
#include "page/activity_digest.h"
#include "page/moderation_digest.h"
#include "platform/clock.h"

namespace channelbot {

// The days the page's charts cover, today included.
inline constexpr std::size_t kPageDays = 30;
// The most rows a table shows; the rest are counted ("and 12 more not shown").
inline constexpr std::size_t kPageTableRows = 100;

// What the page is made from, as read from the files.
struct PageFacts {
    std::string title;  // the channel's name; empty: none known
    const UserDatabase& users;
    const MailQueue& mail;
    const ModerationDigest& cases;
    const ActivityDigest& activity;
    std::optional<Ticks> last_save;  // when database.txt was last written
    Ticks now = 0;
};

// The earliest moment the page can show: cases and hours before it are not
// kept (a day to spare for the time zone).
[[nodiscard]] Ticks page_window_start(Ticks now);

// One self-contained HTML page: inline CSS and inline SVG, no script and no
// request to anywhere (a Content-Security-Policy forbids both), readable on a
// phone and when printed. Days and hours are the machine's local time, as
// `clock.local_time` gives it and as the log and --report show times: the
// owner reads "busy at 21:00" in the zone the bot keeps; the page names the
// zone's offset. Every text from a user is escaped (escape_html), and every
// table is capped at kPageTableRows with a count of what is not shown.
[[nodiscard]] std::string render_channel_page(const PageFacts& facts, Clock& clock);

}  // namespace channelbot
