/*
 * Renders a MetricsSnapshot as exposition text, one metric after another in a fixed order.
 * MetricWriter appends to a string the caller owns and remembers the name of the metric last
 * begun. Each sample call must therefore follow the metric call it belongs to, and a metric may
 * get no sample, one, or several. Label values pass through metrics_label_value before they are
 * written between quotes.
 */
#include "bot/metrics_text.h"

#include <algorithm>

#include "base/text_format.h"

namespace channelbot {

namespace {

// This only chooses the word written on the TYPE line.
enum class Kind { gauge, counter };

// One metric: its HELP and TYPE lines, then its samples.
class MetricWriter {
  public:
    explicit MetricWriter(std::string& out) : out_(out) {}

    // Keeps a view of `name`, not a copy, so the name must outlive the samples that follow it;
    // every name passed here is a string literal.
    MetricWriter& metric(std::string_view name, Kind kind, std::string_view help) {
        name_ = name;
        out_ += format_text("# HELP %s %s\n# TYPE %s %s\n",
                            {name, help, name, kind == Kind::gauge ? "gauge" : "counter"});
        return *this;
    }
    // A sample without labels.
    MetricWriter& sample(std::uint64_t value) {
        out_ += format_text("%s %u\n", {name_, value});
        return *this;
    }
    // A sample with one label or two; `value_*` is escaped here.
    MetricWriter& sample(std::string_view label, std::string_view value, std::uint64_t number) {
        out_ +=
            format_text("%s{%s=\"%s\"} %u\n", {name_, label, metrics_label_value(value), number});
        return *this;
    }
    MetricWriter& sample(std::string_view label_1, std::string_view value_1,
                         std::string_view label_2, std::string_view value_2, std::uint64_t number) {
        out_ += format_text("%s{%s=\"%s\",%s=\"%s\"} %u\n",
                            {name_, label_1, metrics_label_value(value_1), label_2,
                             metrics_label_value(value_2), number});
        return *this;
    }

  private:
    std::string& out_;
    std::string_view name_;
};

// Booleans go out as the gauge values 1 and 0.
std::uint64_t flag(bool on) { return on ? 1 : 0; }

}  // namespace

std::string metrics_label_value(std::string_view value) {
    std::string out;
    // Quoting happens after escape_to_utf8, so any backslash it writes is doubled as well; for
    // example, a"b becomes a\"b.
    for (char c : escape_to_utf8(value)) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string metrics_text(const MetricsSnapshot& s) {
    std::string out;
    MetricWriter m(out);
    // The version goes in a label and the value is always 1.
    m.metric("channelbot_build_info", Kind::gauge, "The version of the running program.")
        .sample("version", s.version, 1);
    m.metric("channelbot_connected", Kind::gauge,
             "Whether a connection to a chat server is open (1) or not (0).")
        .sample(flag(s.connected));
    m.metric("channelbot_channel_info", Kind::gauge,
             "The channel the server put the bot in on this connection; home is 1 for a channel "
             "of its own (CHAN). No sample while it is in none.");
    // While the snapshot holds no channel, this metric gets no sample at all rather than a zero
    // one.
    if (s.channel) m.sample("channel", *s.channel, "home", s.home_channel ? "1" : "0", 1);
    m.metric("channelbot_operator_status", Kind::gauge,
             "Whether the bot holds operator status in its channel (1) or not (0).")
        .sample(flag(s.operator_status));
    m.metric("channelbot_members", Kind::gauge, "Members of the channel the bot is in.")
        .sample(s.members);
    m.metric("channelbot_records", Kind::gauge, "Records of database.txt by status.");
    // Every status index from 0 to kStatusCount - 1 gets a sample, zero counts included, so each
    // labelled series is always present.
    for (std::size_t status = 0; status < kStatusCount; ++status) {
        m.sample("status", status_name(static_cast<int>(status)), s.records_by_status[status]);
    }
    m.metric("channelbot_botmail_waiting", Kind::gauge, "Botmails waiting for delivery.")
        .sample(s.botmail_waiting);
    m.metric("channelbot_last_save_timestamp_seconds", Kind::gauge,
             "When database.txt was last saved, in seconds since 1970-01-01 UTC. No sample "
             "before the first save.");
    if (s.last_save_unix_seconds) {
        // A negative time is written as 0, because the sample value is unsigned.
        m.sample(static_cast<std::uint64_t>(std::max<std::int64_t>(0, *s.last_save_unix_seconds)));
    }
    // The two samples under this one metric are told apart only by their file label.
    m.metric("channelbot_save_failures_total", Kind::counter,
             "Saves of a data file that the disk refused, each retry counted.")
        .sample("file", "database.txt", s.database_save_failures)
        .sample("file", "mail.txt", s.mail_save_failures);
    m.metric("channelbot_configuration_refused", Kind::gauge,
             "Whether config.txt was read again and refused for its faults, with none applied "
             "since (1) or not (0).")
        .sample(flag(s.configuration_refused));
    m.metric("channelbot_lines_sent_total", Kind::counter, "Lines sent to the chat server.")
        .sample(s.lines_sent);
    m.metric("channelbot_events_received_total", Kind::counter,
             "Event lines received from the chat server.")
        .sample(s.events_received);
    m.metric("channelbot_reconnects_total", Kind::counter,
             "Connections made to a chat server after the first.")
        .sample(s.reconnects);
    m.metric("channelbot_budget_lines_left_out_total", Kind::counter,
             "Lines of answers that the output budget left out; an answer not given at all counts "
             "as one.")
        .sample(s.budget_lines_left_out);
    m.metric("channelbot_console_lines_missed_total", Kind::counter,
             "Lines the console did not take.")
        .sample(s.console_lines_missed);
    m.metric("channelbot_log_lines_missed_total", Kind::counter,
             "Lines that did not reach the log file.")
        .sample(s.log_lines_missed);
    return out;
}

}  // namespace channelbot
