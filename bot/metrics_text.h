#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/user_record.h"

namespace channelbot {

// The figures a monitor reads, as the running bot had them at one moment.
struct MetricsSnapshot {
    std::string version;
    bool connected = false;
    // The channel the server put the bot in on this connection; none while
    // it is in none.
    std::optional<std::string> channel;
    bool home_channel = false;
    bool operator_status = false;
    std::size_t members = 0;
    std::array<std::size_t, kStatusCount> records_by_status{};  // indexed by status
    std::size_t botmail_waiting = 0;
    // When database.txt was last saved, in seconds since 1970; none before
    // the first save.
    std::optional<std::int64_t> last_save_unix_seconds;
    std::uint64_t database_save_failures = 0;
    std::uint64_t mail_save_failures = 0;
    std::uint64_t lines_sent = 0;
    std::uint64_t events_received = 0;
    std::uint64_t reconnects = 0;
    std::uint64_t budget_lines_left_out = 0;
    std::uint64_t console_lines_missed = 0;
    std::uint64_t log_lines_missed = 0;
    // A configuration read again was refused, and none has been applied since.
    bool configuration_refused = false;
};

// The snapshot in the text exposition format that metrics collectors read
// (a node exporter's textfile collector, for one): each metric with its
// HELP and TYPE lines, names prefixed "channelbot_", counters ending in
// "_total", every line ended by LF.
[[nodiscard]] std::string metrics_text(const MetricsSnapshot& snapshot);

// `value` as a label's value is written between its quotes: valid UTF-8
// without control bytes (escape_to_utf8), then backslash and double quote
// escaped as the format demands. A channel's name is the server's to
// choose: no name can end the label, the line or the file's form.
[[nodiscard]] std::string metrics_label_value(std::string_view value);

}  // namespace channelbot
