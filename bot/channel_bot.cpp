#include "bot/channel_bot.h"

namespace channelbot {

namespace {

constexpr std::uint32_t kConfigFaultPauseMs = 5000;
constexpr int kConfigFaultExit = 255;  // exit(-1)

const std::string kNoChannel;

}  // namespace

ChannelBot::ChannelBot(Services services) : ChatClient(services) {}

const std::string& ChannelBot::home_channel_name() const {
    if (!home_channel || *home_channel >= home_channels.size()) return kNoChannel;
    return home_channels[*home_channel];
}

bool ChannelBot::read_config() {
    ReadResult file = services_.files.read_file(kConfigFile);
    ConfigReadResult parsed;
    if (file.status != ReadStatus::ok) {
        log_line("Couldn't open config file!!\n");
    } else {
        parsed = parse_config(file.content);
        for (const ConfigProblem& p : parsed.problems) {
            if (!p.fatal) continue;
            // Every fault is named before the two general messages, those of
            // the whole file ("SERVER is missing") as well as those of a line.
            if (p.line > 0)
                log_line("config.txt line %u: %s\n", p.line, p.message);
            else
                log_line("config.txt: %s\n", p.message);
        }
    }
    if (file.status != ReadStatus::ok || !parsed.ok()) {
        log_line("You must specify a name, password and channel!\n");
        log_line("Make sure you have edited config.txt properly!\n");
        services_.sleeper.sleep_ms(kConfigFaultPauseMs);
        return false;
    }
    apply_config(parsed.config);
    return true;
}

void ChannelBot::apply_config(const Config& config) {
    home_channels = config.home_channels;
    home_channel =
        home_channels.empty() ? std::nullopt : std::optional<std::size_t>(home_channels.size() - 1);
    owner_name = config.owner_name;
    channel_bots = config.channel_bots;
    away_template = config.away_template;
    newcomer_greeting = config.newcomer_greeting;
    status_greetings = config.status_greetings;
    timekick_limit = config.timekick_limit;
    autopurge_limit = config.autopurge_limit;
    ignore_guests = config.ignore_guests;
    bans.set_barred_products(config.barred_products);
    bans.set_tagbans(config.tagbans);
    whisperback_commands = config.whisperback_commands;
    talkback_commands = config.talkback_commands;
    custom_commands = config.custom_commands;
    apply_connection_settings(config.name, config.password, config.servers, config.port,
                              config.log_file);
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

    switch (load_database()) {
        case DatabaseLoad::unreadable:
            // Going on would save an empty database over the one that exists.
            log_line(
                "database.txt exists but cannot be read; stopping so that it is not overwritten\n");
            return kConfigFaultExit;
        case DatabaseLoad::copy_failed:
            log_line(
                "database.txt has damaged lines that could not be kept; stopping so that they are "
                "not lost\n");
            return kConfigFaultExit;
        case DatabaseLoad::loaded:
        case DatabaseLoad::missing:
            break;
    }
    switch (load_mail()) {
        case MailLoad::unreadable:
            // The first botmail queued or delivered would replace it.
            log_line(
                "mail.txt exists but cannot be read; stopping so that it is not overwritten\n");
            return kConfigFaultExit;
        case MailLoad::copy_failed:
            log_line(
                "mail.txt has damaged lines that could not be kept; stopping so that they are not "
                "lost\n");
            return kConfigFaultExit;
        case MailLoad::loaded:
            break;
    }

    if (!owner_name.empty()) {
        if (UserRecord* owner = find_user(owner_name)) {
            owner->status = Master;
        } else {
            users.add_new(owner_name, Master, now());
        }
    }
    save_database();

    log_line("channelbot %s\n", CHANNELBOT_VERSION);
    log_line("A channel guard: bans, greetings, botmail and commands for one chat channel\n");
    log_line("%s\n", std::string(44, ' '));
    log_line("%s\n", std::string(48, ' '));
    log_line("%s\n", std::string(44, ' '));
    log_line("%s\n", std::string(52, ' '));
    log_line("\n");
    return std::nullopt;
}

bool ChannelBot::is_regular_or_above(std::string_view name) {
    return users.has_status_at_least(name, Regular, own_name);
}

bool ChannelBot::is_operator_or_above(std::string_view name) {
    return users.has_status_at_least(name, Operator, own_name);
}

bool ChannelBot::is_master(std::string_view name) {
    return users.has_status_at_least(name, Master, own_name);
}

bool ChannelBot::is_banned_user(std::string_view name) { return users.is_banned_user(name); }

}  // namespace channelbot
