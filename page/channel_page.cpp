/*
 * Builds the whole channel page as one HTML string from a PageFacts snapshot. PageWriter appends
 * each part to one buffer in a fixed order: the header tiles, then activity, moderation (with
 * bans), people, botmail, and the bot's own hours, then the footer. Every chart and count uses the
 * same kPageDays-day window of the bot's local calendar. The window is fixed in the constructor,
 * and day_of maps a tick onto it or rejects it. The grid div opened by activity() is closed only
 * by bot_itself(), so those parts must stay in this order.
 */
#include "page/channel_page.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "base/names.h"
#include "base/text_format.h"
#include "db/templates.h"
#include "page/html_escape.h"
#include "page/svg_chart.h"
#include "platform/calendar.h"

namespace channelbot {

namespace {

// Used both to step from a day number to its midnight in day_label and as the lookback spans in
// people().
constexpr Ticks kTicksPerDay = 86400 * kTicksPerSecond;

// The page's own style: a column of cards that wrap on a narrow screen,
// charts that scale to their card, tables that scroll rather than widen the
// page, and plain black on white when printed.
constexpr std::string_view kStyle = R"(
:root{--fg:#1b1f24;--muted:#5b6570;--bg:#f6f7f9;--card:#fff;--line:#d9dde3;
--talk:#2f6fdb;--joins:#2e9e6a;--peak:#c7811a;--mods:#7a4fd0;--bot:#d0465a;--conn:#2f8fa8;--ops:#c7811a}
*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:var(--fg);background:var(--bg)}
header,main,footer{max-width:1180px;margin:0 auto;padding:0 12px}
header h1{font-size:1.5rem;margin:16px 0 2px}
header p,footer p{color:var(--muted);margin:2px 0 12px}
.tiles{display:flex;flex-wrap:wrap;gap:8px;margin:0 0 12px}
.tile{background:var(--card);border:1px solid var(--line);border-radius:8px;padding:8px 12px;flex:1 1 140px}
.tile strong{display:block;font-size:1.4rem}
.grid{display:flex;flex-wrap:wrap;gap:12px}
section{background:var(--card);border:1px solid var(--line);border-radius:8px;padding:10px 14px;flex:1 1 520px;min-width:0;margin:0 0 12px}
section.wide{flex-basis:100%}
h2{font-size:1.1rem;margin:4px 0 8px}
h3{font-size:.95rem;margin:10px 0 4px;color:var(--muted)}
.chart{width:100%;height:auto;max-height:180px;display:block}
.strip{max-height:180px}
.axis{font-size:11px;fill:var(--muted)}
.base{stroke:var(--line)}
.talk{fill:var(--talk)}.joins{fill:var(--joins)}.peak{fill:var(--peak)}
.mods{fill:var(--mods)}.bot{fill:var(--bot)}.conn{fill:var(--conn)}.ops{fill:var(--ops)}
.cell{fill:var(--talk)}
.key span{display:inline-block;width:10px;height:10px;border-radius:2px;margin:0 4px 0 10px}
.scroll{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-size:.9rem}
th,td{text-align:left;padding:3px 6px;border-bottom:1px solid var(--line);vertical-align:top;overflow-wrap:break-word}
th{color:var(--muted);font-weight:600}
td.n{text-align:right;white-space:nowrap}
td.t{white-space:nowrap}
.more{color:var(--muted);font-style:italic}
ul.names{margin:0;padding-left:18px}
@media (max-width:600px){section{flex-basis:100%;padding:8px}body{font-size:14px}}
@media print{body{background:#fff;color:#000;font-size:11px}section,.tile{border-color:#999;break-inside:avoid}
.scroll{overflow:visible}header,main,footer{max-width:none}}
)";

// Numbers on the page get thousands separators through with_thousands_separators.
std::string number(std::uint64_t n) { return with_thousands_separators(n); }

// A civil date as a count of days, so local dates can be subtracted and indexed.
std::int64_t day_number(const CalendarTime& c) { return days_from_civil(c.year, c.month, c.day); }

// Turns a day number back into a date label by taking its UTC midnight. The day number is already
// local, so no zone shift is applied a second time.
std::string day_label(std::int64_t day) {
    return format_date(
        utc_calendar_time(kUnixEpochInTicks + static_cast<Ticks>(day) * kTicksPerDay));
}

// Monday 0 to Sunday 6; 1970-01-01 was a Thursday.
std::size_t weekday(std::int64_t day) { return static_cast<std::size_t>(((day + 3) % 7 + 7) % 7); }

// "UTC+01:00": the zone of the local times the page shows.
std::string zone_name(Clock& clock, Ticks now) {
    // The offset is the difference between local wall time read as if it were UTC and the real UTC
    // seconds. For example, 19800 seconds ahead gives 330 minutes and "UTC+05:30". Integer
    // division drops any seconds part of an offset.
    const auto local =
        static_cast<std::int64_t>(utc_ticks(clock.local_time(now)) / kTicksPerSecond);
    const auto utc = static_cast<std::int64_t>(now / kTicksPerSecond);
    std::int64_t minutes = (local - utc) / 60;
    const char sign = minutes < 0 ? '-' : '+';
    minutes = std::abs(minutes);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "UTC%c%02lld:%02lld", sign,
                  static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
    return buffer;
}

// Holds a reference to the facts and the clock, so it must not outlive them. page() moves the
// buffer out, so each writer makes one page.
class PageWriter {
  public:
    // today_ is the local day of facts.now and first_day_ is kPageDays-1 days earlier. With 30
    // days, index 0 is today-29 and index 29 is today, and days_ holds one label per index for the
    // chart axes.
    PageWriter(const PageFacts& facts, Clock& clock)
        : f_(facts),
          clock_(clock),
          today_(day_number(clock.local_time(facts.now))),
          first_day_(today_ - static_cast<std::int64_t>(kPageDays) + 1) {
        for (std::size_t d = 0; d < kPageDays; ++d) {
            days_.push_back(day_label(first_day_ + static_cast<std::int64_t>(d)));
        }
    }

    // The order of the calls below is the order of the page. The title is escaped once and used in
    // both <title> and <h1>, and "The channel" is shown when no name is known.
    std::string page() {
        const std::string title =
            f_.title.empty() ? std::string("The channel") : escape_html(f_.title);
        // The policy allows no sources except inline styles and data: images, so the page can load
        // nothing from elsewhere.
        out_ +=
            "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta name=\"referrer\" content=\"no-referrer\">\n";
        out_ += format_text("<title>%s at a glance</title>\n<style>", {title});
        out_ += kStyle;
        out_ += "</style></head>\n<body>\n<header>";
        out_ += format_text("<h1>%s at a glance</h1>", {title});
        out_ += format_text("<p>As stored on %s; days and hours in the bot's local time (%s).</p>",
                            {when(f_.now), zone_name(clock_, f_.now)});
        tiles();
        out_ += "</header>\n<main>\n";
        activity();
        moderation();
        people();
        botmail();
        bot_itself();
        out_ += "</main>\n<footer>";
        out_ += format_text(
            "<p>Written by channelbot %s from database.txt, mail.txt, "
            "moderation.txt and activity.txt.</p>",
            {CHANNELBOT_VERSION});
        out_ += "</footer>\n</body></html>\n";
        // Leaves out_ moved-from, so page() is meant to be called once per writer.
        return std::move(out_);
    }

  private:
    // Times in tables are local, in the zone named in the header.
    std::string when(Ticks t) { return format_date_time(clock_.local_time(t)); }

    // The day of the window that holds `t`, or none.
    std::optional<std::size_t> day_of(Ticks t) {
        // Uses the local calendar day of `t`, not a 24-hour span. A tick from yesterday evening
        // lands on yesterday's index even if it was less than a day ago.
        const std::int64_t d = day_number(clock_.local_time(t)) - first_day_;
        if (d < 0 || d >= static_cast<std::int64_t>(kPageDays)) return std::nullopt;
        return static_cast<std::size_t>(d);
    }

    // The talk and case tiles count only the window, while the record, ban and botmail tiles count
    // everything stored.
    void tiles() {
        std::uint64_t talk = 0;
        for (const auto& [start, h] : f_.activity.hours()) {
            if (day_of(start)) talk += h.talk_lines;
        }
        std::size_t banned = 0;
        for (const UserRecord& r : f_.users.records()) banned += r.status == Banned ? 1 : 0;
        std::size_t cases = 0;
        for (const auto& m : f_.cases.recent()) cases += day_of(m.time) ? 1 : 0;
        out_ += "<div class=\"tiles\">";
        tile("records", number(f_.users.size()));
        tile("bans that stand", number(banned));
        tile(format_text("cases in %u days", {kPageDays}), number(cases));
        tile(format_text("talk lines in %u days", {kPageDays}), number(talk));
        tile("botmail waiting", number(f_.mail.size()));
        out_ += "</div>";
    }

    void tile(std::string_view label, std::string_view value) {
        out_ += format_text("<div class=\"tile\"><strong>%s</strong>%s</div>", {value, label});
    }

    // Each entry's first string is both the CSS class and the name of a custom property, so it
    // must be one of the colour variables defined in kStyle (talk, joins, peak, mods, bot, conn,
    // ops).
    void key(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
        out_ += "<p class=\"key\">";
        for (const auto& [css, name] : entries) {
            out_ += format_text("<span class=\"%s\" style=\"background:var(--%s)\"></span>%s",
                                {css, css, name});
        }
        out_ += "</p>";
    }

    // Talk lines and joins are summed per day, but peak members takes the largest hourly peak of
    // the day. For example, hourly peaks of 12 and 20 give 20, not 32.
    void activity() {
        std::vector<double> talk(kPageDays), joins(kPageDays), peak(kPageDays);
        WeekHours week{};
        for (const auto& [start, h] : f_.activity.hours()) {
            const std::optional<std::size_t> d = day_of(start);
            if (!d) continue;
            talk[*d] += h.talk_lines;
            joins[*d] += h.joins;
            peak[*d] = std::max(peak[*d], static_cast<double>(h.peak_members));
            const CalendarTime local = clock_.local_time(start);
            // The week grid is indexed by local weekday (Monday 0) and then local hour, summed
            // over every day in the window that falls on that weekday.
            week[weekday(day_number(local))][local.hour] += h.talk_lines;
        }
        // Opens the grid div that bot_itself() closes.
        out_ += "<div class=\"grid\">\n<section><h2>How busy the channel was</h2>";
        out_ += "<h3>Talk lines per day</h3>";
        out_ += day_bar_chart("Talk lines per day", days_, {{"talk lines", "talk", talk}},
                              Bars::side_by_side);
        out_ += "<h3>Joins per day</h3>";
        out_ +=
            day_bar_chart("Joins per day", days_, {{"joins", "joins", joins}}, Bars::side_by_side);
        out_ += "<h3>Most members at once, per day</h3>";
        out_ += day_bar_chart("Most members at once, per day", days_,
                              {{"peak members", "peak", peak}}, Bars::side_by_side);
        out_ += format_text("<h3>Talk lines by hour of the week, last %u days</h3>", {kPageDays});
        out_ += week_hour_strip("Talk lines by hour of the week", "talk lines", week);
        out_ += "</section>\n";
    }

    // Each recent case in the window adds one to either the bot's series or the moderators', and
    // the two are drawn stacked to give the day's total.
    void moderation() {
        std::vector<double> by_mods(kPageDays), by_bot(kPageDays);
        for (const auto& m : f_.cases.recent()) {
            if (const std::optional<std::size_t> d = day_of(m.time))
                (m.by_bot ? by_bot : by_mods)[*d] += 1;
        }
        out_ += "<section><h2>What the moderators and the bot did</h2><h3>Cases per day</h3>";
        key({{"mods", "by moderators"}, {"bot", "by the bot on its own"}});
        out_ += day_bar_chart(
            "Cases per day", days_,
            {{"cases by moderators", "mods", by_mods}, {"cases by the bot", "bot", by_bot}},
            Bars::stacked);
        out_ += format_text("<h3>The latest cases (%s in all)</h3>", {number(f_.cases.total())});
        const auto& latest = f_.cases.latest();
        if (latest.empty()) {
            out_ += "<p>No cases yet.</p>";
        } else {
            out_ +=
                "<div class=\"scroll\"><table class=\"cases\"><thead><tr><th>No.</th><th>When</th>"
                "<th>Action</th><th>By</th><th>Whom</th><th>Why</th></tr></thead><tbody>";
            // latest() keeps the newest case last, so walking it backwards lists the newest first.
            for (auto it = latest.rbegin(); it != latest.rend(); ++it) {
                const ModerationCase& c = *it;
                const std::string by =
                    c.by.bot ? "the bot (" + escape_html(c.by.name) + ")" : escape_html(c.by.name);
                // The formatted time is cut to its first 16 characters for the narrow column.
                out_ += format_text(
                    "<tr><td class=\"n\">%s</td><td class=\"t\">%s</td><td>%s</td><td>%s</td>"
                    "<td>%s</td><td>%s</td></tr>",
                    {std::to_string(c.number), when(c.time).substr(0, 16),
                     moderation_action_word(c.action), by, escape_html(c.target),
                     escape_html(c.reason)});
            }
            out_ += "</tbody></table></div>";
            // total() counts every case in the file, while latest() holds only the kept tail, so
            // the difference is the number hidden.
            if (f_.cases.total() > latest.size()) {
                more(f_.cases.total() - latest.size(), "not shown; moderation.txt has them all");
            }
        }
        bans();
        out_ += "</section>\n";
    }

    // Bans are listed in the database's record order and capped at kPageTableRows. The time a ban
    // was made comes from the journal's ban times, with fallback texts when the record or journal
    // lacks a detail.
    void bans() {
        std::vector<const UserRecord*> banned;
        for (const UserRecord& r : f_.users.records()) {
            if (r.status == Banned) banned.push_back(&r);
        }
        out_ += format_text("<h3>Bans that stand (%s)</h3>", {number(banned.size())});
        if (banned.empty()) {
            out_ += "<p>Nobody is banned.</p>";
            return;
        }
        out_ +=
            "<div class=\"scroll\"><table class=\"bans\"><thead><tr><th>Who</th><th>By whom</th>"
            "<th>Why</th><th>Since</th></tr></thead><tbody>";
        std::size_t shown = 0;
        for (const UserRecord* r : banned) {
            if (shown == kPageTableRows) break;
            ++shown;
            const std::optional<Ticks> since = f_.cases.ban_times().since(*r);
            out_ += format_text(
                "<tr><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>",
                {escape_html(r->main_nick()), escape_html(r->banned_by().value_or("an operator")),
                 escape_html(r->ban_reason().value_or("You are banned")),
                 since ? when(*since) : std::string("not in the journal")});
        }
        out_ += "</tbody></table></div>";
        // Adds nothing when every ban fit.
        more(banned.size() - shown, "not shown");
    }

    // Counts records per status and collects staff and those seen in the last day. The last week
    // is only counted.
    void people() {
        std::array<std::size_t, kStatusCount> by_status{};
        std::vector<const UserRecord*> staff;
        std::vector<const UserRecord*> last_day;
        std::size_t last_week = 0;
        // std::min keeps the subtraction from going below zero when now is less than a day; in
        // that case every record counts as seen.
        const Ticks day_ago = f_.now - std::min(f_.now, kTicksPerDay);
        const Ticks week_ago = f_.now - std::min(f_.now, 7 * kTicksPerDay);
        for (const UserRecord& r : f_.users.records()) {
            // The range check keeps an out-of-range status from indexing past by_status.
            if (r.status >= Banned && r.status <= Master)
                ++by_status[static_cast<std::size_t>(r.status)];
            if (r.status >= Operator) staff.push_back(&r);
            if (r.last_seen >= day_ago) last_day.push_back(&r);
            if (r.last_seen >= week_ago) ++last_week;
        }
        out_ +=
            "<section><h2>Who is there</h2><h3>Records by status</h3>"
            "<table class=\"statuses\"><tbody>";
        // Rows go from highest status to lowest, whatever the enum's order.
        for (int status : {Master, Operator, Regular, Guest, Banned}) {
            out_ += format_text(
                "<tr><td>%s</td><td class=\"n\">%s</td></tr>",
                {status_name(status), number(by_status[static_cast<std::size_t>(status)])});
        }
        out_ += "</tbody></table>";
        out_ += format_text("<h3>Masters and Operators (%s)</h3>", {number(staff.size())});
        names_table(staff);
        out_ += format_text("<h3>Seen in the last day: %s; in the last week: %s</h3>",
                            {number(last_day.size()), number(last_week)});
        names_table(last_day);
        out_ += "</section>\n";
    }

    // Records with their status and when they were last seen, most recently
    // seen first (the list's own order).
    void names_table(const std::vector<const UserRecord*>& records) {
        // Rows after kPageTableRows are left out and counted by more().
        if (records.empty()) {
            out_ += "<p>None.</p>";
            return;
        }
        out_ +=
            "<div class=\"scroll\"><table class=\"names\"><thead><tr><th>Name</th><th>Status</th>"
            "<th>Last seen</th></tr></thead><tbody>";
        std::size_t shown = 0;
        for (const UserRecord* r : records) {
            if (shown == kPageTableRows) break;
            ++shown;
            out_ += format_text(
                "<tr><td>%s</td><td>%s</td><td>%s</td></tr>",
                {escape_html(r->main_nick()), status_name(r->status), when(r->last_seen)});
        }
        out_ += "</tbody></table></div>";
        more(records.size() - shown, "not shown");
    }

    void botmail() {
        // By recipient as the senders wrote it, letter case ignored; never
        // the texts.
        std::vector<std::pair<std::string, std::size_t>> recipients;
        // Maps each upper-cased recipient to its row in `recipients`. The first spelling seen is
        // the one shown, so "Ann", "ANN" and "bob" give Ann 2 and bob 1.
        std::map<std::string, std::size_t> index;
        for (const MailItem& m : f_.mail) {
            std::string key = m.recipient;
            upcase_in_place(key);
            auto [it, fresh] = index.try_emplace(key, recipients.size());
            if (fresh) recipients.emplace_back(m.recipient, 0);
            ++recipients[it->second].second;
        }
        // Stable sort by count, highest first, so recipients with equal counts keep their
        // first-seen order.
        std::stable_sort(recipients.begin(), recipients.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        out_ += format_text("<section><h2>Botmail waiting: %s</h2>", {number(f_.mail.size())});
        if (recipients.empty()) {
            out_ += "<p>No botmail waits.</p></section>\n";
            return;
        }
        out_ +=
            "<div class=\"scroll\"><table class=\"mail\"><thead><tr><th>For</th><th>Botmails</th>"
            "</tr></thead><tbody>";
        std::size_t shown = 0;
        for (const auto& [name, count] : recipients) {
            if (shown == kPageTableRows) break;
            ++shown;
            out_ += format_text("<tr><td>%s</td><td class=\"n\">%s</td></tr>",
                                {escape_html(name), number(count)});
        }
        out_ += "</tbody></table></div>";
        more(recipients.size() - shown, "not shown");
        out_ += "</section>\n";
    }

    // Sums the minutes the bot was connected and had operator status per window day and shows them
    // as hours. For example, 90 minutes gives 1.5.
    void bot_itself() {
        std::vector<double> connected(kPageDays), with_ops(kPageDays);
        for (const auto& [start, h] : f_.activity.hours()) {
            if (const std::optional<std::size_t> d = day_of(start)) {
                connected[*d] += h.minutes_connected / 60.0;
                with_ops[*d] += h.minutes_with_ops / 60.0;
            }
        }
        out_ +=
            "<section><h2>The bot itself</h2><h3>Hours connected and with operator status, "
            "per day</h3>";
        key({{"conn", "connected"}, {"ops", "with operator status"}});
        out_ += day_bar_chart("Hours connected and with operator status, per day", days_,
                              {{"hours connected", "conn", connected, 1},
                               {"hours with operator status", "ops", with_ops, 1}},
                              Bars::side_by_side);
        out_ += format_text("<p>Database last saved: %s.</p>",
                            {f_.last_save ? when(*f_.last_save) : std::string("not known")});
        // Closes the section and the grid div that activity() opened.
        out_ += "</section>\n</div>\n";
    }

    // Writes nothing when `hidden` is zero, so callers can pass the difference without checking
    // it.
    void more(std::size_t hidden, std::string_view what) {
        if (hidden == 0) return;
        out_ += format_text("<p class=\"more\">and %s more %s</p>", {number(hidden), what});
    }

    const PageFacts& f_;
    Clock& clock_;
    std::int64_t today_;
    std::int64_t first_day_;
    std::vector<std::string> days_;
    std::string out_;
};

}  // namespace

// Goes back kPageDays+2 days, which is 32 days for a 30-day page, and stops at 0 near the epoch.
// Both digests keep only items from this moment on, so it must reach at least as far back as the
// page's first local day.
Ticks page_window_start(Ticks now) {
    const Ticks span = (kPageDays + 2) * kTicksPerDay;
    return now > span ? now - span : 0;
}

// A fresh writer for each page, so no state carries over between calls.
std::string render_channel_page(const PageFacts& facts, Clock& clock) {
    return PageWriter(facts, clock).page();
}

}  // namespace channelbot
