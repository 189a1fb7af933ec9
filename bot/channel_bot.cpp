#include "bot/channel_bot.h"

#include <utility>

#include "bot/command_line.h"
#include "bot/event_routes.h"
#include "config/config_check.h"
#include "db/refused_files.h"
#include "platform/calendar.h"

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

}  // namespace

ChannelBot::ChannelBot(Services services)
    : services_(services),
      log_(services.console, services.files, services.clock),
      output_(log_, services.sleeper, services.network, services.stop),
      client_(services, log_, output_, exit_),
      store_(services.files, log_, services.clock),
      mail_(services.files, log_, services.clock),
      templates_(client_.session(), output_, log_, channel_),
      events_(ChannelEvents::Parts{client_.session(), output_, log_, services.clock, config_,
                                   store_, mail_, bans_, channel_, meeting_, templates_}),
      ticker_(Ticker::Parts{client_.session(), output_, log_, services.clock, config_, store_,
                            channel_, meeting_}),
      commands_(CommandContext{client_.session(), log_, services.clock, store_, mail_, bans_,
                               channel_, meeting_, exit_, services.reload, rehash_answers_},
                Gatekeeper(store_, channel_, bans_, config_, client_.session(), output_budget_,
                           services.clock),
                config_, templates_, output_, output_budget_) {
    // Changes to the records and the mail are saved once a pass, or sooner
    // when a line that may report them is about to go out.
    output_.add_before_report(store_);
    output_.add_before_report(mail_);
}

void ChannelBot::log_start() {
    log_.log_line("Started channelbot %s in %s\n", CHANNELBOT_VERSION, services_.files.folder());
}

ChannelBot::ConfigReading ChannelBot::read_config(Occasion occasion) {
    ConfigReading reading;
    const ReadResult file = services_.files.read_file(kConfigFile);
    if (file.status != ReadStatus::ok) {
        reading.faults = 1;
        // A FIFO or a folder is named as such: it is no file that could be
        // edited into shape.
        const bool not_regular = file.status == ReadStatus::not_regular;
        const bool missing = file.status == ReadStatus::missing;
        reading.first_fault = not_regular ? "config.txt is not a regular file"
                              : missing   ? "config.txt: missing"
                                          : "config.txt: exists but cannot be read";
        if (occasion == Occasion::start) {
            log_start();
            if (not_regular) {
                log_.log_line("%s\n", reading.first_fault);
            } else {
                log_.log_line("Couldn't open config file!!\n");
                // A first start: the installed example shows every key.
                if (missing) log_.log_line("%s\n", describe_missing_config());
                reading.login_key_missing = true;
            }
        } else if (not_regular) {
            log_.log_line("%s; the configuration in use is kept\n", reading.first_fault);
        } else {
            log_.log_line("Couldn't read config.txt; the configuration in use is kept\n");
        }
        return reading;
    }
    ConfigReadResult parsed = parse_config(file.content, is_command_word);
    // At start the log file is known before anything else is said, so that
    // the start, the warnings and the faults reach it as they reach the
    // console.
    if (occasion == Occasion::start) {
        if (parsed.config.log_file) log_.set_log_file(parsed.config.log_file);
        log_start();
    }
    for (const ConfigProblem& p : config_problems(parsed, services_.files)) {
        log_.log_line("%s\n", describe_problem(p));
        if (!p.fatal) continue;
        if (reading.faults++ == 0) reading.first_fault = describe_problem(p);
        reading.login_key_missing = reading.login_key_missing || p.login_key_missing;
    }
    if (reading.faults > 0) {
        if (occasion == Occasion::reload)
            log_.log_line("config.txt has faults; the configuration in use is kept\n");
        return reading;
    }
    reading.config = std::move(parsed.config);
    return reading;
}

void ChannelBot::pause_for_config_fault(bool login_key_missing) {
    // The general advice fits only a missing NAME, PASS or CHAN; any other
    // fault has been named on its own line.
    if (login_key_missing) {
        log_.log_line("You must specify a name, password and channel!\n");
        log_.log_line("Make sure you have edited config.txt properly!\n");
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
    log_.set_log_file(fresh.log_file);
    ConnectionSettings connection = std::exchange(fresh.connection, std::move(config_.connection));
    config_ = std::move(fresh);
    bans_.set_barred_products(config_.barred_products);
    bans_.set_tagbans(config_.tagbans);
    store_.set_save_delay(static_cast<std::uint32_t>(config_.save_delay_seconds));
    commands_.learn_words();
    if (occasion == Occasion::start) {
        use_connection(std::move(connection));
        return outcome;
    }
    outcome.waiting = changed_keys(config_.connection, connection);
    if (outcome.waiting.empty()) {
        next_connection_.reset();
    } else {
        next_connection_ = std::move(connection);
    }
    return outcome;
}

void ChannelBot::use_connection(ConnectionSettings settings) {
    // A new ring is walked from its first entry.
    if (settings.servers != config_.connection.servers) client_.restart_ring();
    config_.connection = std::move(settings);
    client_.set_login_name(config_.connection.name);
    channel_.set_home_channels(config_.connection.home_channels);
}

std::optional<int> ChannelBot::start_up() {
    // Before any file is read: two bots in one folder would each save their
    // own records over the other's.
    if (!instance_lock_) {
        LockAttempt lock = services_.files.lock_exclusive(kLockFile);
        if (lock.status == LockStatus::held_elsewhere) {
            log_.log_line("Another channelbot is already running in this folder; stopping\n");
            return kAlreadyRunningExit;
        }
        if (lock.status != LockStatus::acquired) {
            log_.log_line("Couldn't open lock file %s!!\n", kLockFile);
            // The usual cause, in the system's words.
            if (const auto problem = services_.files.folder_write_problem()) {
                log_.log_line(kFolderNotWritable, services_.files.folder(), problem->reason);
            }
            return kConfigFaultExit;
        }
        instance_lock_ = std::move(lock.lock);
    }

    ConfigReading reading = read_config(Occasion::start);
    if (!reading.config) {
        pause_for_config_fault(reading.login_key_missing);
        return kConfigFaultExit;
    }
    apply_config(std::move(*reading.config));

    // A folder that takes no file would lose every change the bot is told
    // of; said now, in the system's words, rather than by each failed save.
    if (const auto problem = services_.files.folder_write_problem()) {
        log_.log_line(kFolderNotWritable, services_.files.folder(), problem->reason);
        // A full disk may pass, and the saves are tried until they work; a
        // folder the bot may not write does not mend itself.
        if (!problem->no_space) {
            log_.log_line("Stopping, since no change could be saved\n");
            return kConfigFaultExit;
        }
    }
    // A link whose target is missing is no first start.
    for (const DataFileNames* names : {&kDatabaseNames, &kMailNames}) {
        if (const auto refusal = dangling_link_refusal(services_.files, *names)) {
            log_.log_line("%s\n", *refusal);
            return kConfigFaultExit;
        }
    }
    // A file that cannot be read whole must not be saved over, nor damaged
    // lines dropped before they are kept; a missing database is a first start.
    if (const auto refusal = start_refusal(store_.load(), kDatabaseNames)) {
        log_.log_line("%s\n", *refusal);
        return kConfigFaultExit;
    }
    if (const auto refusal = start_refusal(mail_.load(), kMailNames)) {
        log_.log_line("%s\n", *refusal);
        return kConfigFaultExit;
    }

    ensure_owner_record();
    store_.save();

    log_.log_line(kVersionLine, CHANNELBOT_VERSION);
    log_.log_line("A channel guard: bans, greetings, botmail and commands for one chat channel\n");
    log_.log_line("%s\n", std::string(44, ' '));
    log_.log_line("%s\n", std::string(48, ' '));
    log_.log_line("%s\n", std::string(44, ' '));
    log_.log_line("%s\n", std::string(52, ' '));
    log_.log_line("\n");
    return std::nullopt;
}

bool ChannelBot::save_due() {
    const bool records_saved = store_.save_due();
    return mail_.save_if_changed() && records_saved;
}

bool ChannelBot::save_pending() {
    const bool records_saved = store_.save_if_changed();
    return mail_.save_if_changed() && records_saved;
}

bool ChannelBot::ensure_owner_record() {
    const std::string& owner = config_.owner_name;
    if (owner.empty()) return false;
    if (const UserRecord* record = users().find_user(owner)) {
        if (record->status == Master) return false;
        users().set_status(*record, Master);
    } else {
        users().add_new(owner, Master, services_.clock.now_ticks());
    }
    return true;
}

ReloadOutcome ChannelBot::reload_config() {
    ConfigReading reading = read_config(Occasion::reload);
    if (!reading.config) return {false, reading.faults, std::move(reading.first_fault), {}};
    ReloadOutcome outcome = apply(std::move(*reading.config), Occasion::reload);
    // A change here is saved like any other.
    ensure_owner_record();
    if (outcome.waiting.empty()) {
        log_.log_line("Configuration reloaded\n");
    } else {
        log_.log_line("Configuration reloaded; %s %s effect at the next connection\n",
                      listed_keys(outcome.waiting), outcome.waiting.size() == 1 ? "takes" : "take");
    }
    return outcome;
}

void ChannelBot::at_safe_point() {
    // No handler is running, so nobody holds a view of a stored name: the
    // space of names moved or removed can be given back here.
    store_.users().compact_names_if_wasteful();
    if (const ReloadAsked asked = services_.reload.take_request()) {
        if (asked.by_signal) log_.log_line("SIGHUP: reading config.txt again\n");
        const ReloadOutcome outcome = reload_config();
        // The rehash command's callers hear how it ended once it is applied.
        rehash_answers_.answer(outcome, output_);
    }
}

void ChannelBot::between_passes() { at_safe_point(); }

void ChannelBot::before_connecting() {
    at_safe_point();
    if (!next_connection_) return;
    use_connection(std::move(*next_connection_));
    next_connection_.reset();
}

bool ChannelBot::connect_and_login() {
    for (;;) {
        if (client_.stopping()) return false;
        before_connecting();
        const ConnectionSettings& settings = config_.connection;
        if (client_.connect_next_server(settings.servers, settings.port)) break;
        services_.sleeper.sleep_ms(kReconnectPauseMs);
    }
    client_.login(config_.connection.password);
    return true;
}

int ChannelBot::run() {
    // Start-up is over: the configuration and the data files were good.
    services_.notifier.ready();
    for (;;) {
        if (connect_and_login()) client_.run_session(*this);
        end_connection();
        std::optional<int> code = exit_.requested();
        if (!code && client_.stopping()) code = 128 + client_.stopping();
        if (code) {
            services_.notifier.stopping();
            return *code;
        }
        // A session the server ended at once is a failed attempt, and waits
        // like one: a server that takes connections only to close them must
        // not get one every other second.
        if (client_.last_session_failed()) services_.sleeper.sleep_ms(kReconnectPauseMs);
    }
}

void ChannelBot::report_status() {
    std::string status;
    if (store_.save_failing() || mail_.save_failing()) status = "Not saved: the disk refused it; ";
    const std::string& here = channel_.current_name();
    if (here.empty()) {
        status += "Connected, in no channel yet";
    } else {
        status += format_text("In %s%s %s operator status",
                              {here, channel_.in_home_channel() ? "" : " (not its channel)",
                               channel_.bot_has_ops() ? "with" : "without"});
    }
    const auto count = [](std::size_t n, std::string_view one, std::string_view many) {
        return format_text("%u %s", {n, n == 1 ? one : many});
    };
    status +=
        format_text(": %s, %s, %s waiting", {count(channel_.members().size(), "member", "members"),
                                             count(users().size(), "record", "records"),
                                             count(mail_.items().size(), "botmail", "botmails")});
    if (const std::optional<Ticks> saved = store_.last_saved()) {
        status += format_text("; database saved %s",
                              {format_date_time(services_.clock.local_time(*saved))});
    }
    if (status == reported_status_) return;
    services_.notifier.status(status);
    reported_status_ = std::move(status);
}

void ChannelBot::end_connection() {
    if (!client_.close_connection()) return;
    mail_.delivery_lost();
    events_.on_connection_closed();
}

void ChannelBot::finish_after_stop(std::string_view name) {
    log_.log_line("Stopping on %s\n", name);
    // A disk full for a moment (a log rotated, a cache cleaned) may take
    // the save a little later; the service manager's stop time-out is far
    // longer than these tries.
    for (int tries = 1; !save_pending(); ++tries) {
        if (tries == kStopSaveTries) {
            show_what_the_disk_refused();
            return;
        }
        services_.sleeper.sleep_while_stopping_ms(kStopSaveRetryMs);
    }
}

void ChannelBot::show_what_the_disk_refused() {
    log_.log_line("Changes the disk refused are lost with this stop!!\n");
    // The whole files, byte for byte, where another disk may take them: the
    // temporary folder, then the log file's.
    std::vector<std::string> folders;
    const std::string home = services_.files.folder();
    const auto absolute = [&home](std::string folder) {
        return !folder.empty() && folder[0] == '/' ? folder : home + "/" + folder;
    };
    if (auto temporary = services_.files.temporary_folder())
        folders.push_back(absolute(*temporary));
    if (const auto& log_file = config_.log_file) {
        const std::size_t slash = log_file->rfind('/');
        std::string folder = slash == std::string::npos ? home
                             : slash == 0               ? std::string("/")
                                                        : absolute(log_file->substr(0, slash));
        if (folders.empty() || folders.front() != folder) folders.push_back(std::move(folder));
    }
    keep_refused_files(
        services_.files, log_, services_.clock.now_ticks(), folders, home,
        {{kDatabaseFile, "database", store_.unsaved_file()},
         {kMailFile, "mail",
          mail_.changed() ? std::optional(mail_.unsaved_mail_lines()) : std::nullopt}});
    // The console is the journal under a service manager, which keeps its
    // lines on another disk: what anyone was told of can be put back from it.
    show_lines_to_restore(
        log_,
        "To restore the records, stop the bot and put each of these database.txt lines in place of "
        "the line that holds its nicks (at the top where none does):\n",
        store_.unsaved_record_lines());
    show_lines_to_restore(log_,
                          "Take out of database.txt the line that holds the nicks of each of "
                          "these records, removed or merged into another since:\n",
                          store_.gone_record_lines());
    show_lines_to_restore(
        log_, "To restore the botmail, stop the bot and make these lines the whole of mail.txt:\n",
        mail_.unsaved_mail_lines());
}

void ChannelBot::on_event(const ServerEvent& event) {
    EventHandlers handlers{events_, commands_, log_};
    route_event(handlers, event);
}

void ChannelBot::on_tick() {
    ticker_.on_tick();
    // A save that failed is tried again every second until it works.
    save_due();
    services_.notifier.alive();
    report_status();
}

void ChannelBot::on_received() { mail_.confirm_delivery(); }

void ChannelBot::on_pass_end() { save_due(); }

}  // namespace channelbot
