#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/log.h"
#include "bot/metrics_text.h"
#include "bot/service_status.h"
#include "db/mail_box.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "net/chat_client.h"
#include "net/output.h"
#include "net/output_budget.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// How often the metrics file is written while the bot runs.
inline constexpr std::int64_t kMetricsIntervalSeconds = 60;

// The metrics file (METRICSFILE): the figures of the components, gathered
// through their own getters and written once a minute in one step (a
// temporary file beside it, then a rename), so that a collector never reads
// half a file.
class MetricsReporter {
  public:
    // Where the figures come from; each outlives the reporter.
    struct Sources {
        const ChatClient& client;
        const Output& output;
        const Log& log;
        const UserStore& store;
        const MailBox& mail;
        const Channel& channel;
        const OutputBudget& budget;  // the lines it left out
        const std::optional<RefusedConfiguration>& refused_configuration;
    };
    MetricsReporter(Sources sources, FileSystem& files, Log& log, Clock& clock);

    // The file to write; none: nothing is written. A file the bot stops
    // writing (another name, or none) is removed once this run has written
    // it, so that no collector goes on reading figures that no longer move.
    void set_file(const std::optional<std::string>& name);
    // Writes the file when a minute of the steady clock has passed since
    // the last attempt, or when none has been made yet.
    void write_if_due();
    // Writes it now: the last figures of a bot that stops.
    void write_now();

    // The figures as they stand.
    [[nodiscard]] MetricsSnapshot gather() const;

  private:
    Sources sources_;
    FileSystem& files_;
    Log& log_;
    Clock& clock_;
    std::optional<std::string> name_;
    // This run has written the file under its name.
    bool written_ = false;
    // The steady time of the last attempt; none before the first.
    std::optional<Ticks> last_attempt_;
    // The last attempt failed; the failure has been logged.
    bool failing_ = false;
};

}  // namespace channelbot
