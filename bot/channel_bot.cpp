#include "bot/channel_bot.h"

#include <utility>

#include "bot/command_line.h"
#include "bot/event_routes.h"
#include "db/refused_files.h"

namespace channelbot {

namespace {

constexpr std::uint32_t kConfigFaultPauseMs = 5000;
// A stop's save: tries, a second apart.
constexpr int kStopSaveTries = 5;
constexpr std::uint32_t kStopSaveRetryMs = 1000;
constexpr int kConfigFaultExit = 255;  // exit(-1)
constexpr std::string_view kFolderNotWritable = "Couldn't write in the working folder %s: %s\n";

// The connection's settings, by the key that sets each, in the order the
// messages name them.
std::vector<std::string> changed_keys(const ConnectionSettings& from,
                                      const ConnectionSettings& to) {
    std::vector<std::string> keys;
    if (from.servers != to.servers) keys.emplace_back("SERVER");
    if (from.port != to.port) keys.emplace_back("PORT");
    if (from.name != to.name) keys.emplace_back("NAME");
    if (from.password != to.password) keys.emplace_back("PASS");
    if (from.home_channels != to.home_channels) keys.emplace_back("CHAN");
    return keys;
}

// `how` (a fixed text), then each line of `lines` as a line of the log, its
// bytes shown safely; nothing where there are no lines.
void show_lines_to_restore(Log& log, std::string_view how, std::string_view lines) {
    if (lines.empty()) return;
    log.log_line(how);
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        log.log_line("%s\n", lines.substr(0, end));
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
}

// While it lives, what anything logs (a handler, or the store it calls) is
// a line of the turn, shown in order with the turn's other lines.
class LogIntoTurn {
  public:
    LogIntoTurn(Log& log, Outbox& out) : log_(log) {
        log_.divert([&out](std::string_view text) {
            out.add(OutLine{std::string(), std::string(text)}, LineRole::notes);
        });
    }
    ~LogIntoTurn() { log_.undivert(); }
    LogIntoTurn(const LogIntoTurn&) = delete;
    LogIntoTurn& operator=(const LogIntoTurn&) = delete;

  private:
    Log& log_;
};

}  // namespace

ChannelBot::ChannelBot(Services services, BotParts& parts)
    : services_(services),
      parts_(parts),
      turn_(parts.outbox, parts.committer, parts.output, parts.budget),
      metrics_(
          MetricsReporter::Sources{parts.client, parts.output, parts.log, parts.store, parts.mail,
                                   parts.channel, parts.budget, refused_configuration_},
          services.files, parts.log, services.clock) {}

void ChannelBot::log_start() {
    parts_.log.log_line("Started channelbot %s in %s\n", CHANNELBOT_VERSION,
                        services_.files.folder());
}

ConfigReading ChannelBot::read_config(Occasion occasion) {
    ConfigReading reading = read_config_file(services_.files, is_command_word);
    // At start the log file is known before anything else is said, so that
    // the start, the warnings and the faults reach it as they reach the
    // console.
    if (occasion == Occasion::start) {
        if (reading.file == ReadStatus::ok && reading.config.log_file)
            parts_.log.set_log_file(reading.config.log_file);
        log_start();
    }
    if (reading.file != ReadStatus::ok) {
        const bool not_opened =
            reading.file == ReadStatus::missing || reading.file == ReadStatus::error;
        if (occasion == Occasion::start) {
            if (not_opened) parts_.log.log_line("Couldn't open config file!!\n");
            parts_.log.log_line("%s\n", describe_unread_config(reading.file));
        } else if (not_opened) {
            parts_.log.log_line("Couldn't read config.txt; the configuration in use is kept\n");
        } else {
            parts_.log.log_line("%s; the configuration in use is kept\n",
                                describe_unread_config(reading.file));
        }
        return reading;
    }
    for (const ConfigProblem& p : reading.problems)
        parts_.log.log_line("%s\n", describe_problem(p));
    if (occasion == Occasion::reload && !reading.ok())
        parts_.log.log_line("config.txt has faults; the configuration in use is kept\n");
    return reading;
}

void ChannelBot::pause_for_config_fault(bool login_key_missing) {
    // The general advice fits only a missing NAME, PASS or CHAN; any other
    // fault has been named on its own line.
    if (login_key_missing) {
        parts_.log.log_line("You must specify a name, password and channel!\n");
        parts_.log.log_line("Make sure you have edited config.txt properly!\n");
    }
    // Time to read the messages before a console window that the program
    // ran in closes.
    services_.sleeper.sleep_ms(kConfigFaultPauseMs);
}

void ChannelBot::apply_config(Config config) { (void)apply(std::move(config), Occasion::start); }

ReloadOutcome ChannelBot::apply(Config fresh, Occasion occasion) {
    ReloadOutcome outcome;
    outcome.applied = true;
    // The log file changes at once, so that the lines about a reload are
    // already in the new one.
    parts_.log.set_log_file(fresh.log_file);
    ConnectionSettings connection =
        std::exchange(fresh.connection, std::move(parts_.config.connection));
    parts_.config = std::move(fresh);
    parts_.bans.set_barred_products(parts_.config.barred_products);
    parts_.bans.set_tagbans(parts_.config.tagbans);
    parts_.store.set_save_delay(static_cast<std::uint32_t>(parts_.config.save_delay_seconds));
    parts_.commands.learn_words();
    metrics_.set_file(parts_.config.metrics_file);
    if (occasion == Occasion::start) {
        use_connection(std::move(connection));
        return outcome;
    }
    outcome.waiting = changed_keys(parts_.config.connection, connection);
    if (outcome.waiting.empty()) {
        next_connection_.reset();
    } else {
        next_connection_ = std::move(connection);
    }
    return outcome;
}

void ChannelBot::use_connection(ConnectionSettings settings) {
    // A new ring is walked from its first entry.
    if (settings.servers != parts_.config.connection.servers) parts_.client.restart_ring();
    parts_.config.connection = std::move(settings);
    parts_.client.set_login_name(parts_.config.connection.name);
    parts_.channel.set_home_channels(parts_.config.connection.home_channels);
}

std::optional<int> ChannelBot::start_up() {
    // Before any file is read: two bots in one folder would each save their
    // own records over the other's.
    if (!instance_lock_) {
        LockAttempt lock = services_.files.lock_exclusive(kLockFile);
        if (lock.status == LockStatus::held_elsewhere) {
            parts_.log.log_line("Another channelbot is already running in this folder; stopping\n");
            return kAlreadyRunningExit;
        }
        if (lock.status != LockStatus::acquired) {
            parts_.log.log_line("Couldn't open lock file %s!!\n", kLockFile);
            // The usual cause, in the system's words.
            if (const auto problem = services_.files.folder_write_problem()) {
                parts_.log.log_line(kFolderNotWritable, services_.files.folder(), problem->reason);
            }
            return kConfigFaultExit;
        }
        instance_lock_ = std::move(lock.lock);
    }

    ConfigReading reading = read_config(Occasion::start);
    if (!reading.ok()) {
        pause_for_config_fault(reading.login_key_missing());
        return kConfigFaultExit;
    }
    apply_config(std::move(reading.config));

    // A folder that takes no file would lose every change the bot is told
    // of; said now, in the system's words, rather than by each failed save.
    if (const auto problem = services_.files.folder_write_problem()) {
        parts_.log.log_line(kFolderNotWritable, services_.files.folder(), problem->reason);
        // A full disk may pass, and the saves are tried until they work; a
        // folder the bot may not write does not mend itself.
        if (!problem->no_space) {
            parts_.log.log_line("Stopping, since no change could be saved\n");
            return kConfigFaultExit;
        }
    }
    // A link whose target is missing is no first start.
    for (const DataFileNames* names : {&kDatabaseNames, &kMailNames}) {
        if (const auto refusal = dangling_link_refusal(services_.files, *names)) {
            parts_.log.log_line("%s\n", *refusal);
            return kConfigFaultExit;
        }
    }
    // A file that cannot be read whole must not be saved over, nor damaged
    // lines dropped before they are kept; a missing database is a first start.
    if (const auto refusal = start_refusal(parts_.store.load(), kDatabaseNames)) {
        parts_.log.log_line("%s\n", *refusal);
        return kConfigFaultExit;
    }
    if (const auto refusal = start_refusal(parts_.mail.load(), kMailNames)) {
        parts_.log.log_line("%s\n", *refusal);
        return kConfigFaultExit;
    }

    ensure_owner_record();
    parts_.committer.commit(Due::written_now);

    parts_.log.log_line(kVersionLine, CHANNELBOT_VERSION);
    parts_.log.log_line(
        "A channel guard: bans, greetings, botmail and commands for one chat channel\n");
    parts_.log.log_line("%s\n", std::string(44, ' '));
    parts_.log.log_line("%s\n", std::string(48, ' '));
    parts_.log.log_line("%s\n", std::string(44, ' '));
    parts_.log.log_line("%s\n", std::string(52, ' '));
    parts_.log.log_line("\n");
    return std::nullopt;
}

bool ChannelBot::ensure_owner_record() {
    const std::string& owner = parts_.config.owner_name;
    if (owner.empty()) return false;
    if (const UserRecord* record = parts_.users().find_user(owner)) {
        if (record->status == Master) return false;
        parts_.users().set_status(*record, Master);
    } else {
        parts_.users().add_new(owner, Master, services_.clock.now_ticks());
    }
    return true;
}

ReloadOutcome ChannelBot::reload_config() {
    ConfigReading reading = read_config(Occasion::reload);
    if (!reading.ok()) {
        // Shown in the service's status until a configuration is applied.
        refused_configuration_ = RefusedConfiguration{
            services_.clock.local_time(services_.clock.now_ticks()), reading.first_fault()};
        return {false, reading.faults(), reading.first_fault(), {}};
    }
    refused_configuration_.reset();
    ReloadOutcome outcome = apply(std::move(reading.config), Occasion::reload);
    // A change here is saved like any other.
    ensure_owner_record();
    if (outcome.waiting.empty()) {
        parts_.log.log_line("Configuration reloaded\n");
    } else {
        parts_.log.log_line("Configuration reloaded; %s %s effect at the next connection\n",
                            listed_keys(outcome.waiting),
                            outcome.waiting.size() == 1 ? "takes" : "take");
    }
    return outcome;
}

void ChannelBot::at_safe_point() {
    // No handler is running, so nobody holds a view of a stored name: the
    // space of names moved or removed can be given back here.
    parts_.users().compact_names_if_wasteful();
    if (const ReloadAsked asked = services_.reload.take_request()) {
        if (asked.by_signal) parts_.log.log_line("SIGHUP: reading config.txt again\n");
        const ReloadOutcome outcome = reload_config();
        // The rehash command's callers hear how it ended once it is applied.
        parts_.rehash_answers.answer(outcome, parts_.outbox);
        // The answers, and any change the reload made (the owner's record),
        // are a turn of their own.
        end_turn();
    }
}

void ChannelBot::between_passes() { at_safe_point(); }

void ChannelBot::before_connecting() {
    at_safe_point();
    // While no server answers, the metrics still say so every minute.
    metrics_.write_if_due();
    if (!next_connection_) return;
    use_connection(std::move(*next_connection_));
    next_connection_.reset();
}

bool ChannelBot::connect_and_login() {
    for (;;) {
        if (parts_.client.stopping()) return false;
        before_connecting();
        const ConnectionSettings& settings = parts_.config.connection;
        if (parts_.client.connect_next_server(settings.servers, settings.port)) break;
        services_.sleeper.sleep_ms(kReconnectPauseMs);
    }
    parts_.client.login(parts_.config.connection.password);
    // The connection's attempts have told the service manager of
    // themselves: what the bot now is must be said afresh.
    reported_status_.clear();
    report_status();
    return true;
}

int ChannelBot::run() {
    // Start-up is over: the configuration and the data files were good.
    services_.notifier.ready();
    for (;;) {
        if (connect_and_login()) parts_.client.run_session(*this);
        end_connection();
        std::optional<int> code = parts_.exit.requested();
        if (!code && parts_.client.stopping()) code = 128 + parts_.client.stopping();
        if (code) {
            // The last figures say that the bot is not connected.
            metrics_.write_now();
            services_.notifier.stopping();
            return *code;
        }
        // A session the server ended at once is a failed attempt, and waits
        // like one: a server that takes connections only to close them must
        // not get one every other second.
        if (parts_.client.last_session_failed()) services_.sleeper.sleep_ms(kReconnectPauseMs);
    }
}

void ChannelBot::report_status() {
    ServiceStatusFacts facts;
    facts.saves_failing = parts_.store.save_failing() || parts_.mail.save_failing();
    facts.refused = refused_configuration_;
    facts.now = services_.clock.local_time(services_.clock.now_ticks());
    // Where the last connection left the bot is no channel it is in now.
    if (parts_.channel.entered_since_connecting()) {
        facts.channel = parts_.channel.current_name();
        facts.home_channel = parts_.channel.in_home_channel();
        facts.operator_status = parts_.channel.bot_has_ops();
        facts.members = parts_.channel.members().size();
    }
    facts.records = parts_.users().size();
    facts.botmails = parts_.mail.items().size();
    if (const std::optional<Ticks> saved = parts_.store.last_saved())
        facts.database_saved = services_.clock.local_time(*saved);
    facts.version = CHANNELBOT_VERSION;
    std::string status = service_status_text(facts);
    if (status == reported_status_) return;
    services_.notifier.status(status);
    reported_status_ = std::move(status);
}

void ChannelBot::end_connection() {
    if (!parts_.client.close_connection()) return;
    parts_.mail.delivery_lost();
    parts_.events.on_connection_closed();
}

void ChannelBot::finish_after_stop(std::string_view name) {
    parts_.log.log_line("Stopping on %s\n", name);
    // A disk full for a moment (a log rotated, a cache cleaned) may take
    // the save a little later; the service manager's stop time-out is far
    // longer than these tries.
    for (int tries = 1; !parts_.committer.commit(Due::everything).all_saved(); ++tries) {
        if (tries == kStopSaveTries) {
            show_what_the_disk_refused();
            return;
        }
        services_.sleeper.sleep_while_stopping_ms(kStopSaveRetryMs);
    }
}

void ChannelBot::show_what_the_disk_refused() {
    parts_.log.log_line("Changes the disk refused are lost with this stop!!\n");
    // The whole files, byte for byte, where another disk may take them: the
    // temporary folder, then the log file's.
    std::vector<std::string> folders;
    const std::string home = services_.files.folder();
    const auto absolute = [&home](std::string folder) {
        return !folder.empty() && folder[0] == '/' ? folder : home + "/" + folder;
    };
    if (auto temporary = services_.files.temporary_folder())
        folders.push_back(absolute(*temporary));
    if (const auto& log_file = parts_.config.log_file) {
        const std::size_t slash = log_file->rfind('/');
        std::string folder = slash == std::string::npos ? home
                             : slash == 0               ? std::string("/")
                                                        : absolute(log_file->substr(0, slash));
        if (folders.empty() || folders.front() != folder) folders.push_back(std::move(folder));
    }
    keep_refused_files(
        services_.files, parts_.log, services_.clock.now_ticks(), folders, home,
        {{kDatabaseFile, "database", parts_.store.unsaved_file()},
         {kMailFile, "mail",
          parts_.mail.changed() ? std::optional(parts_.mail.unsaved_mail_lines()) : std::nullopt}});
    // The console is the journal under a service manager, which keeps its
    // lines on another disk: what anyone was told of can be put back from it.
    show_lines_to_restore(
        parts_.log,
        "To restore the records, stop the bot and put each of these database.txt lines in place of "
        "the line that holds its nicks (at the top where none does):\n",
        parts_.store.unsaved_record_lines());
    show_lines_to_restore(parts_.log,
                          "Take out of database.txt the line that holds the nicks of each of "
                          "these records, removed or merged into another since:\n",
                          parts_.store.gone_record_lines());
    show_lines_to_restore(
        parts_.log,
        "To restore the botmail, stop the bot and make these lines the whole of mail.txt:\n",
        parts_.mail.unsaved_mail_lines());
}

void ChannelBot::on_event(const ServerEvent& event) {
    const LogIntoTurn in_turn(parts_.log, parts_.outbox);
    EventHandlers handlers{parts_.events, parts_.commands};
    route_event(handlers, event);
}

void ChannelBot::on_tick() {
    {
        const LogIntoTurn in_turn(parts_.log, parts_.outbox);
        parts_.ticker.on_tick();
    }
    services_.notifier.alive();
    report_status();
    ticked_ = true;
}

void ChannelBot::on_received() { parts_.mail.confirm_delivery(); }

// Every pass ends its turn: a save that failed is tried again at each. The
// metrics are the tick's, due once a minute, written once the tick's turn
// has gone out, so that they count what it sent.
void ChannelBot::on_pass_end() {
    end_turn();
    if (std::exchange(ticked_, false)) metrics_.write_if_due();
}

void ChannelBot::end_turn() {
    const std::optional<ExitRequest::Asked> shutdown = parts_.exit.asked();
    const Committer::Outcome outcome = turn_.end(shutdown ? Due::everything : Due::at_turn_end);
    if (!shutdown) return;
    if (!outcome.all_saved()) {
        // The caller has heard "Not saved yet"; the bot runs on.
        parts_.exit.withdraw();
        return;
    }
    parts_.log.log_line("Stopping on the shutdown command of %s\n", shutdown->by);
    // The session loop returns before the next line.
    parts_.exit.grant();
}

}  // namespace channelbot
