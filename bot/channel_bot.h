#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.h"
#include "bot/bot_parts.h"
#include "bot/metrics_reporter.h"
#include "bot/service_status.h"
#include "bot/turn.h"
#include "config/config.h"
#include "config/config_reading.h"
#include "config/reload_outcome.h"
#include "net/session_handler.h"
#include "platform/services.h"

namespace channelbot {

// The lock file that keeps a second bot out of the working directory, and
// the exit status of a bot that finds it held.
inline constexpr const char* kLockFile = "channelbot.lock";
inline constexpr int kAlreadyRunningExit = 3;

// The bot's driver: it hands each event of the connection's session to the
// component that handles it, ends every turn with one commit and one flush
// (bot/turn.h), and reads config.txt at start and again when asked (SIGHUP,
// rehash). It works on the components of a BotParts, which outlives it.
// README.md's code map says which folder holds which component.
class ChannelBot : public SessionHandler {
  public:
    ChannelBot(Services services, BotParts& parts);

    // The lock, the configuration, the database, the mail, the owner's
    // Master record, a save and the banner. Returns the exit code when the
    // program must end (255 for a configuration fault or a data file that
    // must not be saved over, kAlreadyRunningExit when another bot holds the
    // lock), nothing when it may go on.
    std::optional<int> start_up();

    // The driver: connect, session, close, for ever. Returns only the exit
    // code of a requested exit, or 128 plus the signal once a stop signal
    // has ended the session at a safe point.
    int run();
    // Tries entry after entry of the ring, 5 s apart, until one answers, and
    // logs in; false only when a stop signal arrives meanwhile.
    bool connect_and_login();

    // Closes the connection, if there is one: whatever the server granted
    // on it (operator status) is gone with it, and botmail it did not show
    // to have carried waits for the next sighting.
    void end_connection();

    // A configuration applied as at start: the connection's settings too.
    void apply_config(Config config);

    // The session's events and moments (SessionHandler).
    void on_event(const ServerEvent& event) override;
    void on_received() override;
    void on_tick() override;
    void on_pass_end() override;
    void between_passes() override;
    // The moment before each connection attempt: settings read again
    // meanwhile take effect here.
    void before_connecting();

    // The last duty after a stop signal (`name`) ended the driver: what is
    // not on disk yet is saved, and the log says why the bot stopped. A save
    // the disk refuses is tried a few times more; then what it would have
    // written is shown, with how to put it back by hand.
    void finish_after_stop(std::string_view name);

  private:
    enum class Occasion { start, reload };
    // Reads config.txt as --check reads it (read_config_file) and reports
    // every problem on the console and in the log, in the same words. At
    // start the log file is known before anything is said; at a reload it
    // changes only with a configuration that is applied.
    ConfigReading read_config(Occasion occasion);
    // The one way a configuration is applied. At a reload the connection's
    // settings that changed wait for the next connection: the one in use
    // was made with the old ones.
    ReloadOutcome apply(Config fresh, Occasion occasion);
    // Reads config.txt again and applies it, keeping the connection.
    ReloadOutcome reload_config();
    // The connection's settings take effect: the ring (walked from its start
    // when it changed), the login name and the home channels.
    void use_connection(ConnectionSettings settings);
    // No line is half handled and nobody holds a view of a stored name.
    void at_safe_point();
    // Ends the turn (bot/turn.h); a shutdown asked for in it is granted only
    // when the commit left nothing behind.
    void end_turn();
    // The first line of each run, in the log once its file is known.
    void log_start();
    // What `systemctl status` shows of a bot in a session (gathered here,
    // worded by service_status_text). Sent when it changed.
    void report_status();
    // After a configuration fault has been named: the advice, and time to
    // read it.
    void pause_for_config_fault(bool login_key_missing);
    // The OWNER's record is Master; true when a record changed.
    bool ensure_owner_record();
    // The last words of a stop whose saves the disk refused.
    void show_what_the_disk_refused();

    Services services_;
    BotParts& parts_;
    // Held for the life of the bot: one bot per working directory.
    std::unique_ptr<FileLock> instance_lock_;
    // The connection's settings of a configuration read again, kept until
    // the next connection.
    std::optional<ConnectionSettings> next_connection_;
    Turn turn_;
    // The status line last sent to the service manager.
    std::string reported_status_;
    // The last configuration read again, while it stands refused.
    std::optional<RefusedConfiguration> refused_configuration_;
    MetricsReporter metrics_;
    // The pass being ended had its tick.
    bool ticked_ = false;
};

}  // namespace channelbot
