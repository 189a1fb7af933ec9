#include "bot/channel_bot.h"

#include <utility>

#include "config/config_check.h"

namespace channelbot {

namespace {

constexpr std::uint32_t kConfigFaultPauseMs = 5000;
constexpr int kConfigFaultExit = 255;  // exit(-1)

}  // namespace

ChannelBot::ChannelBot(Services services)
    : ChatClient(services),
      store_(services.files, log(), services.clock),
      mail_(services.files, log(), services.clock),
      templates_(*this, channel_),
      events_(ChannelEvents::Parts{*this, services_.clock, config_, store_, mail_, bans_, channel_,
                                   meeting_, templates_}),
      ticker_(Ticker::Parts{*this, services_.clock, config_, store_, channel_, meeting_}),
      commands_(
          CommandContext{*this, services_.clock, store_, mail_, bans_, channel_, meeting_, *this},
          Gatekeeper(store_, channel_, bans_, config_, *this), config_, templates_) {
    // Changes to the records and the mail are saved once a pass, or sooner
    // when a line that may report them is about to go out.
    output().add_before_report(store_);
    output().add_before_report(mail_);
}

bool ChannelBot::read_config() {
    ReadResult file = services_.files.read_file(kConfigFile);
    if (file.status != ReadStatus::ok) {
        log_start();
        log_line("Couldn't open config file!!\n");
        return stop_for_config_fault(true);
    }
    ConfigReadResult parsed = parse_config(file.content, is_command_word);
    // The log file is known before anything else is said, so that the start,
    // the warnings and the faults reach it as they reach the console.
    if (parsed.config.log_file) log().set_log_file(parsed.config.log_file);
    log_start();
    bool login_key_missing = false;
    for (const ConfigProblem& p : config_problems(parsed, services_.files)) {
        log_line("%s\n", describe_problem(p));
        login_key_missing = login_key_missing || p.login_key_missing;
    }
    if (!parsed.ok()) return stop_for_config_fault(login_key_missing);
    apply_config(std::move(parsed.config));
    return true;
}

void ChannelBot::log_start() {
    log_line("Started channelbot %s in %s\n", CHANNELBOT_VERSION, services_.files.folder());
}

bool ChannelBot::stop_for_config_fault(bool login_key_missing) {
    // The general advice fits only a missing NAME, PASS or CHAN; any other
    // fault has been named on its own line.
    if (login_key_missing) {
        log_line("You must specify a name, password and channel!\n");
        log_line("Make sure you have edited config.txt properly!\n");
    }
    // Time to read the messages before a console window that the program
    // ran in closes.
    services_.sleeper.sleep_ms(kConfigFaultPauseMs);
    return false;
}

void ChannelBot::apply_config(Config config) {
    config_ = std::move(config);
    channel_.set_home_channels(config_.connection.home_channels);
    bans_.set_barred_products(config_.barred_products);
    bans_.set_tagbans(config_.tagbans);
    apply_connection_settings(config_.connection.name, config_.connection.password,
                              config_.connection.servers, config_.connection.port,
                              config_.log_file);
}

std::optional<int> ChannelBot::start_up() {
    // Before any file is read: two bots in one folder would each save their
    // own records over the other's.
    if (!instance_lock_) {
        LockAttempt lock = services_.files.lock_exclusive(kLockFile);
        if (lock.status == LockStatus::held_elsewhere) {
            log_line("Another channelbot is already running in this folder; stopping\n");
            return kAlreadyRunningExit;
        }
        if (lock.status != LockStatus::acquired) {
            log_line("Couldn't open lock file %s!!\n", kLockFile);
            return kConfigFaultExit;
        }
        instance_lock_ = std::move(lock.lock);
    }

    if (!read_config()) return kConfigFaultExit;

    // A file that cannot be read whole must not be saved over, nor damaged
    // lines dropped before they are kept; a missing database is a first start.
    if (const auto refusal = start_refusal(store_.load(), kDatabaseNames)) {
        log_line("%s\n", *refusal);
        return kConfigFaultExit;
    }
    if (const auto refusal = start_refusal(mail_.load(), kMailNames)) {
        log_line("%s\n", *refusal);
        return kConfigFaultExit;
    }

    ensure_owner_record();
    store_.save();

    log_line("channelbot %s\n", CHANNELBOT_VERSION);
    log_line("A channel guard: bans, greetings, botmail and commands for one chat channel\n");
    log_line("%s\n", std::string(44, ' '));
    log_line("%s\n", std::string(48, ' '));
    log_line("%s\n", std::string(44, ' '));
    log_line("%s\n", std::string(52, ' '));
    log_line("\n");
    return std::nullopt;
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
    ReadResult file = services_.files.read_file(kConfigFile);
    if (file.status != ReadStatus::ok) {
        log_line("Couldn't read config.txt; the configuration in use is kept\n");
        return {false, 1};
    }
    ConfigReadResult parsed = parse_config(file.content, is_command_word);
    std::size_t faults = 0;
    for (const ConfigProblem& p : config_problems(parsed, services_.files)) {
        log_line("%s\n", describe_problem(p));
        if (p.fatal) ++faults;
    }
    if (faults > 0) {
        log_line("config.txt has faults; the configuration in use is kept\n");
        return {false, faults};
    }

    Config fresh = std::move(parsed.config);
    // The log file changes at once, so that the lines about this reload are
    // already in the new one.
    log().set_log_file(fresh.log_file);
    const bool connection_changed = fresh.connection != config_.connection;
    ConnectionSettings wanted = std::exchange(fresh.connection, std::move(config_.connection));
    config_ = std::move(fresh);
    bans_.set_barred_products(config_.barred_products);
    bans_.set_tagbans(config_.tagbans);
    // A change here is saved like any other.
    ensure_owner_record();

    if (connection_changed) {
        next_connection_ = std::move(wanted);
        log_line(
            "Configuration reloaded; SERVER, PORT, NAME, PASS and CHAN take effect at the "
            "next connection\n");
    } else {
        next_connection_.reset();
        log_line("Configuration reloaded\n");
    }
    return {true, 0};
}

void ChannelBot::at_safe_point(SafePoint where) {
    // No handler is running, so nobody holds a view of a stored name: the
    // space of names moved or removed can be given back here.
    store_.users().compact_names_if_wasteful();
    if (reload_requests_ && reload_requests_->take_request()) {
        log_line("SIGHUP: reading config.txt again\n");
        (void)reload_config();
    }
    if (where != SafePoint::before_connecting || !next_connection_) return;
    config_.connection = std::move(*next_connection_);
    next_connection_.reset();
    channel_.set_home_channels(config_.connection.home_channels);
    apply_connection_settings(config_.connection.name, config_.connection.password,
                              config_.connection.servers, config_.connection.port,
                              config_.log_file);
}

void ChannelBot::finish_after_stop(std::string_view name) {
    log_line("Stopping on %s\n", name);
    if (!save_pending()) log_line("Changes the disk refused are lost with this stop!!\n");
}

void ChannelBot::on_tick() {
    ticker_.on_tick();
    // A save that failed is tried again every second until it works.
    save_pending();
}

void ChannelBot::on_received() { mail_.confirm_delivery(); }

void ChannelBot::on_connection_closed() {
    mail_.delivery_lost();
    events_.on_connection_closed();
}

void ChannelBot::on_pass_end() { save_pending(); }

bool ChannelBot::on_user(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_user(name, flags, text);
    events_.on_user(name, flags, text);
    return true;
}

bool ChannelBot::on_join(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_join(name, flags, text);
    events_.on_join(name, flags, text);
    return true;
}

bool ChannelBot::on_user_flags(const std::string& name, std::uint32_t flags,
                               const std::string& text) {
    ChatClient::on_user_flags(name, flags, text);
    events_.on_user_flags(name, flags);
    return true;
}

bool ChannelBot::on_leave(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_leave(name, flags, text);
    events_.on_leave(name, flags);
    return true;
}

bool ChannelBot::on_talk(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_talk(name, flags, text);
    commands_.on_talk(name, text);
    return true;
}

bool ChannelBot::on_channel(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_channel(name, flags, text);
    events_.on_channel();
    return true;
}

bool ChannelBot::on_whisper(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_whisper(name, flags, text);
    commands_.on_whisper(name, text);
    return true;
}

bool ChannelBot::on_event_1023(const std::string& name, std::uint32_t flags,
                               const std::string& text) {
    ChatClient::on_event_1023(name, flags, text);
    events_.on_event_1023(name, text);
    return true;
}

bool ChannelBot::on_info(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_info(name, flags, text);
    events_.on_info(text);
    return true;
}

bool ChannelBot::on_error(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_error(name, flags, text);
    events_.on_error(text);
    return true;
}

bool ChannelBot::on_name(const std::string& name, std::uint32_t flags, const std::string& text) {
    ChatClient::on_name(name, flags, text);
    events_.on_name();
    return true;
}

}  // namespace channelbot
