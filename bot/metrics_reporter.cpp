#include "bot/metrics_reporter.h"

#include "config/config.h"
#include "db/durable_file.h"

namespace channelbot {

namespace {

// The metrics are for a collector that usually runs as a user of its own,
// so a new file may be read by all; a file that is there keeps the mode
// its owner gave it.
constexpr std::uint32_t kNewMetricsFileMode = 0644;

constexpr std::string_view kCouldNotWrite = "Couldn't write metrics file %s!!\n";
constexpr std::string_view kWrittenAgain = "Metrics file %s written again\n";

}  // namespace

MetricsReporter::MetricsReporter(Sources sources, FileSystem& files, Log& log, Clock& clock)
    : sources_(sources), files_(files), log_(log), clock_(clock) {}

void MetricsReporter::set_file(const std::optional<std::string>& name) {
    if (name == name_) return;
    if (name_ && written_) (void)files_.remove_file(*name_);
    name_ = name;
    written_ = false;
    failing_ = false;
    last_attempt_.reset();
}

void MetricsReporter::write_if_due() {
    if (!name_) return;
    const Ticks now = clock_.steady_ticks();
    if (last_attempt_ && seconds_between(*last_attempt_, now) < kMetricsIntervalSeconds) return;
    write_now();
}

void MetricsReporter::write_now() {
    if (!name_) return;
    last_attempt_ = clock_.steady_ticks();
    const bool fresh = !files_.attributes(*name_).has_value();
    const bool ok = replace_file_durably(files_, *name_, metrics_temp_file(*name_),
                                         metrics_text(gather())) == ReplaceResult::ok;
    if (ok && fresh) {
        if (std::optional<FileAttributes> made = files_.attributes(*name_)) {
            made->mode = kNewMetricsFileMode;
            (void)files_.apply_attributes(*name_, *made);
        }
    }
    // One line for a run of failures, one when it works again: a full disk
    // must not add a line a minute to the log it fills.
    if (!ok && !failing_) log_.log_line(kCouldNotWrite, *name_);
    if (ok && failing_) log_.log_line(kWrittenAgain, *name_);
    failing_ = !ok;
    written_ = written_ || ok;
}

MetricsSnapshot MetricsReporter::gather() const {
    const Sources& s = sources_;
    MetricsSnapshot m;
    m.version = CHANNELBOT_VERSION;
    m.connected = s.client.connected();
    // Where the last connection left the bot is no channel it is in now.
    if (m.connected && s.channel.entered_since_connecting()) {
        m.channel = s.channel.current_name();
        m.home_channel = s.channel.in_home_channel();
        m.operator_status = s.channel.bot_has_ops();
        m.members = s.channel.members().size();
    }
    for (const UserRecord& record : s.store.users().records()) {
        if (record.status >= 0 && static_cast<std::size_t>(record.status) < kStatusCount)
            ++m.records_by_status[static_cast<std::size_t>(record.status)];
    }
    m.botmail_waiting = s.mail.items().size();
    if (const std::optional<Ticks> saved = s.store.last_saved();
        saved && *saved >= kUnixEpochInTicks) {
        m.last_save_unix_seconds =
            static_cast<std::int64_t>((*saved - kUnixEpochInTicks) / kTicksPerSecond);
    }
    m.database_save_failures = s.store.failed_saves();
    m.mail_save_failures = s.mail.failed_saves();
    m.configuration_refused = s.refused_configuration.has_value();
    m.lines_sent = s.output.lines_sent();
    m.events_received = s.client.events_received();
    m.reconnects = s.client.reconnects();
    m.log_lines_missed = s.log.log_lines_missed();

    // Lines the output budget kept from going out: of answers, and of what
    // joins would have made the bot say (a command not run counts as one).
    m.budget_lines_left_out = s.budget.lines_left_out();
    // Lines a console nobody read could not take.
    m.console_lines_missed = s.log.console_lines_missed();
    return m;
}

}  // namespace channelbot
